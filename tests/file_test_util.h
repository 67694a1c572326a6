// What the project file and map export tests share: a test directory to
// run in, files as bytes, the prompt line's message and failing write
// seams.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/world.h"
#include "edit/prompt.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "platform/grx.h"
#include "tests/harness.h"
#include "tests/screen.h"

namespace filetest {

// The project file the level in memory makes, as Ctrl-S would write it.
inline std::vector<uint8_t> projectBytesNow() {
    std::vector<uint8_t> out(projectSize());
    out.resize(projectBytes(out.data(), out.size()));
    return out;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string readText(const std::string& path) {
    std::vector<uint8_t> b = readBytes(path);
    return std::string(b.begin(), b.end());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> dirEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the directory the test runs in (removing it would leave the
// process in a deleted directory).
inline void clearDir(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
}

// Whether the prompt line holds exactly `text22`: drawing it again over
// itself changes no pixel.
inline bool promptLineShows(const char* text22, size_t length = 22) {
    Frame before = frameNow();
    bool same = drawnOver(before, {{std::string(text22, length), PROMPT_X, PROMPT_Y}}) == before;
    std::memcpy(grFrame, before.data(), before.size());
    return same;
}

// Runs the test inside its own temporary directory, so names typed at the
// file prompt land there, and puts the real write seam back afterwards.
class InTempDirTest : public ::testing::Test {
protected:
    void SetUp() override { fileSink = kStdioSink; }
    void TearDown() override { fileSink = kStdioSink; }
    std::string path(const std::string& name) const { return work.path(name); }

    InTempDir work;
    const std::string dir = work.dir;
};

}  // namespace filetest
