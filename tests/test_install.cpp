// Where the programs find their data files, run from the build tree, from
// an installed tree and from any folder; what `make install` and `make
// uninstall` do, and the man pages, desktop entry and icons installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
#include "tests/png_files.h"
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

// `text` as one shell word, whatever it holds.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// `replay` started in `folder` with the keys above; `around`, when given,
// is a command that runs the shell command it is followed by.
ProgramRun runReplay(const std::string& replay, const std::string& folder, const std::string& around = "") {
    writeText(folder + "/keys", kBrowseKeys);
    std::string cmd = "cd " + shellWord(folder) + " && " + shellWord(replay) + " keys --screenshot shot.png >replay.log 2>&1";
    if (!around.empty()) cmd = around + " " + shellWord(cmd);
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

// ---- make install and make uninstall ----------------------------------

struct Command {
    int status;
    std::string out;
    std::string err;
};

// A shell command with its output kept, outside the make that runs the
// tests (its jobserver is not ours to use).
Command shell(const std::string& command, const std::string& dir) {
    const std::string out = dir + "/cmd.out", err = dir + "/cmd.err";
    std::string line = "unset MAKEFLAGS MFLAGS MAKELEVEL; { " + command + "; } >'" + out + "' 2>'" + err + "'";
    Command c = {exitStatus(std::system(line.c_str())), readText(out), readText(err)};
    fs::remove(out);
    fs::remove(err);
    return c;
}

// One at a time: each make looks the build over, and tests run in parallel.
// `prefix` as make's command line takes it ($$ for a $); `env`, variables
// for make's environment (NAME=value ...).
Command make(const std::string& target, const std::string& destdir, const std::string& prefix = "/usr/local",
             const std::string& env = "") {
    return shell("flock '" + kBuild + "/install-test.lock' env " + env + " make -C '" BRAXO_SOURCE_DIR "' " BRAXO_MAKE_ARGS " " + target +
                     " DESTDIR=" + shellWord(destdir) + " PREFIX=" + shellWord(prefix),
                 fs::path(destdir).parent_path().string());
}

// Every regular file under `root`, by its path from there.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

const std::set<std::string> kInstalled = {
    "usr/local/bin/braxo",
    "usr/local/bin/braxo-tool",
    "usr/local/bin/braxo-replay",
    "usr/local/share/braxo/PC8X14",
    "usr/local/share/braxo/base.wad",
    "usr/local/share/man/man1/braxo.1",
    "usr/local/share/man/man1/braxo-tool.1",
    "usr/local/share/man/man1/braxo-replay.1",
    "usr/local/share/applications/braxo.desktop",
    "usr/local/share/icons/hicolor/48x48/apps/braxo.png",
    "usr/local/share/icons/hicolor/256x256/apps/braxo.png",
};

bool executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) == 0111;
}

TEST(Install, PutsTheListedFilesAndUninstallTakesExactlyThoseAway) {
    const std::string stage = tempDir() + "/stage";
    Command installed = make("install", stage);
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(filesUnder(stage), kInstalled);
    for (const std::string& f : kInstalled)
        EXPECT_EQ(executable(stage + "/" + f), f.find("/bin/") != std::string::npos) << f;
    const struct {
        const char* installed;
        std::string source;
    } copies[] = {
        {"usr/local/share/braxo/base.wad", kAssets + "/base.wad"},
        {"usr/local/share/braxo/PC8X14", kAssets + "/PC8X14"},
        {"usr/local/share/icons/hicolor/48x48/apps/braxo.png", kAssets + "/icon-48.png"},
        {"usr/local/share/icons/hicolor/256x256/apps/braxo.png", kAssets + "/icon-256.png"},
        {"usr/local/bin/braxo-replay", kBuild + "/braxo-replay"},
    };
    for (const auto& c : copies) EXPECT_EQ(readText(stage + "/" + c.installed), readText(c.source)) << c.installed;

    // Installing again over the installed files is no fault; other
    // programs' files in the same folders stay where they are.
    writeText(stage + "/usr/local/bin/other", "x");
    writeText(stage + "/usr/local/share/man/man1/other.1", "x");
    ASSERT_EQ(make("install", stage).status, 0);
    Command removed = make("uninstall", stage);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_EQ(filesUnder(stage), (std::set<std::string>{"usr/local/bin/other", "usr/local/share/man/man1/other.1"}));
    EXPECT_FALSE(fs::exists(stage + "/usr/local/share/braxo")) << "the data folder is ours alone";
    EXPECT_EQ(make("uninstall", stage).status, 0) << "uninstalling what is not there is no fault";
}

// Folder names are data to the install, never shell words: blanks,
// quotes, a backquote, a dollar, a semicolon and a backslash in DESTDIR
// and PREFIX land in a folder of exactly that name, and uninstall finds it.
TEST(Install, AnyCharactersInDestdirAndPrefix) {
    const std::string dir = tempDir();
    const std::string stage = dir + "/st age's \"x\"";
    const std::string prefix = "/opt/a b`echo ran`;c\\d$e";
    Command installed = make("install", stage, "/opt/a b`echo ran`;c\\d$$e");
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    std::set<std::string> expected;
    for (const std::string& f : kInstalled) expected.insert(prefix.substr(1) + f.substr(std::string("usr/local").size()));
    EXPECT_EQ(filesUnder(stage), expected);
    Command removed = make("uninstall", stage, "/opt/a b`echo ran`;c\\d$$e");
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_EQ(filesUnder(stage), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(stage + prefix + "/share/braxo"));
}

// A CDPATH in the caller's environment (exported from a shell's settings)
// that holds a scripts/ folder of its own does not lead the install away
// from the checkout's files.
TEST(Install, TheCallersCdpathChangesNothing) {
    const std::string dir = tempDir(), stage = dir + "/stage";
    fs::create_directories(dir + "/elsewhere/scripts");
    Command installed = make("install", stage, "/usr/local", "CDPATH=" + shellWord(dir + "/elsewhere"));
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_EQ(filesUnder(stage), kInstalled);
}

// One installed tree for the checks of what it holds.
class Installed : public ::testing::Test {
protected:
    static inline std::string stage;
    static void SetUpTestSuite() {
        fs::path root = fs::temp_directory_path() / ("braxo-test-" + std::to_string(::getpid())) / "Installed";
        fs::remove_all(root);
        fs::create_directories(root);
        stage = (root / "stage").string();
        Command c = make("install", stage);
        if (c.status != 0) stage.clear(), std::fprintf(stderr, "make install failed: %s%s\n", c.out.c_str(), c.err.c_str());
    }
    void SetUp() override { ASSERT_FALSE(stage.empty()) << "make install failed"; }
    std::string path(const std::string& under) const { return stage + "/usr/local/" + under; }
};

// Where /proc is not there (a chroot, a sandbox), the installed program
// still finds its data beside bin/, however it was started. The test runs
// it in a mount namespace of its own with an empty /proc.
TEST_F(Installed, FindsItsDataWithoutProc) {
    const std::string root = tempDir(), work = root + "/work", links = root + "/links";
    fs::create_directories(work);
    fs::create_directories(links);
    const std::string program = path("bin/braxo-replay");
    fs::create_symlink(program, links + "/braxo-replay");
    const std::string noProc = std::string(::geteuid() == 0 ? "unshare -m" : "unshare -rm") +
                               " sh -c 'mount -t tmpfs none /proc && exec sh -c \"$0\"'";
    // A program that cannot start at all without /proc (the sanitizers
    // read it) leaves nothing to test.
    Command probe = shell(noProc + " " + shellWord(shellWord(program) + " >/dev/null 2>&1; echo $?"), root);
    if (probe.status != 0 || probe.out != "2\n") GTEST_SKIP() << "no program runs here without /proc: " << probe.out << probe.err;

    const ProgramRun reference = runReplay(program, work);
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(faceTextures(reference.map).size(), 2u) << "base.wad's textures were not found";
    const struct {
        const char* how;
        std::string program;
    } starts[] = {
        {"by its path", program},
        {"through a symbolic link", links + "/braxo-replay"},
        {"by a path from the working folder", fs::relative(program, work).string()},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.how);
        ProgramRun run = runReplay(s.program, work, noProc);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.map, reference.map);
        EXPECT_TRUE(run.shot == reference.shot) << "not the screen of the installed font and palette";
    }
}

// The usage lines a program prints, each one as the man page's synopsis
// must show it.
std::vector<std::string> usageLines(const std::string& program, const std::string& dir) {
    std::vector<std::string> lines;
    Command c = shell("'" + program + "'", dir);
    std::string text = c.out + c.err;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("usage: ", 0) == 0) line = line.substr(7);
        while (!line.empty() && line[0] == ' ') line.erase(0, 1);
        if (line.rfind("braxo", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST_F(Installed, ManPagesRenderWithoutAWarningAndShowEveryUsage) {
    const std::string dir = tempDir();
    const struct {
        const char* page;
        const char* name;
        std::string program;  // whose usage lines the synopsis shows
    } pages[] = {
        {"braxo.1", "braxo - ", ""},
        {"braxo-tool.1", "braxo-tool - ", path("bin/braxo-tool")},
        {"braxo-replay.1", "braxo-replay - ", path("bin/braxo-replay")},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        // Wide lines, so that no synopsis line is broken.
        Command man = shell("env MANWIDTH=400 LC_ALL=C.UTF-8 man -l --warnings '" + path("share/man/man1/") + p.page + "'", dir);
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find(p.name), std::string::npos) << man.out;
        if (p.program.empty()) continue;
        std::vector<std::string> usage = usageLines(p.program, dir);
        EXPECT_FALSE(usage.empty());
        for (const std::string& line : usage) EXPECT_NE(man.out.find(line), std::string::npos) << "not in the synopsis: " << line;
    }
}

TEST_F(Installed, DesktopEntryValidates) {
    const std::string entry = path("share/applications/braxo.desktop");
    Command v = shell("desktop-file-validate '" + entry + "'", tempDir());
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out + v.err, "") << "no error, warning or hint";
    const std::string text = readText(entry);
    EXPECT_NE(text.find("\nExec=braxo\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=braxo\n"), std::string::npos);
}

// The icons are the generator's drawing of the title, pixel for pixel.
TEST(Icons, AreWhatGenIconDraws) {
    const std::string dir = tempDir();
    for (int size : {48, 256}) {
        SCOPED_TRACE(size);
        const std::string made = dir + "/icon.png", committed = kAssets + "/icon-" + std::to_string(size) + ".png";
        ASSERT_EQ(shell("'" + kBuild + "/gen-icon' " + std::to_string(size) + " '" + made + "'", dir).status, 0);
        pngfiles::ReadPng fresh = pngfiles::readPng(made), kept = pngfiles::readPng(committed);
        ASSERT_TRUE(fresh.ok && kept.ok);
        EXPECT_EQ(kept.width, static_cast<png_uint_32>(size));
        EXPECT_EQ(kept.height, static_cast<png_uint_32>(size));
        EXPECT_EQ(kept.colorType, fresh.colorType);
        EXPECT_TRUE(kept.pixels == fresh.pixels) << committed << " is stale: run gen-icon " << size << " " << committed;
    }
    EXPECT_NE(shell("'" + kBuild + "/gen-icon' 0 '" + dir + "/x.png'", dir).status, 0);
}

// Started from an empty folder, the installed program shows the title and
// works with the installed base.wad: the same screens and files as the
// build's program started beside copies of the data; the user's own files
// win. Installed under another prefix: the data is found beside bin/.
TEST(Install, InstalledProgramFindsItsDataFromAnEmptyFolder) {
    const std::string root = tempDir();
    const std::string stage = root + "/stage";
    ASSERT_EQ(make("install", stage, "/opt/braxo").status, 0);
    const std::string installed = stage + "/opt/braxo/bin/braxo-replay", built = kBuild + "/braxo-replay";
    const std::string empty = root + "/empty", copies = root + "/copies";
    fs::create_directories(empty);
    fs::create_directories(copies);
    for (const char* f : {"base.wad", "PC8X14"}) fs::copy_file(kAssets + "/" + f, copies + "/" + f);

    // No key: the run ends on the title screen.
    writeText(empty + "/none", "");
    ASSERT_EQ(shell("cd '" + empty + "' && '" + installed + "' none --screenshot title.png", root).status, 3);
    pngfiles::ReadPng title = pngfiles::readPng(empty + "/title.png");
    ASSERT_TRUE(title.ok);
    EXPECT_EQ(title.width, 320u);
    EXPECT_EQ(title.height, 200u);
    ASSERT_EQ(shell("cd '" + empty + "' && '" + built + "' none --screenshot built.png", root).status, 3);
    EXPECT_EQ(readText(empty + "/title.png"), readText(empty + "/built.png"));
    fs::remove(empty + "/title.png");
    fs::remove(empty + "/built.png");

    ProgramRun fromShare = runReplay(installed, empty), reference = runReplay(built, copies);
    ASSERT_EQ(fromShare.status, 0);
    EXPECT_EQ(faceTextures(fromShare.map).size(), 2u) << "base.wad's textures were not found";
    EXPECT_EQ(fromShare.map, reference.map);
    EXPECT_EQ(fromShare.shot, reference.shot);

    writeText(empty + "/base.wad", ownWad("mine", 90));
    writeText(empty + "/PC8X14", ownFont('\x18'));
    ProgramRun own = runReplay(installed, empty);
    EXPECT_EQ(faceTextures(own.map), (std::set<std::string>{kDefaultTexture, "mine"})) << own.map;
    EXPECT_EQ(own.shot, runReplay(built, empty).shot);
}

}  // namespace
