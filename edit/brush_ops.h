// Operations on brush corners and on the list of brushes.
#pragma once

#include "core/world.h"

void editVertex();
void editEdge();
void editFace();
void moveBrush();
void deleteBrush();
void addBrush();
// With texture lock on, the faces' shifts of brush slot `i` follow the
// brush as it moves by `delta`, so its textures stay where they lie on it.
void lockTextures(int i, const int delta[3]);

// Copies a brush's content, everything but the view scratch (which the
// next transform recomputes); the records may be the same or overlap.
// The alignment row beside the record is the caller's to move.
void copyBrushContent(Brush& to, const Brush& from);
