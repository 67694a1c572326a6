// The leak trail a compiler's point file gives, held while the editor
// runs (it is no part of the level: never saved, never undone), drawn in
// the wireframe and in the textured preview in a colour of its own.
#pragma once
#include <cstdint>

#include "files/point_file.h"
#include "view/preview.h"

// A colour no other line of either view uses: light cyan in the
// editor's palette.
constexpr int TRAIL_COLOR = 254;

extern PointTrail leakTrail;
// Where each trail point lands for the current view, written by
// transformView beside the brush corners; drawScreen draws the trail as
// lines between them, over the wireframe.
extern int32_t trailViewX[MAX_TRAIL_POINTS];
extern int32_t trailViewY[MAX_TRAIL_POINTS];

// Replaces the trail with the points of `path`; a file that cannot be
// read or is broken leaves the trail as it was.
PointFileResult loadTrail(const char* path);
void clearTrail();

// The trail over a preview frame just rendered for `camera`, each pixel
// only where no surface of the level lies nearer.
void drawTrailPreview(const Camera& camera, PreviewFrame& frame);

// The preview's keys for the trail (after upper-casing): N goes to the
// next point, C takes the trail away.
constexpr int PREVIEW_NEXT_TRAIL_POINT = 'N';
constexpr int PREVIEW_CLEAR_TRAIL = 'C';

// The preview's "next trail point": the camera at the point after the one
// it went to last (the first the first time, then round again), looking
// along the trail towards the point after it. The camera as it was when
// there is no trail.
Camera nextTrailCamera(const Camera& camera);
