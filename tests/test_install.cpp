// Where the programs find their data files, run from the build tree, from
// an installed tree and from any folder, and what `make install` and
// `make uninstall` do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/world.h"
#include "platform/data_files.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/wad_files.h"

namespace {

namespace fs = std::filesystem;
using filetest::readText;

const std::string kBuild = BRAXO_BINARY_DIR;
const std::string kAssets = BRAXO_SOURCE_DIR "/assets";

void writeText(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    filetest::writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// ---- the search order, on folders made here --------------------------

TEST(DataFiles, SearchOrder) {
    const std::string root = tempDir();
    const std::string bin = root + "/bin", build = root + "/build", assets = root + "/assets";
    const std::string work = root + "/work";
    for (const std::string& d : {bin, build, assets, work}) fs::create_directories(d);
    const std::vector<std::string> installed = dataFolders(bin, build, assets);
    const std::vector<std::string> inBuild = dataFolders(build, build, assets);

    struct Case {
        const char* label;
        std::vector<std::string> files;  // under root
        const std::vector<std::string>& folders;
        const char* name;
        std::string found;  // relative to the working folder, or under root
    };
    const std::string share = bin + "/../share/braxo/";
    const std::string buildShare = build + "/../share/braxo/";
    const Case cases[] = {
        {"only in the working folder", {"work/f"}, installed, "f", "./f"},
        {"the working folder wins", {"work/f", "share/braxo/f"}, installed, "f", "./f"},
        {"installed beside bin/", {"share/braxo/f"}, installed, "f", share + "f"},
        {"an installed program never reads the sources", {"assets/f"}, installed, "f", "f"},
        {"a build tree reads its sources", {"assets/f"}, inBuild, "f", assets + "/f"},
        {"a build tree's share/ comes first", {"assets/f", "share/braxo/f"}, inBuild, "f", buildShare + "f"},
        {"found nowhere: the name as it is", {}, inBuild, "f", "f"},
        {"a folder is no file", {"work/f/x", "share/braxo/f"}, installed, "f", share + "f"},
        {"a path is taken as it stands", {"share/braxo/f"}, installed, "sub/f", "sub/f"},
        {"an empty name stays empty", {"share/braxo/f"}, installed, "", ""},
    };
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& d : {work, assets, root + "/share"}) fs::remove_all(d), fs::create_directories(d);
        for (const std::string& f : c.files) writeText(root + "/" + f, "x");
        fs::current_path(work);
        EXPECT_EQ(findDataFileIn(c.folders, c.name), c.found);
    }
    fs::current_path(previous);
    EXPECT_EQ(dataFolders("", build, assets), std::vector<std::string>{"."}) << "no program folder: only the working one";
}

// ---- the real programs, run where a user would start them -------------

int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Past the title, a box, the browser's second texture (or its only one)
// on a face, the level exported as out.map; the screen kept in shot.png.
const std::string kBrowseKeys = " A0\r0\r0\r64\r64\r64\rFT\r" + kRight + "\r" + ctrl('Z') + "out\r" + ctrl('Q');

struct ProgramRun {
    int status;
    std::string map;   // out.map
    std::string shot;  // shot.png, the PNG's bytes
};

// `replay` started in `folder` with the keys above.
ProgramRun runReplay(const std::string& replay, const std::string& folder) {
    writeText(folder + "/keys", kBrowseKeys);
    std::string cmd = "cd '" + folder + "' && '" + replay + "' keys --screenshot shot.png >replay.log 2>&1";
    ProgramRun r = {exitStatus(std::system(cmd.c_str())), readText(folder + "/out.map"), readText(folder + "/shot.png")};
    for (const char* f : {"keys", "out.map", "shot.png", "replay.log"}) fs::remove(folder + "/" + f);
    return r;
}

// A WAD of one texture, whose palette is its own: the name and the
// screen show which file was read.
std::string ownWad(const std::string& texture, char colourSeed) {
    using namespace wadfiles;
    Lump palette = {std::string(768, colourSeed), 0x40};
    for (size_t i = 0; i < palette.data.size(); i++) palette.data[i] = static_cast<char>(colourSeed + 7 * i);
    return wad({palette, wadfiles::texture(texture)});
}

// A PSF1 font of 8x14 cells, every glyph the same rows.
std::string ownFont(char rows) { return std::string{0x36, 0x04, 0x00, 14} + std::string(256 * 14, rows); }

// The texture names of a map file's faces, each once.
std::set<std::string> faceTextures(const std::string& map) {
    std::set<std::string> names;
    for (size_t at = map.find(") "); at != std::string::npos; at = map.find(") ", at + 1)) {
        size_t start = at + 2, end = map.find(' ', start);
        if (start < map.size() && map[start] != '(' && end != std::string::npos) names.insert(map.substr(start, end - start));
    }
    return names;
}

const std::set<std::string> kDefaultOnly = {kDefaultTexture};

// A copy of the build's braxo-replay at root/bin, where an installed one lives.
std::string placeReplay(const std::string& root) {
    fs::create_directories(root + "/bin");
    fs::copy_file(kBuild + "/braxo-replay", root + "/bin/braxo-replay");
    return root + "/bin/braxo-replay";
}

TEST(DataFiles, ProgramsFindTheirDataFromAnyFolder) {
    const std::string root = tempDir();
    const std::string replay = placeReplay(root + "/tree");
    const std::string share = root + "/tree/share/braxo";
    const std::string work = root + "/work";
    fs::create_directories(work);

    // The reference: the files in the working folder, as the editor always read them.
    writeText(work + "/base.wad", ownWad("shared", 3));
    writeText(work + "/PC8X14", ownFont('\x5a'));
    ProgramRun asInWork = runReplay(replay, work);
    ASSERT_EQ(asInWork.status, 0);
    EXPECT_EQ(faceTextures(asInWork.map), (std::set<std::string>{kDefaultTexture, "shared"})) << asInWork.map;

    // The same files installed beside bin/ give the same screen.
    fs::create_directories(share);
    fs::rename(work + "/base.wad", share + "/base.wad");
    fs::rename(work + "/PC8X14", share + "/PC8X14");
    ProgramRun installed = runReplay(replay, work);
    ASSERT_EQ(installed.status, 0);
    EXPECT_EQ(installed.map, asInWork.map);
    EXPECT_EQ(installed.shot, asInWork.shot);

    // A user's own files win over the installed ones.
    writeText(work + "/base.wad", ownWad("mine", 90));
    writeText(work + "/PC8X14", ownFont('\x18'));
    ProgramRun own = runReplay(replay, work);
    ASSERT_EQ(own.status, 0);
    EXPECT_EQ(faceTextures(own.map), (std::set<std::string>{kDefaultTexture, "mine"})) << own.map;
    EXPECT_NE(own.shot, installed.shot);
    fs::remove_all(share);
    EXPECT_EQ(runReplay(replay, work).shot, own.shot) << "the working folder's files alone give the same screen";

    // Nothing anywhere: no texture to browse, the face keeps its name.
    fs::remove(work + "/base.wad");
    fs::remove(work + "/PC8X14");
    ProgramRun none = runReplay(replay, work);
    ASSERT_EQ(none.status, 0);
    EXPECT_EQ(faceTextures(none.map), kDefaultOnly) << none.map;
}

// The build's own programs, started in an empty folder as `make run`
// starts the editor in levels/, read the source's assets/.
TEST(DataFiles, TheBuildTreeReadsTheSourceAssets) {
    const std::string root = tempDir();
    const std::string empty = root + "/empty", withCopies = root + "/copies";
    fs::create_directories(empty);
    for (const char* f : {"base.wad", "PC8X14"}) {
        fs::create_directories(withCopies);
        fs::copy_file(kAssets + "/" + f, withCopies + "/" + f);
    }
    ProgramRun fromAssets = runReplay(kBuild + "/braxo-replay", empty);
    ProgramRun fromCopies = runReplay(kBuild + "/braxo-replay", withCopies);
    ASSERT_EQ(fromAssets.status, 0);
    ASSERT_EQ(fromCopies.status, 0);
    EXPECT_EQ(faceTextures(fromAssets.map).size(), 2u) << "base.wad's textures were not found";
    EXPECT_EQ(fromAssets.map, fromCopies.map);
    EXPECT_EQ(fromAssets.shot, fromCopies.shot);
}

}  // namespace
