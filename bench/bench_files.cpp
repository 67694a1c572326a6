// Saving, loading and exporting the full level, each beside one fwrite or
// fread of the same number of bytes; and the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop.h"
#include "bench/synthetic_level.h"
#include "core/extra_keys.h"
#include "core/history.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/project.h"
#include "files/wad.h"
#include "view/preview.h"
#include "view/view.h"

namespace {

std::string benchPath(const char* name) { return (benchFolder() / name).string(); }

// The plain peers. A save syncs its bytes to the disk before it replaces
// the old file, so its peer is one fwrite, a flush and an fsync.
void writeOnce(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
}

size_t readOnce(const std::string& path, std::vector<uint8_t>& into) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t n = std::fread(into.data(), 1, into.size(), f);
    std::fclose(f);
    return n;
}

std::vector<uint8_t> mapImage() {
    std::vector<uint8_t> text(mapSizeBound());
    text.resize(formatMap(reinterpret_cast<char*>(text.data()), text.size()));
    return text;
}

// First of all, so the figure is the editor's own: the level made, one
// turn drawn, the level saved, loaded (inside the history's bracket for a
// load, as at Ctrl-L) and exported.
void BM_PeakResidentMemory(benchmark::State& state) {
    setUpView(0);
    for (auto _ : state) {
        transformView(kStartView.yaw, kStartView.pitch);
        drawScreen();
        saveProjectFile(benchPath("rss.brx").c_str());
        historyBegin(Touches::Load);
        loadProjectFile(benchPath("rss.brx").c_str());
        historyEnd();
        exportMapFile(benchPath("rss.map").c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The six figures, over whatever level is made: the plain one and the
// aligned one below run the same bodies on files of their own.
void saveProjectTo(benchmark::State& state, const char* name) {
    const std::string path = benchPath(name);
    for (auto _ : state)
        if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
}

void writeProjectImageTo(benchmark::State& state, const char* name) {
    const std::vector<uint8_t> bytes = projectImage();
    const std::string path = benchPath(name);
    for (auto _ : state) writeOnce(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void loadProjectFrom(benchmark::State& state, const char* name) {
    const std::string path = benchPath(name);
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    for (auto _ : state) {
        LoadResult r = loadProjectFile(path.c_str());
        if (r.status != LoadStatus::Loaded) state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
}

void readProjectFrom(benchmark::State& state, const char* name) {
    const std::string path = benchPath(name);
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    std::vector<uint8_t> into(projectSize());
    for (auto _ : state) benchmark::DoNotOptimize(readOnce(path, into));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * into.size()));
}

void exportMapTo(benchmark::State& state, const char* name) {
    const std::string path = benchPath(name);
    for (auto _ : state) exportMapFile(path.c_str());
    state.counters["bytes"] = static_cast<double>(mapImage().size());
}

void writeMapImageTo(benchmark::State& state, const char* name) {
    const std::vector<uint8_t> text = mapImage();
    const std::string path = benchPath(name);
    for (auto _ : state) writeOnce(path, text);
    state.counters["bytes"] = static_cast<double>(text.size());
}

void overPlainLevel(benchmark::State& state, void (*body)(benchmark::State&, const char*), const char* name) {
    setUpView(0);
    body(state, name);
}

void BM_SaveProject(benchmark::State& state) { overPlainLevel(state, saveProjectTo, "level.brx"); }
void BM_SaveFloor(benchmark::State& state) { overPlainLevel(state, writeProjectImageTo, "floor.brx"); }
void BM_LoadProject(benchmark::State& state) { overPlainLevel(state, loadProjectFrom, "load.brx"); }
void BM_LoadFloor(benchmark::State& state) { overPlainLevel(state, readProjectFrom, "load.brx"); }
void BM_ExportMap(benchmark::State& state) { overPlainLevel(state, exportMapTo, "level.map"); }
void BM_ExportFloor(benchmark::State& state) { overPlainLevel(state, writeMapImageTo, "floor.map"); }

// The same level with every face aligned and 16 extra keys on every
// entity, as a level made elsewhere and imported holds them.
void alignEverything() {
    setUpView(0);
    for (int i = 0; i < editorState.brushCount; i++)
        for (int f = 0; f < 6; f++)
            ownAlign(i)[f] = {float(i % 64), float(f * 8) + 0.5f, float((i * 15) % 360), 0.5f + float(f % 3), -1};
    for (int j = 0; j < editorState.entityCount; j++)
        for (int k = 0; k < 16; k++) {
            char key[16], value[32];
            const int kl = std::snprintf(key, sizeof key, "_key%d", k);
            const int vl = std::snprintf(value, sizeof value, "%d %d.25 %d", j, k, j * k);
            extraKeyAdd(j, key, size_t(kl), value, size_t(vl));
        }
}

// One of the bodies over the aligned level, the plain level made again
// afterwards for the benchmarks that follow.
void overAlignedLevel(benchmark::State& state, void (*body)(benchmark::State&, const char*), const char* name) {
    alignEverything();
    body(state, name);
    makeSyntheticLevel();
}

void BM_SaveProjectAligned(benchmark::State& state) { overAlignedLevel(state, saveProjectTo, "aligned.brx"); }
void BM_SaveAlignedFloor(benchmark::State& state) { overAlignedLevel(state, writeProjectImageTo, "floor-aligned.brx"); }
void BM_LoadProjectAligned(benchmark::State& state) { overAlignedLevel(state, loadProjectFrom, "load-aligned.brx"); }
void BM_LoadAlignedFloor(benchmark::State& state) { overAlignedLevel(state, readProjectFrom, "load-aligned.brx"); }
void BM_ExportMapAligned(benchmark::State& state) { overAlignedLevel(state, exportMapTo, "aligned.map"); }
void BM_ExportAlignedFloor(benchmark::State& state) { overAlignedLevel(state, writeMapImageTo, "floor-aligned.map"); }

// The import of that export, as braxo-tool import runs it: the map read,
// read again into the world records, the project saved. The level is made
// again afterwards, since the import orders brushes its own way.
void BM_ImportMap(benchmark::State& state) {
    setUpView(0);
    const std::string map = benchPath("import.map");
    const std::string project = benchPath("import.brx");
    exportMapFile(map.c_str());
    for (auto _ : state) {
        ImportResult r = importMapFile(map.c_str(), project.c_str(), nullptr, nullptr);
        if (r.status != ImportStatus::Imported || r.leftOut != 0) state.SkipWithError("the import failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(map));
    makeSyntheticLevel();
}

// The import's own work: the map text in memory into the world records.
void BM_ImportMapText(benchmark::State& state) {
    setUpView(0);
    const std::vector<uint8_t> text = mapImage();
    for (auto _ : state) {
        ImportResult r = importMap(reinterpret_cast<const char*>(text.data()), text.size(), nullptr, nullptr);
        benchmark::DoNotOptimize(r);
    }
    makeSyntheticLevel();
}

// A level of brushes that are not boxes, as another editor writes them: a
// wedge, a pyramid, a tetrahedron, a box and an octagonal cylinder (split
// into three pieces) in turn, 10000 brushes once split, over a grid.
struct ShapeFace {
    int p[9];
    const char* texture;
};
const ShapeFace kWedge[] = {
    {{0, 0, 0, 0, 64, 0, 0, 0, 64}, "a"},    {{0, 0, 64, 64, 0, 0, 0, 0, 0}, "b"},
    {{0, 64, 0, 64, 64, 0, 0, 64, 64}, "c"}, {{0, 0, 0, 64, 0, 0, 0, 64, 0}, "d"},
    {{0, 0, 64, 64, 64, 0, 64, 0, 0}, "slope"},
};
const ShapeFace kPyramid[] = {
    {{0, 0, 0, 64, 64, 0, 0, 64, 0}, "base"},   {{32, 32, 64, 64, 0, 0, 0, 0, 0}, "s0"},
    {{32, 32, 64, 64, 64, 0, 64, 0, 0}, "s1"},  {{32, 32, 64, 0, 64, 0, 64, 64, 0}, "s2"},
    {{32, 32, 64, 0, 0, 0, 0, 64, 0}, "s3"},
};
const ShapeFace kTetrahedron[] = {
    {{0, 0, 0, 64, 0, 0, 0, 64, 0}, "floor"}, {{0, 0, 64, 64, 0, 0, 0, 0, 0}, "south"},
    {{0, 0, 0, 0, 64, 0, 0, 0, 64}, "west"},  {{0, 0, 64, 0, 64, 0, 64, 0, 0}, "slope"},
};
const ShapeFace kBox[] = {
    {{0, 0, 0, 0, 1, 0, 0, 0, 1}, "lowx"},      {{64, 0, 0, 64, 0, 1, 64, 1, 0}, "highx"},
    {{0, 0, 0, 0, 0, 1, 1, 0, 0}, "lowy"},      {{0, 64, 0, 1, 64, 0, 0, 64, 1}, "highy"},
    {{0, 0, 0, 1, 0, 0, 0, 1, 0}, "bottom"},    {{0, 0, 64, 0, 1, 64, 1, 0, 64}, "top"},
};
const ShapeFace kCylinder[] = {
    {{1, 0, 0, 0, 1, 0, 0, 0, 0}, "bottom"},     {{0, 1, 32, 1, 0, 32, 0, 0, 32}, "top"},
    {{16, 0, 32, 48, 0, 0, 16, 0, 0}, "side"},   {{48, 0, 32, 64, 16, 0, 48, 0, 0}, "side"},
    {{64, 16, 32, 64, 48, 0, 64, 16, 0}, "side"}, {{64, 48, 32, 48, 64, 0, 64, 48, 0}, "side"},
    {{48, 64, 32, 16, 64, 0, 48, 64, 0}, "side"}, {{16, 64, 32, 0, 48, 0, 16, 64, 0}, "side"},
    {{0, 48, 32, 0, 16, 0, 0, 48, 0}, "side"},   {{0, 16, 32, 16, 0, 0, 0, 16, 0}, "side"},
};
struct Shape {
    const ShapeFace* faces;
    int count;
    int slots;  // brush slots it takes once imported
};
const Shape kShapes[] = {{kWedge, 5, 1}, {kPyramid, 5, 1}, {kTetrahedron, 4, 1}, {kBox, 6, 1}, {kCylinder, 10, 3}};

std::string shapesMap() {
    std::string text = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad\"\n";
    char line[200];
    int slots = 0;
    for (int n = 0; slots < MAX_BRUSHES; n++) {
        const Shape& shape = kShapes[n % std::size(kShapes)];
        if (slots + shape.slots > MAX_BRUSHES) break;
        slots += shape.slots;
        const int ox = (n % 100) * 96 - 4800, oy = (n / 100) * 96 - 4800, oz = (n % 7) * 16;
        text += "{\n";
        for (int f = 0; f < shape.count; f++) {
            const int* p = shape.faces[f].p;
            std::snprintf(line, sizeof line, "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n", p[0] + ox,
                          p[1] + oy, p[2] + oz, p[3] + ox, p[4] + oy, p[5] + oz, p[6] + ox, p[7] + oy, p[8] + oz,
                          shape.faces[f].texture);
            text += line;
        }
        text += "}\n";
    }
    return text + "}\n";
}

void BM_ImportMapShapes(benchmark::State& state) {
    const std::string text = shapesMap();
    for (auto _ : state) {
        ImportResult r = importMap(text.data(), text.size(), nullptr, nullptr);
        if (r.status != ImportStatus::Imported || r.leftOut != 0 || editorState.brushCount != MAX_BRUSHES)
            state.SkipWithError("the import failed");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    makeSyntheticLevel();
}

// The export of what that import made, its peer.
void BM_ExportMapShapes(benchmark::State& state) {
    const std::string text = shapesMap();
    importMap(text.data(), text.size(), nullptr, nullptr);
    const std::string path = benchPath("shapes.map");
    for (auto _ : state) exportMapFile(path.c_str());
    makeSyntheticLevel();
}

// The preview's textures from a WAD of kWadLumps texture lumps named w0,
// w1, ..., their headers one after another, all pointing at one 16x16
// picture at the end: the level's faces name state.range(0) of them,
// every one in the file, the last near its end. Beside it, one read of
// the file; the figure should not grow with the names.
constexpr int kWadLumps = 200000;

void writeLongWad(const std::string& path) {
    const size_t directory = 12, headers = directory + size_t{kWadLumps} * 32;
    const size_t picture = headers + size_t{kWadLumps} * 40, end = picture + 256;
    std::vector<uint8_t> bytes(end, 0);
    auto put32 = [&](size_t at, size_t v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(bytes.data(), "WAD2", 4);
    put32(4, kWadLumps);
    put32(8, directory);
    for (int i = 0; i < kWadLumps; i++) {
        size_t entry = directory + size_t(i) * 32, header = headers + size_t(i) * 40;
        put32(entry, header);
        put32(entry + 4, end - header);
        put32(entry + 8, end - header);
        bytes[entry + 12] = WAD_TYPE_MIPTEX;
        std::snprintf(reinterpret_cast<char*>(&bytes[header]), 16, "w%d", i);
        put32(header + 16, 16);
        put32(header + 20, 16);
        for (int level = 0; level < 4; level++) put32(header + 24 + 4 * level, picture - header);
    }
    writeOnce(path, bytes);
}

// The WAD lies in the working folder, where the world setting's short name
// finds it, for the benchmark's time.
struct InBenchDir {
    std::filesystem::path before = std::filesystem::current_path();
    InBenchDir() { std::filesystem::current_path(benchFolder()); }
    ~InBenchDir() { std::filesystem::current_path(before); }
};

void BM_PreviewTextures(benchmark::State& state) {
    setUpView(0);
    InBenchDir here;
    writeLongWad("long.wad");
    setField(worldSettings.wad, sizeof worldSettings.wad, "long.wad");
    const int names = static_cast<int>(state.range(0));
    for (int i = 0; i < editorState.brushCount; i++)
        for (int f = 0; f < 6; f++)
            std::snprintf(brushes[i].texture[f], 16, "w%d", ((i * 6 + f) % names + 1) * (kWadLumps / names) - 1);
    TextureSet set;
    for (auto _ : state) loadPreviewTextures(set);
    if (set.items.size() != static_cast<size_t>(names)) state.SkipWithError("a texture was not found");
    makeSyntheticLevel();
}

void BM_PreviewTexturesFloor(benchmark::State& state) {
    InBenchDir here;
    writeLongWad("long.wad");
    std::vector<uint8_t> into(std::filesystem::file_size("long.wad"));
    for (auto _ : state) benchmark::DoNotOptimize(readOnce("long.wad", into));
}

BENCHMARK(BM_PeakResidentMemory)->Iterations(1);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProjectAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAlignedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProjectAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAlignedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMapAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAlignedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMapText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportMapShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMapShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTextures)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTexturesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
