// A deterministic full level for measuring: MAX_BRUSHES box brushes of
// sizes 16..256 within +-4096 and MAX_ENTITIES entities over all classes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/world.h"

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

// The processor time of this thread, which other work on the machine
// does not add to.
double threadSeconds();

// A folder of this run's own for the files benchmarks write, removed
// when the run ends.
const std::filesystem::path& benchFolder();

// The level as it stands, put back after an operation measured without
// the history (a delete, a copy).
struct SavedLevel {
    std::vector<Brush> b{brushes, brushes + MAX_BRUSHES};
    std::vector<Entity> e{entities, entities + MAX_ENTITIES};
    EditorState s = editorState;
    void restore() const {
        std::copy(b.begin(), b.end(), brushes);
        std::copy(e.begin(), e.end(), entities);
        editorState = s;
    }
};
