// The view: where every corner and origin lands on the screen, and the
// whole screen drawn from the world model.
#pragma once

// Fills the view fields of the brushes and entities in use for the angles
// (whole degrees) and editorState.zoom.
void transformView(int yaw, int pitch);
// The angles transformView last worked for, which the panel shows.
int transformedYaw();
int transformedPitch();
// How transformView works out the brush corners: Auto takes the processor's
// wide registers (AVX) where it has them and the zoom allows, Scalar one
// corner at a time. The two give the same values bit for bit; tests force
// each in turn to hold both to the formula.
enum class TransformPath { Auto, Scalar };
extern TransformPath transformPath;
// Whether Auto can take the wide path on this processor.
bool transformSimdAvailable();
// Clears and redraws the whole screen.
void drawScreen();
