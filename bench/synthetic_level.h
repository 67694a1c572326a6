// A deterministic full level for measuring: MAX_BRUSHES box brushes of
// sizes 16..256 within +-4096 and MAX_ENTITIES entities over all classes.
#pragma once
#include <cstdint>
#include <vector>

// Resets the world and fills it; the same seed gives the same level.
void makeSyntheticLevel(unsigned seed = 1996);

// The three views every per-key figure is measured at.
struct BenchView {
    const char* name;
    double zoom;
};
constexpr BenchView kBenchViews[] = {{"start", 2.0}, {"zoom16", 16.0}, {"zoom1/4", 0.25}};
// Makes the level once per run and sets the zoom of view `index`.
void setUpView(int index);

// The project file of the level as it stands, as bytes.
std::vector<uint8_t> projectImage();
