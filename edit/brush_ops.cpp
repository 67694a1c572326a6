#include "edit/brush_ops.h"

// Not built yet.
void editVertex() {}
void editEdge() {}
void editFace() {}
void moveBrush() {}
void deleteBrush() {}
void copyBrush() {}
void addBrush() {}
