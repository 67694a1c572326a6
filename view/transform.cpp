#include "view/view.h"

// Not built yet.
void transformView(int, int) {}
