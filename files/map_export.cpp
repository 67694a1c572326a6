#include "files/map_export.h"

// Not built yet.
void exportMap() {}
