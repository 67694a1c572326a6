// Framing the level: the zoom and pan that bring everything shown into
// the part of the screen the panel leaves free.
#pragma once

// The zooms the + and - keys of Move mode reach, finest first.
inline constexpr double kZoomSteps[] = {1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2,
                                        3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int ZOOM_STEP_COUNT = sizeof kZoomSteps / sizeof kZoomSteps[0];

// Sets editorState.zoom and the pan so that every brush not hidden (or
// all, with show-hidden on) and every entity with an origin lies on the
// screen clear of the panel and the top line, at the finest zoom step
// that holds them all (the coarsest when none does). The views are left
// transformed for the angles given. False, with nothing changed, when
// nothing is shown.
bool frameLevel(int yaw, int pitch);

// Whether any of those lies on the screen clear of the panel at the
// zoom and pan as they stand (transforms the views for the angles).
bool levelOnScreen(int yaw, int pitch);
