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
#include "platform/signals.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen_text.h"

namespace {

using namespace filetest;
namespace fs = std::filesystem;

// Box `i`, different from every other: one change.
std::string addBox(int i) { return "A" + numbers({8 * i, -4 * i, 2 * i, 16 + i, 16, 16}); }

std::string addBoxes(int first, int count) {
    std::string keys;
    for (int i = first; i < first + count; i++) keys += addBox(i);
    return keys;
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
// What the start says of an earlier run's autosave.brx in the working folder.
const std::string kEarlierFile = "braxo: recovery file autosave.brx: Ctrl-L autosave to open it\n";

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
        {"H and T on brush 0 of the empty level", " BHTFHT"},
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
            EXPECT_EQ(kEarlierFile, r.said) << "only the start's line";
            EXPECT_EQ(before, dirEntries(work));
            EXPECT_EQ(loadsIt ? earlier : old, readBytes(at("autosave.brx")));
        }
}

// A run with `boxes` boxes, each run's level its own, ended by Ctrl-Q.
Ended runWithBoxes(int boxes) { return runEndedBy(kWays[0], " " + addBoxes(1, boxes)); }

std::vector<uint8_t> levelWithBoxes(const std::string& dir, int boxes) {
    WorkIn elsewhere(dir);
    startEditor();
    runLoop(addBoxes(1, boxes));
    return filetest::projectBytesNow();
}

// Today's run never writes over what an earlier one left: that one moves
// to autosave-1.brx, the one there to autosave-2.brx, up to nine, the
// oldest dropped; the start names the newest, and Ctrl-L opens it.
TEST_F(Recovery, AnEarlierRunsFileIsKeptUnderANumberedName) {
    std::vector<std::vector<uint8_t>> levels = {{}};
    for (int run = 1; run <= 11; run++) levels.push_back(levelWithBoxes(ref, run));
    for (int run = 1; run <= 11; run++) {
        SCOPED_TRACE(run);
        Ended r = runWithBoxes(run);
        const int older = std::min(run - 2, RECOVERY_EARLIER_KEPT);
        const std::string start =
            run == 1    ? ""
            : older == 0 ? kEarlierFile
                        : "braxo: recovery file autosave.brx: Ctrl-L autosave to open it (" + std::to_string(older) +
                              " older beside it, autosave-N.brx)\n";
        EXPECT_EQ(start + "braxo: unsaved changes kept in autosave.brx\n", r.said);
        EXPECT_EQ(levels[run], readBytes(at("autosave.brx")));
        for (int n = 1; n <= RECOVERY_EARLIER_KEPT; n++) {
            const std::string numbered = at("autosave-" + std::to_string(n) + ".brx");
            if (run - n >= 1) EXPECT_EQ(levels[run - n], readBytes(numbered)) << numbered;
            else EXPECT_FALSE(fs::exists(numbered)) << numbered;
        }
        EXPECT_EQ(static_cast<size_t>(std::min(run, 10)), dirEntries(work).size()) << "the oldest is dropped";
    }
    // Ctrl-L opens the newest by the name the start gives.
    runEndedBy(kWays[0], " " + ctrl('L') + "autosave\r");
    EXPECT_EQ(levels[11], filetest::projectBytesNow());
    runEndedBy(kWays[0], " " + ctrl('L') + "autosave-9\r");
    EXPECT_EQ(levels[2], filetest::projectBytesNow());
    EXPECT_EQ(10u, dirEntries(work).size()) << "a load alone writes nothing";
}

// Within a run the file is written again and again in its place; a file
// another run wrote there in the meantime is an earlier run's like any.
TEST_F(Recovery, ARunWritesItsOwnFileAgainAndNoOtherRunsFile) {
    startEditor();
    runLoop(addBoxes(1, 50));
    EXPECT_EQ(filetest::projectBytesNow(), readBytes(at("autosave.brx")));
    EXPECT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work)) << "written twice, in one place";
    // Another run in the same folder replaces it by a rename, as saves do.
    const std::vector<uint8_t> other = {'o', 't', 'h', 'e', 'r'};
    writeBytes(at("other.tmp"), other);
    fs::rename(at("other.tmp"), at("autosave.brx"));
    runLoop(addBoxes(51, 25));
    EXPECT_EQ(filetest::projectBytesNow(), readBytes(at("autosave.brx")));
    EXPECT_EQ(other, readBytes(at("autosave-1.brx")));
}

// The start's notice stands on the prompt line over the first screen, and
// the first key clears it and acts as always.
TEST_F(Recovery, TheStartSaysSoOnThePromptLineAndOnStandardError) {
    writeBytes(at("autosave.brx"), {'a'});
    startEditor();
    ::testing::internal::CaptureStderr();
    findRecoveryFiles();
    EXPECT_EQ(kEarlierFile, ::testing::internal::GetCapturedStderr());
    RecordedRun run = runLoopRecorded("M" + ctrl('Q'));
    ASSERT_EQ(2u, run.moments.size());
    EXPECT_EQ("Recovery file autosave.brx:", run.moments[0].heading);
    EXPECT_EQ("Ctrl-L autosave to open it", run.moments[0].prompt);
    EXPECT_EQ("", run.moments[1].prompt) << "gone at the next redraw";
    EXPECT_EQ(EditMode::Move, editorState.mode) << "the first key acts";

    // One in the state folder is named in full; a save's temporary file
    // left behind is named beside the file it was to replace.
    fs::remove(at("autosave.brx"));
    const std::string stateFile = state + "/braxo/autosave-3.brx";
    fs::create_directories(state + "/braxo");
    writeBytes(stateFile, {'s'});
    writeBytes(at("lvl.brx.tmp77-0"), {'t'});
    writeBytes(at("old.map.tmp3"), {'t'});
    writeBytes(at("notes.tmp1"), {'n'});  // no save's
    ::testing::internal::CaptureStderr();
    findRecoveryFiles();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              said.find("braxo: recovery file " + stateFile + ": Ctrl-L " + state + "/braxo/autosave-3 to open it\n"))
        << said;
    EXPECT_NE(std::string::npos, said.find("braxo: unfinished save lvl.brx.tmp77-0 may hold newer work than lvl.brx\n"))
        << said;
    EXPECT_NE(std::string::npos, said.find("braxo: unfinished save old.map.tmp3 may hold newer work than old.map\n"))
        << said;
    EXPECT_EQ(std::string::npos, said.find("notes")) << said;
}

TEST_F(Recovery, WrittenAfterEvery25ChangesBetweenKeys) {
    startEditor();
    auto file = [&] { return readBytes(at("autosave.brx")); };
    runLoop(addBoxes(1, 24));
    EXPECT_FALSE(fs::exists(at("autosave.brx"))) << "24 changes";
    // The 25th is an add with six prompts: the file holds all of it.
    runLoop(addBox(25));
    const std::vector<uint8_t> at25 = filetest::projectBytesNow();
    EXPECT_EQ(at25, file()) << "the 25th change";
    runLoop(addBoxes(26, 4) + "MVD");
    EXPECT_EQ(at25, file()) << "4 changes since and keys that change nothing";
    // Undo and redo are changes too: 21 more make 25 since the write.
    runLoop(repeat("U" + ctrl('R'), 10));
    EXPECT_EQ(at25, file()) << "24 since";
    runLoop("U");
    EXPECT_EQ(filetest::projectBytesNow(), file()) << "25 since";
    const std::vector<uint8_t> at50 = filetest::projectBytesNow();
    // A save counts from itself.
    runLoop(repeat("BH", 10) + ctrl('S') + "s\r" + repeat("H", 24));
    EXPECT_EQ(at50, file()) << "24 since the save";
    runLoop("H");
    EXPECT_EQ(filetest::projectBytesNow(), file());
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
        after25 = filetest::projectBytesNow();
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

// The first signal asks for the way out. A second one while the recovery
// file is being written (a reflexive double Ctrl-C) lets the write end;
// a third ends the program there, by that signal, and what an earlier
// run left stays whole. The temporary file it leaves is named at the next
// start, as it may hold the newer work.
int signalsInTheWrite = 0;
bool writeWithMoreSignals(void* file, const void* data, size_t size) {
    for (int i = 0; i < signalsInTheWrite; i++) ::raise(SIGTERM);
    return kStdioSink.write(file, data, size);
}

TEST_F(Recovery, ASecondSignalDuringTheWriteWaitsForItAThirdEndsTheProgramAtOnce) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    const std::string keys = " " + addBox(1);
    std::vector<uint8_t> level;
    {
        WorkIn elsewhere(ref);
        startEditor();
        runLoop(addBox(1));
        level = filetest::projectBytesNow();
    }
    for (int first : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(first);
        auto endedWith = [&](int more) {
            clearDir(work);
            writeBytes(at("autosave.brx"), old);
            signalsInTheWrite = more;
            runEditor(keys, [&] {
                if (keysUsed() != keys.size()) return;
                fileSink.write = writeWithMoreSignals;
                ::raise(first);
            });
        };
        EXPECT_EXIT(
            {
                endedWith(1);
                std::exit(quitSignal() == first ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "a second signal";
        EXPECT_EQ(level, readBytes(at("autosave.brx")));
        EXPECT_EQ(old, readBytes(at("autosave-1.brx")));
        EXPECT_EQ((std::vector<std::string>{"autosave-1.brx", "autosave.brx"}), dirEntries(work));

        EXPECT_EXIT(
            {
                endedWith(2);
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGTERM), "")
            << "a third signal";
        EXPECT_EQ(old, readBytes(at("autosave-1.brx")));
        std::vector<std::string> left = dirEntries(work);
        ASSERT_EQ(2u, left.size());
        EXPECT_EQ("autosave-1.brx", left[0]);
        EXPECT_EQ(0u, left[1].find("autosave.brx.tmp")) << left[1];

        fileSink = kStdioSink;
        Ended next = runEndedBy(kWays[0], " ");
        EXPECT_EQ("braxo: recovery file autosave-1.brx: Ctrl-L autosave-1 to open it\n"
                  "braxo: unfinished save " + left[1] + " may hold newer work than autosave.brx\n",
                  next.said);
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
        EXPECT_EQ(kEarlierFile + "braxo: unsaved changes kept in " + landed + "\n", r.said);
        runLoop(ctrl('S') + "saved\r");
        EXPECT_EQ(readBytes(at("saved.brx")), readBytes(landed));
        EXPECT_EQ(old, readBytes(at("autosave.brx")));
        // Ctrl-L opens it by the name the start gives.
        Ended next = runEndedBy(kWays[0], " " + ctrl('L') + c.folder + "/autosave\r");
        EXPECT_NE(std::string::npos, next.said.find("Ctrl-L " + c.folder + "/autosave to open it")) << next.said;
        EXPECT_EQ(readBytes(landed), filetest::projectBytesNow());
        EXPECT_EQ(fs::perms::owner_all, fs::status(c.folder).permissions()) << "a state folder is private";
    }
}

// An autosave.brx that is no file, by its name or through a link, is
// neither replaced nor moved aside: the state folder takes the level.
TEST_F(Recovery, AnAutosaveThatIsNoFileSendsItToTheStateFolder) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        fs::file_type type;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, fs::file_type::fifo},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory},
        {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); },
         fs::file_type::character},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDir(work);
        fs::remove_all(state);
        c.make(at("autosave.brx"));
        Ended r = runEndedBy(kWays[0], kChanges);
        EXPECT_EQ("braxo: unsaved changes kept in " + state + "/braxo/autosave.brx\n", r.said);
        EXPECT_EQ(filetest::projectBytesNow(), readBytes(state + "/braxo/autosave.brx"));
        EXPECT_EQ(c.type, fs::status(at("autosave.brx")).type());
        EXPECT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work));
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
    EXPECT_EQ(filetest::projectBytesNow(), readBytes(state + "/braxo/autosave.brx"));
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
        EXPECT_EQ(kEarlierFile + c.said, r.said);
        EXPECT_EQ(old, readBytes(at("autosave.brx")));
        EXPECT_EQ(std::vector<std::string>{"autosave.brx"}, dirEntries(work));
    }
}

}  // namespace
