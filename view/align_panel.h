// The panel lines of texture alignment and extra keys, each drawn only
// when there is something to show, so a plain level's panel stays as it
// was.
#pragma once

#include "core/world.h"

// "Align: " and the five values, for a face not at the defaults.
void drawAlignLine(const FaceAlign& a, int x, int y);
// "Keys: N" for an owner of extra keys (core/extra_keys.h) that has any.
void drawKeyCount(int owner, int x, int y);
