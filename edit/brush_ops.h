// Operations on brush corners and on the list of brushes.
#pragma once

void editVertex();
void editEdge();
void editFace();
void moveBrush();
void deleteBrush();
void addBrush();
// With texture lock on, the faces' shifts of brush slot `i` follow the
// brush as it moves by `delta`, so its textures stay where they lie on it.
void lockTextures(int i, const int delta[3]);
