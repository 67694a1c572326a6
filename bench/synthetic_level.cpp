/*
 * Fills the global world arrays with random but repeatable boxes and entities, and gives the
 * benchmarks a project image, a scratch folder and a thread clock. setUpView builds the level on
 * its first call only; later calls set just the zoom, so a benchmark that edits brushes or
 * entities has to put them back itself.
 */
#include "bench/synthetic_level.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "core/classes.h"
#include "core/world.h"
#include "files/project.h"

void makeSyntheticLevel(unsigned seed) {
    resetWorld();
    for (Brush& b : brushes)
        for (auto& name : b.texture) setField(name, 16, "ecop1_6");
    std::mt19937 rng(seed);
    // The low corner stops 256 short of the edge, so the largest box still ends inside: 3840 + 256
    // = 4096, which also fits the int16_t corners.
    std::uniform_int_distribution<int> pos(-4096, 4096 - 256), size(16, 256);
    for (int i = 0; i < MAX_BRUSHES; i++) {
        int x = pos(rng), y = pos(rng), z = pos(rng);
        int w = size(rng), d = size(rng), h = size(rng);
        Brush& b = brushes[i];
        for (int k = 0; k < 8; k++) {
            b.x[k] = static_cast<int16_t>(x + w * kUnitCube[k][0]);
            b.y[k] = static_cast<int16_t>(y + d * kUnitCube[k][1]);
            b.z[k] = static_cast<int16_t>(z + h * kUnitCube[k][2]);
        }
    }
    std::uniform_int_distribution<int> origin(-4096, 4096);
    for (int i = 0; i < MAX_ENTITIES; i++) {
        Entity& e = entities[i];
        e.classIndex = static_cast<uint16_t>(i % ENTITY_CLASS_COUNT);
        e.originX = origin(rng);
        e.originY = origin(rng);
        e.originZ = origin(rng);
        e.brushIndex = static_cast<uint32_t>(i);
        e.light = 300;
        e.angle = static_cast<int16_t>(i % 360);
    }
    editorState.brushCount = MAX_BRUSHES;
    editorState.entityCount = MAX_ENTITIES;
}

void setUpView(int index) {
    static bool made = false;
    if (!made) makeSyntheticLevel();
    made = true;
    editorState.zoom = kBenchViews[index].zoom;
}

std::vector<uint8_t> projectImage() {
    std::vector<uint8_t> bytes(projectSize());
    // Sized by projectSize first, then cut to the count projectBytes returns.
    bytes.resize(projectBytes(bytes.data(), bytes.size()));
    return bytes;
}

const std::filesystem::path& benchFolder() {
    static const std::filesystem::path dir = [] {
        // The process id keeps runs going on at the same time out of each other's folder.
        auto d = std::filesystem::temp_directory_path() / ("braxo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        // A copy the removal at exit can still use after statics are gone.
        static char toRemove[4096];
        std::snprintf(toRemove, sizeof toRemove, "%s", d.c_str());
        // With the error_code overload a failed removal is ignored; an exception leaving an exit
        // handler would end in std::terminate.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(toRemove, ignored);
        });
        return d;
    }();
    return dir;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
