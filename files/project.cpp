#include "files/project.h"

// Not built yet.
void saveProject() {}
void loadProject() {}
