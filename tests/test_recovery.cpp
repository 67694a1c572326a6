// The recovery file: every way out with unsaved changes leaves
// autosave.brx in the bytes Ctrl-S writes, a way out without changes
// writes nothing, the file is also written every 25 changes (what a
// kill -9 leaves), the state folder takes it where the working folder
// cannot, and a second signal during the write ends the program at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/recovery.h"
#include "app/startup.h"
#include "core/world.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "platform/keyboard.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

namespace {

using namespace filetest;
namespace fs = std::filesystem;

std::string numbers(std::initializer_list<int> values) {
    std::string keys;
    for (int v : values) keys += std::to_string(v) + "\r";
    return keys;
}

// Box `i`, different from every other: one change.
std::string addBox(int i) { return "A" + numbers({8 * i, -4 * i, 2 * i, 16 + i, 16, 16}); }

std::string addBoxes(int first, int count) {
    std::string keys;
    for (int i = first; i < first + count; i++) keys += addBox(i);
    return keys;
}

std::vector<uint8_t> levelFile() {
    std::vector<uint8_t> out(projectSize());
    out.resize(projectBytes(out.data(), out.size()));
    return out;
}

// Sets an environment variable (null: removes it) while it lives.
struct EnvFor {
    std::string name;
    std::optional<std::string> before;
    EnvFor(const char* n, const char* value) : name(n) {
        if (const char* old = std::getenv(n)) before = old;
        value ? ::setenv(n, value, 1) : ::unsetenv(n);
    }
    ~EnvFor() { before ? ::setenv(name.c_str(), before->c_str(), 1) : ::unsetenv(name.c_str()); }
};

std::string made(const std::string& dir) {
    fs::create_directories(dir);
    return dir;
}

// Works in base/work, with the state folder in base/state, so that no
// test writes into the real one; base/ref is for reference runs.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override { fileSink = kStdioSink; }
    void TearDown() override { fileSink = kStdioSink; }
    std::string at(const std::string& name) const { return work + "/" + name; }

    const std::string base = tempDir();
    const std::string work = made(base + "/work");
    const std::string state = base + "/state";
    const std::string ref = made(base + "/ref");
    WorkIn in{work};
    EnvFor stateHome{"XDG_STATE_HOME", state.c_str()};
};

struct Way {
    const char* name;
    std::string quitKey;  // typed after the changes, or nothing
    QuitCause cause;      // requested at the wait after the keys, or by the signal
    int signal;
    int status;
};

const Way kWays[] = {
    {"Ctrl-Q", ctrl('Q'), QuitCause::None, 0, 0},
    {"the window closed", "", QuitCause::WindowClosed, 0, 0},
    {"the keys ran out", "", QuitCause::KeysRanOut, 0, 3},
    {"SIGTERM", "", QuitCause::Signal, SIGTERM, 128 + SIGTERM},
    {"SIGHUP", "", QuitCause::Signal, SIGHUP, 128 + SIGHUP},
    {"SIGINT", "", QuitCause::Signal, SIGINT, 128 + SIGINT},
};

struct Ended {
    int status;
    std::string said;  // standard error
};

// The whole program with `keys` (the title takes the first), ended the
// way `way` ends it once they are used up.
Ended runEndedBy(const Way& way, const std::string& keys) {
    const std::string all = keys + way.quitKey;
    auto onWait = [&] {
        if (keysUsed() < all.size()) return;
        if (way.signal) ::raise(way.signal);
        else if (way.cause == QuitCause::WindowClosed) requestQuit(way.cause);
    };
    ::testing::internal::CaptureStderr();
    int status = runEditor(all, onWait);
    return {status, ::testing::internal::GetCapturedStderr()};
}

const std::string kChanges = " " + addBoxes(1, 2) + "BH";

TEST_F(Recovery, EveryWayOutWithChangesLeavesWhatCtrlSWrites) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        clearDir(work);
        Ended r = runEndedBy(way, kChanges);
        EXPECT_EQ(way.status, r.status);
        EXPECT_EQ(way.cause, quitCause());
        EXPECT_EQ("braxo: unsaved changes kept in autosave.brx\n", r.said);
        ASSERT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work));
        EXPECT_EQ(2, editorState.brushCount) << "the keys lead elsewhere";
        // Ctrl-S of the level as the editor left it.
        runLoop(ctrl('S') + "saved\r");
        EXPECT_EQ(readBytes(at("saved.brx")), readBytes(at("autosave.brx")));
        EXPECT_FALSE(fs::exists(state)) << "the working folder took it";
    }
}

// The level the last save or load left, or the start's: nothing to keep,
// and an old recovery file stays as it is.
TEST_F(Recovery, AWayOutWithoutChangesWritesNothing) {
    struct Case {
        const char* name;
        std::string keys;
        bool inAField = false;  // the way out comes where a field would take a Ctrl-Q
    };
    const Case cases[] = {
        {"at the title", ""},
        {"an entity create cut short after its first field", " EC\r5\r", true},
        {"nothing done", " "},
        {"view, mode and selection keys", " MBVEFD+-S" + kRight + kUp},
        {"a change undone", " " + addBox(1) + "U"},
        {"two changes undone, one redone and undone", " " + addBoxes(1, 2) + "UU" + ctrl('R') + "U"},
        {"changes saved", " " + addBoxes(1, 2) + ctrl('S') + "lvl\r"},
        {"changes saved, one more undone", " " + addBoxes(1, 2) + ctrl('S') + "lvl\r" + addBox(3) + "U"},
        {"the recovery file loaded", " " + ctrl('L') + "autosave\r"},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd', 0, 0xff};
    for (const Way& way : kWays)
        for (const Case& c : cases) {
            // The title or the field would take the Ctrl-Q.
            if ((c.keys.empty() || c.inAField) && !way.quitKey.empty()) continue;
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            clearDir(work);
            startEditor();
            setBox(brushes[0], 0, 0, 0, 32, 32, 32);
            editorState.brushCount = 1;
            ASSERT_TRUE(saveProjectFile("other.brx"));
            // A recovery file that loads, from an earlier run.
            ASSERT_TRUE(saveProjectFile("autosave.brx"));
            const std::vector<uint8_t> earlier = readBytes(at("autosave.brx"));
            bool loadsIt = c.keys.find("autosave") != std::string::npos;
            if (!loadsIt) writeBytes(at("autosave.brx"), old);
            std::vector<std::string> before = dirEntries(work);
            if (c.keys.find(ctrl('S')) != std::string::npos) before = {"autosave.brx", "lvl.brx", "other.brx"};

            Ended r = runEndedBy(way, c.keys);
            EXPECT_EQ(way.status, r.status);
            EXPECT_EQ("", r.said);
            EXPECT_EQ(before, dirEntries(work));
            EXPECT_EQ(loadsIt ? earlier : old, readBytes(at("autosave.brx")));
        }
}

TEST_F(Recovery, WrittenAfterEvery25ChangesBetweenKeys) {
    startEditor();
    auto file = [&] { return readBytes(at("autosave.brx")); };
    runLoop(addBoxes(1, 24));
    EXPECT_FALSE(fs::exists(at("autosave.brx"))) << "24 changes";
    // The 25th is an add with six prompts: the file holds all of it.
    runLoop(addBox(25));
    const std::vector<uint8_t> at25 = levelFile();
    EXPECT_EQ(at25, file()) << "the 25th change";
    runLoop(addBoxes(26, 4) + "MVD");
    EXPECT_EQ(at25, file()) << "4 changes since and keys that change nothing";
    // Undo and redo are changes too: 21 more make 25 since the write.
    runLoop(repeat("U" + ctrl('R'), 10));
    EXPECT_EQ(at25, file()) << "24 since";
    runLoop("U");
    EXPECT_EQ(levelFile(), file()) << "25 since";
    const std::vector<uint8_t> at50 = levelFile();
    // A save counts from itself.
    runLoop(repeat("BH", 10) + ctrl('S') + "s\r" + repeat("H", 24));
    EXPECT_EQ(at50, file()) << "24 since the save";
    runLoop("H");
    EXPECT_EQ(levelFile(), file());
    EXPECT_EQ((std::vector<std::string>{"autosave.brx", "s.brx"}), dirEntries(work));
}

// A process that gets no chance to write on its way out: what is on disk
// is the level after the 25th change.
TEST_F(Recovery, KillNineAfter30ChangesLeavesTheLevelAfterChange25) {
    std::vector<uint8_t> after25;
    {
        WorkIn elsewhere(ref);
        startEditor();
        runLoop(addBoxes(1, 25));
        after25 = levelFile();
    }
    const std::string keys = " " + addBoxes(1, 30);
    EXPECT_EXIT(
        {
            runEditor(keys, [&] {
                if (keysUsed() == keys.size()) ::kill(::getpid(), SIGKILL);
            });
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(after25, readBytes(at("autosave.brx")));
    EXPECT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work));
}

// The first signal asks for the way out; a second one while the recovery
// file is being written ends the program there, by that signal, and the
// earlier file stays whole.
bool writeWithSecondSignal(void* file, const void* data, size_t size) {
    ::raise(SIGTERM);
    return kStdioSink.write(file, data, size);
}

TEST_F(Recovery, ASecondSignalDuringTheWriteEndsTheProgramAtOnce) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    writeBytes(at("autosave.brx"), old);
    const std::string keys = " " + addBox(1);
    for (int first : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(first);
        EXPECT_EXIT(
            {
                runEditor(keys, [&] {
                    if (keysUsed() != keys.size()) return;
                    fileSink.write = writeWithSecondSignal;
                    ::raise(first);
                });
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(old, readBytes(at("autosave.brx")));
    }
}

// Whether this process can make a file in `dir` despite its mode.
bool canWriteIn(const std::string& dir) {
    const std::string probe = dir + "/probe";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

TEST_F(Recovery, TheStateFolderTakesItWhereTheWorkingFolderCannot) {
    const std::vector<uint8_t> old = {'r', 'o'};
    struct Case {
        const char* name;
        std::optional<std::string> stateHome;  // XDG_STATE_HOME, none: unset
        std::string home;                      // HOME
        std::string folder;                    // where the file must land
    };
    const Case cases[] = {
        {"XDG_STATE_HOME", state, "/nonexistent", state + "/braxo"},
        {"XDG_STATE_HOME not there yet", state + "/a/b", "/nonexistent", state + "/a/b/braxo"},
        {"HOME without XDG_STATE_HOME", std::nullopt, base, base + "/.local/state/braxo"},
        {"a relative XDG_STATE_HOME is ignored", "rel", base, base + "/.local/state/braxo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(state);
        fs::remove_all(base + "/.local");
        clearDir(work);
        // An earlier recovery file that may not be replaced.
        writeBytes(at("autosave.brx"), old);
        ::chmod(at("autosave.brx").c_str(), 0444);
        EnvFor stateHome("XDG_STATE_HOME", c.stateHome ? c.stateHome->c_str() : nullptr);
        EnvFor home("HOME", c.home.c_str());
        Ended r = runEndedBy(kWays[0], kChanges);
        const std::string landed = c.folder + "/autosave.brx";
        EXPECT_EQ("braxo: unsaved changes kept in " + landed + "\n", r.said);
        runLoop(ctrl('S') + "saved\r");
        EXPECT_EQ(readBytes(at("saved.brx")), readBytes(landed));
        EXPECT_EQ(old, readBytes(at("autosave.brx")));
        EXPECT_EQ(fs::perms::owner_all, fs::status(c.folder).permissions()) << "a state folder is private";
    }
}

TEST_F(Recovery, AReadOnlyWorkingFolderSendsItToTheStateFolder) {
    const std::string folder = work + "/ro";
    fs::create_directories(folder);
    WorkIn inside(folder);
    bool mounted = false;
    ::chmod(folder.c_str(), 0555);
    if (canWriteIn(folder) && ::geteuid() == 0)
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
    struct Unmount {
        std::string at;
        bool mounted;
        ~Unmount() {
            if (mounted) ::umount2(at.c_str(), MNT_DETACH);
            ::chmod(at.c_str(), 0755);
        }
    } unmount{folder, mounted};
    if (mounted) ::chdir(folder.c_str());  // into the mount
    if (canWriteIn(".")) GTEST_SKIP() << "this user can write in a folder of mode 0555 and cannot mount a "
                                         "read-only one, so the working folder cannot be made read-only";
    Ended r = runEndedBy(kWays[0], kChanges);
    EXPECT_EQ("braxo: unsaved changes kept in " + state + "/braxo/autosave.brx\n", r.said);
    EXPECT_TRUE(fs::is_empty("."));
    EXPECT_EQ(levelFile(), readBytes(state + "/braxo/autosave.brx"));
}

TEST_F(Recovery, WhenNeitherFolderTakesItTheMessageSaysWhy) {
    // A file where the state folder would have to be made.
    writeBytes(base + "/blocker", {'x'});
    struct Case {
        const char* name;
        std::optional<std::string> stateHome;  // none: unset, as HOME is
        std::string said;
    };
    const Case cases[] = {
        {"state folder cannot be made", base + "/blocker",
         "braxo: unsaved changes not kept: autosave.brx cannot be written here or in " + base +
             "/blocker/braxo (Not a directory)\n"},
        {"no state folder", std::nullopt,
         "braxo: unsaved changes not kept: autosave.brx cannot be written here (Permission denied) and no state "
         "folder is set (XDG_STATE_HOME, HOME)\n"},
    };
    const std::vector<uint8_t> old = {'r', 'o'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDir(work);
        writeBytes(at("autosave.brx"), old);
        ::chmod(at("autosave.brx").c_str(), 0444);
        EnvFor stateHome("XDG_STATE_HOME", c.stateHome ? c.stateHome->c_str() : nullptr);
        EnvFor home("HOME", nullptr);
        Ended r = runEndedBy(kWays[3], kChanges);
        EXPECT_EQ(128 + SIGTERM, r.status) << "the way out's status all the same";
        EXPECT_EQ(c.said, r.said);
        EXPECT_EQ(old, readBytes(at("autosave.brx")));
        EXPECT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work));
    }
}

}  // namespace
