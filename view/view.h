// The view: where every corner and origin lands on the screen, and the
// whole screen drawn from the world model.
#pragma once

// Fills the view fields of the brushes and entities in use for the angles
// (whole degrees) and editorState.zoom.
void transformView(int yaw, int pitch);
// Clears and redraws the whole screen.
void drawScreen();
