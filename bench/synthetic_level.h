// A deterministic full level for measuring: MAX_BRUSHES box brushes of
// sizes 16..256 within +-4096 and MAX_ENTITIES entities over all classes.
#pragma once

// Resets the world and fills it; the same seed gives the same level.
void makeSyntheticLevel(unsigned seed = 1996);
