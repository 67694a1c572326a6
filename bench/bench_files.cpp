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

void BM_SaveProject(benchmark::State& state) {
    setUpView(0);
    const std::string path = benchPath("level.brx");
    for (auto _ : state)
        if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
}

void BM_SaveFloor(benchmark::State& state) {
    setUpView(0);
    const std::vector<uint8_t> bytes = projectImage();
    const std::string path = benchPath("floor.brx");
    for (auto _ : state) writeOnce(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadProject(benchmark::State& state) {
    setUpView(0);
    const std::string path = benchPath("load.brx");
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    for (auto _ : state) {
        LoadResult r = loadProjectFile(path.c_str());
        if (r.status != LoadStatus::Loaded) state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
}

void BM_LoadFloor(benchmark::State& state) {
    setUpView(0);
    const std::string path = benchPath("load.brx");
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    std::vector<uint8_t> into(projectSize());
    for (auto _ : state) benchmark::DoNotOptimize(readOnce(path, into));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * into.size()));
}

void BM_ExportMap(benchmark::State& state) {
    setUpView(0);
    const std::string path = benchPath("level.map");
    for (auto _ : state) exportMapFile(path.c_str());
    state.counters["bytes"] = static_cast<double>(mapImage().size());
}

void BM_ExportFloor(benchmark::State& state) {
    setUpView(0);
    const std::vector<uint8_t> text = mapImage();
    const std::string path = benchPath("floor.map");
    for (auto _ : state) writeOnce(path, text);
    state.counters["bytes"] = static_cast<double>(text.size());
}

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

void BM_SaveProjectAligned(benchmark::State& state) {
    alignEverything();
    const std::string path = benchPath("aligned.brx");
    for (auto _ : state)
        if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
    makeSyntheticLevel();
}

void BM_SaveAlignedFloor(benchmark::State& state) {
    alignEverything();
    const std::vector<uint8_t> bytes = projectImage();
    const std::string path = benchPath("floor-aligned.brx");
    for (auto _ : state) writeOnce(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    makeSyntheticLevel();
}

void BM_LoadProjectAligned(benchmark::State& state) {
    alignEverything();
    const std::string path = benchPath("load-aligned.brx");
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    for (auto _ : state) {
        LoadResult r = loadProjectFile(path.c_str());
        if (r.status != LoadStatus::Loaded) state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * projectSize()));
    makeSyntheticLevel();
}

void BM_LoadAlignedFloor(benchmark::State& state) {
    alignEverything();
    const std::string path = benchPath("load-aligned.brx");
    if (!saveProjectFile(path.c_str())) state.SkipWithError("the save failed");
    std::vector<uint8_t> into(projectSize());
    for (auto _ : state) benchmark::DoNotOptimize(readOnce(path, into));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * into.size()));
    makeSyntheticLevel();
}

void BM_ExportMapAligned(benchmark::State& state) {
    alignEverything();
    const std::string path = benchPath("aligned.map");
    for (auto _ : state) exportMapFile(path.c_str());
    state.counters["bytes"] = static_cast<double>(mapImage().size());
    makeSyntheticLevel();
}

void BM_ExportAlignedFloor(benchmark::State& state) {
    alignEverything();
    const std::vector<uint8_t> text = mapImage();
    const std::string path = benchPath("floor-aligned.map");
    for (auto _ : state) writeOnce(path, text);
    state.counters["bytes"] = static_cast<double>(text.size());
    makeSyntheticLevel();
}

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
BENCHMARK(BM_PreviewTextures)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTexturesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
