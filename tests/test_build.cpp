// The build: command lines taken apart, build.cfg read, the steps run
// through the real process code with small stand-in programs the tests
// write (shell scripts, being the user's own programs), in the editor by
// its keys and in braxo-tool; the leak trail in both views; the problems
// page. Where the shared fixtures hold a real map compiler, a sealed and
// a leaking room are built with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/loop.h"
#include "core/classes.h"
#include "core/world.h"
#include "edit/build_command.h"
#include "edit/build_run.h"
#include "edit/file_commands.h"
#include "edit/problems.h"
#include "files/build_config.h"
#include "files/map_export.h"
#include "files/point_file.h"
#include "files/project.h"
#include "platform/command_words.h"
#include "platform/grx.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/screen_text.h"
#include "view/preview.h"
#include "view/trail.h"
#include "view/view.h"

using namespace filetest;

namespace {

// Checks a build from its parts upwards: splitting a command line, reading build.cfg and point
// files, running the steps, then the editor's pages and the command-line tool on top. BuildFolder
// makes a folder whose bin is the whole PATH, so the scripts a test writes there are what a bare
// program name finds, and the files they leave behind tell what ran. Engine tests go through
// runBuildOf; editor tests feed keys to runLoop and look at the screen in a callback that runs at
// each wait for a key. The level, the trail and the editor state are globals, so a test sets up
// its level before it builds.
const std::string kTool = BRAXO_BINARY_DIR "/braxo-tool";
// The real compiler, which may be absent; haveCompiler decides whether the tests that need it run.
const std::string kQbsp = BRAXO_FIXTURES_DIR "/../tools/qbsp";

// Reads up to the count, because the entry after the last word is the null that ends the vector.
std::vector<std::string> wordsOf(const CommandWords& w) {
    std::vector<std::string> out;
    for (int i = 0; i < w.count; i++) out.push_back(w.word[i]);
    return out;
}

// ---- Command lines ----

TEST(CommandWords, SplitAtBlanksWithQuotesAndPlaceholdersAsWholeWords) {
    // Values full of blanks, quotes and shell signs. They are put in after the line has been
    // split, so each stays within its one word and is not split or unquoted again.
    const Placeholder values[] = {{"{map}", "/levels/my room; $(touch x) \"q\".map"}, {"{name}", "-rf *"}};
    struct Case {
        const char* line;
        // The words are compared only for Ok; the other cases leave their list empty.
        SplitStatus status;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"qbsp {map}", SplitStatus::Ok, {"qbsp", values[0].value}},
        {"  light\t-extra4   {map}  ", SplitStatus::Ok, {"light", "-extra4", values[0].value}},
        {"\"/opt/my tools/qbsp\" -wrbrushes {map}", SplitStatus::Ok, {"/opt/my tools/qbsp", "-wrbrushes", values[0].value}},
        {"game +map {name} -o{name}.bsp", SplitStatus::Ok, {"game", "+map", "-rf *", "-o-rf *.bsp"}},
        {"a\"b c\"d \"\"", SplitStatus::Ok, {"ab cd", ""}},
        {"echo $HOME ; rm `x` | y > z", SplitStatus::Ok, {"echo", "$HOME", ";", "rm", "`x`", "|", "y", ">", "z"}},
        {"{bsp} {MAP}", SplitStatus::Ok, {"{bsp}", "{MAP}"}},
        {"qbsp \"{map}", SplitStatus::OpenQuote, {}},
        {"   ", SplitStatus::Empty, {}},
        {"", SplitStatus::Empty, {}},
    };
    for (const Case& c : cases) {
        // One object serves all the cases, so words left by a longer line must not show up in the
        // result of a shorter one.
        static CommandWords w;
        EXPECT_EQ(splitCommandLine(c.line, values, 2, w), c.status) << c.line;
        if (c.status == SplitStatus::Ok) {
            EXPECT_EQ(wordsOf(w), c.words) << c.line;
            EXPECT_EQ(w.word[w.count], nullptr) << "the vector ends with a null";
        }
    }
    static CommandWords w;
    // One word more than the limit; the text itself is short, so the count is what refuses it.
    EXPECT_EQ(splitCommandLine(repeat("a ", COMMAND_WORDS_MAX + 1).c_str(), nullptr, 0, w), SplitStatus::TooManyWords);
    // The value alone is as long as the whole text space, which leaves no room for the other word
    // or a terminator.
    const std::string huge(COMMAND_TEXT_MAX, 'x');
    const Placeholder big[] = {{"{map}", huge.c_str()}};
    EXPECT_EQ(splitCommandLine("qbsp {map}", big, 1, w), SplitStatus::TooLong);
    // A word that fills the text to its last byte, then an empty word.
    const std::string full(COMMAND_TEXT_MAX - 1, 'x');
    // The value and its terminator fill the space exactly. Even an empty word needs a byte for its
    // own terminator, so the second one does not fit.
    const Placeholder fill[] = {{"{map}", full.c_str()}};
    EXPECT_EQ(splitCommandLine("{map} \"\"", fill, 1, w), SplitStatus::TooLong);
}

// ---- build.cfg ----

TEST(BuildConfig, ReadsKeysCommentsAndStepsSetToNothing) {
    // Mixes the forms a hand-written file may have: a comment, a blank line, leading blanks, one
    // CRLF line end and blanks around the equals sign or none.
    const char text[] =
        "# build.cfg for a test\n"
        "qbsp = \"/opt/my tools/qbsp\" -nopercent {map}\r\n"
        "   vis=\n"
        "\n"
        "game = quake -basedir \"/games/q 1\" +map {name}\n"
        "copy_to = \"/games/q 1/id1/maps\"\n"
        "timeout = 90\n";
    BuildConfig c;
    // The size is passed without the literal's closing zero, since the parser goes by length and
    // refuses a zero byte.
    ConfigError e = parseBuildConfig(text, sizeof text - 1, c);
    ASSERT_EQ(e.line, 0) << e.text;
    EXPECT_TRUE(c.step[STEP_QBSP].named);
    // Commands keep their quotes here, because they are split into words later.
    EXPECT_STREQ(c.step[STEP_QBSP].value, "\"/opt/my tools/qbsp\" -nopercent {map}");
    EXPECT_TRUE(c.step[STEP_VIS].named);
    EXPECT_STREQ(c.step[STEP_VIS].value, "") << "named with nothing: the step is skipped";
    EXPECT_FALSE(c.step[STEP_LIGHT].named) << "not named: looked for on PATH";
    EXPECT_STREQ(c.game.value, "quake -basedir \"/games/q 1\" +map {name}");
    // This is a path and not a command line, so the quotes around it are already gone.
    EXPECT_STREQ(c.copyTo.value, "/games/q 1/id1/maps");
    EXPECT_EQ(c.timeoutSeconds, 90);

    BuildConfig d;
    ASSERT_EQ(parseBuildConfig("", 0, d).line, 0);
    EXPECT_EQ(d.timeoutSeconds, DEFAULT_STEP_TIMEOUT_SECONDS);
    EXPECT_FALSE(d.game.named);
}

TEST(BuildConfig, ABrokenLineIsNamedByItsNumberAndNothingIsTaken) {
    struct Case {
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"qbsp = qbsp {map}\nvis {bsp}\n", 2, "key = value"},
        {"# ok\n\ncompiler = qbsp\n", 3, "unknown key compiler"},
        {"light = light {bsp}\nlight = light -extra {bsp}\n", 2, "twice"},
        {"timeout = soon\n", 1, "timeout"},
        {"timeout = -5\n", 1, "timeout"},
        {"timeout = 9999999\n", 1, "timeout"},
        {"game = \"quake +map {name}\n", 1, "quote"},
        {"qbsp = qbsp\ntimeout = 5\ntimeout = 6\n", 3, "twice"},
    };
    for (const Case& c : cases) {
        BuildConfig config;
        ConfigError e = parseBuildConfig(c.text, std::strlen(c.text), config);
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_NE(std::strstr(e.text, c.says), nullptr) << e.text;
        // The first and last cases have a good qbsp line before the broken one, and even that must
        // not be taken over.
        EXPECT_FALSE(config.step[STEP_QBSP].named) << "a broken file gives the defaults only";
    }
    const std::string nul = std::string("qbsp = qb") + '\0' + "sp\n";
    BuildConfig config;
    EXPECT_EQ(parseBuildConfig(nul.data(), nul.size(), config).line, 1);
}

// ---- Point files ----

TEST(PointFile, ReadsOnePointALineAndRefusesAnythingElse) {
    PointTrail& t = *new PointTrail;
    // Three points despite leading blanks, an empty line, a CRLF, a tab and a last line without an
    // end; 1e2 is read as 100.
    const char good[] = "  -64 32.5 1e2\n\n0 0 0\r\n128\t-16 8";
    PointFileResult r = parsePointFile(good, sizeof good - 1, t);
    ASSERT_EQ(r.status, PointFileStatus::Loaded);
    ASSERT_EQ(t.count, 3);
    EXPECT_FLOAT_EQ(t.point[0].x, -64);
    EXPECT_FLOAT_EQ(t.point[0].y, 32.5);
    EXPECT_FLOAT_EQ(t.point[0].z, 100);
    EXPECT_FLOAT_EQ(t.point[2].x, 128);
    EXPECT_FLOAT_EQ(t.point[2].z, 8);
    struct Case {
        const char* text;
        // The first bad line, counted from 1, or 0 when the text has no point in it and so no line
        // to blame.
        int line;
    };
    const Case bad[] = {{"1 2 3\n1 2\n", 2}, {"1 2 3 4\n", 1}, {"1 2 x\n", 1}, {"nan 0 0\n", 1}, {"", 0}, {"\n \n", 0}};
    for (const Case& c : bad) {
        r = parsePointFile(c.text, std::strlen(c.text), t);
        EXPECT_EQ(r.status, PointFileStatus::Bad) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        // The trail still held the three good points before the first bad text, so this shows that
        // a refused text empties it.
        EXPECT_EQ(t.count, 0);
    }
    delete &t;
}

// ---- Stand-in programs and a level's folder ----

// A fresh folder with bin/ as the whole PATH and no user configuration in
// reach, put back as it was afterwards.
struct BuildFolder {
    // Declared first, so it is destroyed last: the destructor has restored the environment before
    // the folder goes.
    InTempDir temp;
    // Copied into a string at once, because the pointer from getenv need not survive the setenv
    // calls in the constructor.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Remembers whether the variable existed, since the saved string is empty both for an unset
    // and for an empty one.
    bool hadXdg = std::getenv("XDG_CONFIG_HOME") != nullptr;
    BuildFolder() {
        std::filesystem::create_directories(temp.path("bin"));
        std::filesystem::create_directories(temp.path("xdg"));
        // With nothing else on PATH, a compiler installed on the machine cannot slip into a test.
        // It is also why the scripts call /bin/sleep and /bin/mv by their full paths.
        setenv("PATH", temp.path("bin").c_str(), 1);
        setenv("XDG_CONFIG_HOME", temp.path("xdg").c_str(), 1);
    }
    ~BuildFolder() {
        setenv("PATH", oldPath.c_str(), 1);
        if (hadXdg) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    std::string path(const std::string& name) const { return temp.path(name); }
    // A stand-in program: bin/NAME, a shell script with `body`.
    void program(const std::string& name, const std::string& body) const {
        std::string p = path("bin/" + name);
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before it is made executable.
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        chmod(p.c_str(), 0755);
    }
    // Replaces the whole file, so a second call in one test leaves nothing of the first
    // configuration.
    void config(const std::string& text, const std::string& where = "build.cfg") const { std::ofstream(path(where)) << text; }
    std::string read(const std::string& name) const { return readText(path(name)); }
    bool has(const std::string& name) const { return std::filesystem::exists(path(name)); }
};

// The stand-ins' bodies.
const char* const kCompiles = "echo \"compiling $1\"\nprintf 'BSP' > \"${1%.map}.bsp\"";
// Prints a line and ends with status 3, a value the tests look for in the message.
const char* const kFails = "echo 'error: something wrong'\nexit 3";
// Writes a point file beside the map, "room.map" giving "room.pts", and still ends with status 0.
// The leak has to be seen from the file.
const char* const kLeaks = "echo '**** leaked ****'\nprintf '0 0 32\\n64 0 32\\n64 512 32\\n' > \"${1%.map}.pts\"";
// Puts each word in brackets on a line of its own, so a word that was split or joined on the way
// is visible, and notes the folder it ran in.
const char* const kWritesWords = "for w in \"$@\"; do printf '[%s]\\n' \"$w\"; done > words.txt\npwd > folder.txt";
const char* const kMarks = "echo ran > \"${0##*/}.ran\"";
// The shell kills itself, so the step ends by a signal and has no exit status.
const char* const kKilled = "kill -9 $$";
// Prints, then waits for the test's go before it prints again and ends.
const char* const kWaitsForGo = "echo 'first line'\nwhile [ ! -f go ]; do /bin/sleep 0.02; done\necho 'second line'";
// Never ends on its own; a child of its own in the same group.
const char* const kHangs = "/bin/sleep 1000 &\necho $! > child.pid\nwait";

// A level for the build: one brush, so that the map has lines to name.
void smallLevel() {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
}

// The engine alone, as braxo-tool drives it: prepare, map file, start,
// poll to the end. `round` runs between polls.
BuildOutcome runBuildOf(BuildRun& run, const BuildFolder& f, const char* name, bool play,
                        const std::function<void(BuildRun&)>& round = nullptr, const char* config = nullptr) {
    // Goes through the calls in the order the engine needs: level, prepare, map file, start, poll.
    // The outcome is whatever ends the Running state.
    BuildLevel level;
    EXPECT_TRUE(setBuildLevel(level, f.temp.dir.c_str(), name));
    BuildOutcome o = prepareBuild(run, level, config, play);
    // A build that cannot start returns here, before the map is written or a program runs.
    if (o != BuildOutcome::Running) return o;
    std::ofstream(level.map) << "// map\n";
    o = startBuild(run);
    for (int rounds = 0; o == BuildOutcome::Running; rounds++) {
        // Called before each poll, which is where a test can look at the lines so far, let a
        // waiting script go on or cancel the build.
        if (round) round(run);
        o = pollBuild(run, 20);
    }
    return o;
}

BuildRun& freshRun() {
    // Shared by the tests and still there after the build, so the message and the lines can be
    // read once runBuildOf has returned.
    static BuildRun run;
    run.echo = nullptr;
    return run;
}

// Waits, within a bound, for what a process elsewhere does.
bool eventually(const std::function<bool()>& done) {
    // 1000 rounds of 10 ms, about ten seconds at the most, with one last look after the final
    // sleep.
    for (int i = 0; i < 1000; i++) {
        if (done()) return true;
        usleep(10000);
    }
    return done();
}

// Answers from /proc, since the process asked about is a child of some step and waitpid would not
// work on it from here.
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The program's name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is searched for. The state letter follows it after one blank.
    size_t paren = line.rfind(')');
    // Z is a process that has ended but has not been collected by its parent, which counts as
    // gone.
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// ---- The steps, through the real process code ----

// A level path splits at its last slash into the folder the build runs in
// and the name its files take, the editor's and the tool's alike.
TEST(BuildRun, ALevelPathGivesItsFolderAndName) {
    // Relative paths are resolved against the working folder, so the expected folders are built
    // from it.
    char cwd[BUILD_PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case {
        const char* path;
        std::string folder;
        const char* name;
    } cases[] = {
        {"room", here, "room"},
        {"maps/room", here + "/maps", "room"},
        {"/levels/e1/room", "/levels/e1", "room"},
        {"/room", "/", "room"},
    };
    for (const Case& c : cases) {
        BuildLevel level;
        ASSERT_TRUE(setBuildLevelPath(level, c.path)) << c.path;
        EXPECT_EQ(c.folder, level.folder) << c.path;
        EXPECT_STREQ(c.name, level.name) << c.path;
        // For "/room" the folder is "/", and this makes the expected map path "//room.map".
        EXPECT_EQ(c.folder + "/" + c.name + ".map", level.map) << c.path;
    }
    BuildLevel level;
    EXPECT_FALSE(setBuildLevelPath(level, "maps/")) << "a folder without a name";
    EXPECT_FALSE(setBuildLevelPath(level, (std::string(BUILD_PATH_MAX, 'd') + "/room").c_str())) << "too long";
}

TEST(BuildRun, StepsRunInOrderInTheLevelsFolderWithTheirWordsWhole) {
    BuildFolder f;
    // A level name that would run touch if it ever passed through a shell, with blanks and both
    // kinds of quote that would break a word apart.
    const std::string name = "my room; $(touch pwned) \"q\" 'x'";
    f.program("qbsp", kWritesWords);
    f.program("vis", kMarks);
    f.program("light", kMarks);
    // Names qbsp alone; vis and light are left to the search on PATH.
    f.config("qbsp = qbsp -v {map} \"two words\" {name}\n");
    BuildRun& run = freshRun();
    ASSERT_EQ(runBuildOf(run, f, name.c_str(), false), BuildOutcome::Built) << run.message;
    const std::string map = f.path(name + ".map");
    // Five words were meant and four lines after the program's name are expected: the map path and
    // the name each stay whole despite their blanks.
    EXPECT_EQ(f.read("words.txt"), "[-v]\n[" + map + "]\n[two words]\n[" + name + "]\n");
    EXPECT_EQ(f.read("folder.txt"), f.temp.dir + "\n");
    EXPECT_TRUE(f.has("vis.ran")) << "vis and light, found on PATH, run after qbsp";
    EXPECT_TRUE(f.has("light.ran"));
    EXPECT_FALSE(f.has("pwned")) << "nothing of a name is run";
    EXPECT_STREQ(run.message, "Build OK");
    std::string log = f.read(name + "-build.log");
    EXPECT_NE(log.find("== qbsp: qbsp -v"), std::string::npos) << log;
    EXPECT_NE(log.find("== vis:"), std::string::npos);
    EXPECT_NE(log.find("== Build OK"), std::string::npos);
}

// The script for light marks its run in each case, so it would show if the build went on after the
// step that ended it.
TEST(BuildRun, TheFirstFailingStepEndsTheBuildByName) {
    struct Case {
        const char* qbsp;
        const char* vis;
        BuildOutcome outcome;
        int failedStep;
        // The exit status of a failed step or the signal's number for a killed one; 0 marks the
        // leak cases, where it is not checked.
        int status;
        const char* says;
    };
    const Case cases[] = {
        {kCompiles, kFails, BuildOutcome::Failed, STEP_VIS, 3, "vis failed with exit status 3"},
        {kFails, kMarks, BuildOutcome::Failed, STEP_QBSP, 3, "qbsp failed with exit status 3"},
        {kKilled, kMarks, BuildOutcome::Killed, STEP_QBSP, SIGKILL, "qbsp was killed by signal 9"},
        {kLeaks, kMarks, BuildOutcome::Leak, STEP_QBSP, 0, "Leak: qbsp wrote room.pts"},
        // A point file is a leak whatever the compiler's status says.
        {"printf '1 2 3\\n4 5 6\\n' > room.pts; exit 1", kMarks, BuildOutcome::Leak, STEP_QBSP, 0, "Leak"},
    };
    for (const Case& c : cases) {
        BuildFolder f;
        f.program("qbsp", c.qbsp);
        f.program("vis", c.vis);
        f.program("light", kMarks);
        BuildRun& run = freshRun();
        EXPECT_EQ(runBuildOf(run, f, "room", false), c.outcome) << c.says;
        EXPECT_EQ(run.failedStep, c.failedStep) << c.says;
        if (c.status) {
            EXPECT_EQ(run.exitStatus, c.status) << c.says;
        }
        EXPECT_NE(std::strstr(run.message, c.says), nullptr) << run.message;
        EXPECT_FALSE(f.has("light.ran")) << "nothing runs after the step that ended the build";
        // The final message is in the log too, so the log alone tells how the build ended.
        EXPECT_NE(f.read("room-build.log").find(run.message), std::string::npos);
    }
}

TEST(BuildRun, AnOldPointFileIsNoLeak) {
    BuildFolder f;
    f.program("qbsp", kCompiles);
    // The point file is there before the build and this compiler does not write one, so its mere
    // presence must not count as a leak.
    std::ofstream(f.path("room.pts")) << "1 2 3\n";
    BuildRun& run = freshRun();
    EXPECT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::Built) << run.message;
}

TEST(BuildRun, WhatCannotStartIsToldBeforeAnythingRuns) {
    struct Case {
        const char* config;
        // Puts a working qbsp on PATH whose mark would betray a start. With "vis = novis" the
        // first step could run, and still must not, because the missing second one is found
        // beforehand.
        bool haveQbsp;
        BuildOutcome outcome;
        const char* says;
    };
    const Case cases[] = {
        {"", false, BuildOutcome::NoCompiler, "No map compiler"},
        {"qbsp =\nvis =\nlight =\n", true, BuildOutcome::NoCompiler, "No build step"},
        {"vis = novis {bsp}\n", true, BuildOutcome::NotFound, "vis: program not found: novis"},
        {"qbsp = ./tools/qbsp {map}\n", true, BuildOutcome::NotFound, "./tools/qbsp"},
        {"game = noquake +map {name}\n", true, BuildOutcome::NotFound, "game: program not found"},
        {"qbsp = qbsp {map}\nbroken\n", true, BuildOutcome::BadConfig, "build.cfg:2: expected key = value"},
    };
    for (const Case& c : cases) {
        BuildFolder f;
        if (c.haveQbsp) f.program("qbsp", kMarks);
        f.config(c.config);
        BuildRun& run = freshRun();
        // Asks for the game as well, so that a missing game program is reported before the compile
        // and not after it.
        EXPECT_EQ(runBuildOf(run, f, "room", true), c.outcome) << c.config;
        EXPECT_NE(std::strstr(run.message, c.says), nullptr) << run.message;
        EXPECT_FALSE(f.has("qbsp.ran"));
        EXPECT_FALSE(f.has("room-build.log"));
    }
}

TEST(BuildRun, TheConfigurationComesFromTheLevelsFolderElseTheUsersOwn) {
    BuildFolder f;
    f.program("mycompiler", kMarks);
    f.program("othercompiler", kMarks);
    std::filesystem::create_directories(f.path("xdg/braxo"));
    // The user's own file lies under XDG_CONFIG_HOME, which BuildFolder has pointed into the
    // test's folder.
    f.config("qbsp = othercompiler {map}\n", "xdg/braxo/build.cfg");
    BuildRun& run = freshRun();
    EXPECT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::Built) << run.message;
    EXPECT_TRUE(f.has("othercompiler.ran"));
    // From here both files exist and name different compilers, so the mark left by the second
    // build shows which one is taken.
    f.config("qbsp = mycompiler {map}\n");
    EXPECT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::Built) << run.message;
    EXPECT_TRUE(f.has("mycompiler.ran"));
}

TEST(BuildRun, OutputShowsAsItComes) {
    BuildFolder f;
    f.program("qbsp", kWaitsForGo);
    BuildRun& run = freshRun();
    bool sawFirstAlone = false;
    // Writes the file the script waits for once the first line is visible without the second. If
    // output were held back until the step ended, that file would not appear and the step could
    // not finish.
    auto round = [&](BuildRun& r) {
        bool first = false, second = false;
        for (int i = 0; i < r.lineCount; i++) {
            first = first || std::strcmp(r.lines[i], "first line") == 0;
            second = second || std::strcmp(r.lines[i], "second line") == 0;
        }
        if (first && !second && !f.has("go")) {
            sawFirstAlone = true;
            std::ofstream(f.path("go")) << "go";
        }
    };
    EXPECT_EQ(runBuildOf(run, f, "room", false, round), BuildOutcome::Built) << run.message;
    EXPECT_TRUE(sawFirstAlone) << "the first line showed while the step still ran";
    // The result line ended with a line end, so the last entry is the empty line begun after it
    // and the result is the one before.
    EXPECT_STREQ(run.lines[run.lineCount - 2], "== Build OK");
}

TEST(BuildRun, ShownLinesFollowCarriageReturnsAndWrapAtTheScreensWidth) {
    BuildFolder f;
    // The first printf rewrites a line with carriage returns and sends a tab and a control byte;
    // the second prints 100 zeros with no line end.
    f.program("qbsp", "printf '10%%\\r50%%\\r100%%\\r\\ndone\\n\\t\\001x\\n'; printf '%0100d' 0");
    // Skips the other two steps, so the last lines shown belong to qbsp and the result alone.
    f.config("qbsp = qbsp {map}\nvis =\nlight =\n");
    BuildRun& run = freshRun();
    ASSERT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::Built) << run.message;
    // The step's own lines follow its "== qbsp: ..." line, which wraps too.
    std::vector<std::string> lines(run.lines, run.lines + run.lineCount);
    // Guards the six steps back from the end in the next line.
    ASSERT_GE(lines.size(), 6u);
    const std::vector<std::string> own(lines.end() - 6, lines.end());
    // Each carriage return goes back to the start and later text covers the earlier: 10%, 50%,
    // then 100%. The one before the line end erases nothing.
    EXPECT_EQ(own[0], "100%");
    EXPECT_EQ(own[1], "done");
    // The tab is shown as a blank and the control byte as a question mark.
    EXPECT_EQ(own[2], " ?x");
    EXPECT_EQ(own[3], std::string(BUILD_LINE_WIDTH, '0'));
    // The step left its last line open, so the result follows straight after the zeros that did
    // not fit in the full line.
    EXPECT_EQ(own[4], std::string(100 - BUILD_LINE_WIDTH, '0') + "== Build OK");
    EXPECT_EQ(own[5], "") << "the line after the last line end";
    EXPECT_NE(f.read("room-build.log").find("10%\r50%\r100%\r\ndone"), std::string::npos) << "the log keeps every byte";
}

TEST(BuildRun, CancelAndTheTimeLimitEndTheWholeProcessGroup) {
    for (bool cancel : {true, false}) {
        BuildFolder f;
        f.program("qbsp", kHangs);
        // One second is the limit for the second round; the first keeps the default and is ended
        // by cancelBuild.
        if (!cancel) f.config("timeout = 1\n");
        BuildRun& run = freshRun();
        auto round = [&](BuildRun& r) {
            // Waits until the number is really in the file, because the shell creates the file
            // before echo fills it. Cancelling earlier would leave no child to check.
            if (cancel && f.has("child.pid") && !f.read("child.pid").empty()) cancelBuild(r);
        };
        BuildOutcome o = runBuildOf(run, f, "room", false, round);
        EXPECT_EQ(o, cancel ? BuildOutcome::Cancelled : BuildOutcome::TimedOut) << run.message;
        EXPECT_NE(std::strstr(run.message, cancel ? "Build cancelled" : "qbsp ran past its time limit of 1 s"), nullptr)
            << run.message;
        // The background sleep started by the script. Killing the shell alone would leave it
        // running for its 1000 seconds.
        pid_t child = std::atoi(f.read("child.pid").c_str());
        ASSERT_GT(child, 0);
        EXPECT_TRUE(eventually([&] { return processGone(child); })) << "the step's own child ended too";
    }
}

TEST(BuildRun, CopyToAndTheGameAfterEverySuccess) {
    BuildFolder f;
    f.program("qbsp", kCompiles);
    // Writes under another name and renames at the end, so once game.words exists it is complete.
    // The build does not wait for the game, so a half-written file could otherwise be read.
    f.program("quake", "for w in \"$@\"; do printf '[%s]\\n' \"$w\"; done > game.tmp\n/bin/mv game.tmp game.words");
    // The target folder is made beforehand; further down, "nowhere" does not exist and the same
    // setting gives CopyFailed.
    std::filesystem::create_directories(f.path("game/maps"));
    f.config("copy_to = game/maps\ngame = quake +map {name}\n");
    BuildRun& run = freshRun();
    ASSERT_EQ(runBuildOf(run, f, "room", true), BuildOutcome::Built) << run.message;
    EXPECT_STREQ(run.message, "Build OK, game started");
    // The relative copy_to is taken from the level's folder.
    EXPECT_EQ(f.read("game/maps/room.bsp"), "BSP");
    EXPECT_TRUE(eventually([&] { return f.has("game.words"); })) << "the game starts without the build waiting";
    EXPECT_EQ(f.read("game.words"), "[+map]\n[room]\n");

    // Removed so that the next build has to copy again for the later check to hold.
    std::filesystem::remove(f.path("game/maps/room.bsp"));
    ASSERT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::Built);
    EXPECT_STREQ(run.message, "Build OK") << "F9 starts no game";
    EXPECT_TRUE(f.has("game/maps/room.bsp")) << "copy_to applies to every build";

    f.config("copy_to = nowhere\n");
    EXPECT_EQ(runBuildOf(run, f, "room", false), BuildOutcome::CopyFailed);
    f.config("");
    // Asking for a game when none is named is no failure: the outcome is still Built and the
    // message says what was missing.
    ASSERT_EQ(runBuildOf(run, f, "room", true), BuildOutcome::Built);
    EXPECT_STREQ(run.message, "Build OK, no game configured");
}

// ---- In the editor, by its keys ----

const std::string kF9 = ext(SCAN_F9), kCtrlF9 = ext(SCAN_CTRL_F9);

// The small level as saved to room.brx, on glyphs the page's text reads by.
void savedRoom() {
    smallLevel();
    useDistinctGlyphs();
    // Gives the level a name without writing a project file, so that F9 does not stop to ask for
    // one.
    setField(levelFileName, sizeof levelFileName, "room.brx");
}

// Turns a text row into pixels and reads its 80 columns back from the screen.
std::string pageRow(int row) { return screenText(0, row * GR_FONT_HEIGHT, 80); }

// The result rows of every build page the editor waited on for its key.
struct PageSeen {
    // One entry for each wait on a finished page, so the number of results tells how many keys the
    // page took.
    std::vector<std::string> results, notes;
    std::vector<std::vector<std::string>> outputs;
    void operator()() {
        // The callback runs at other waits too, such as the wireframe's; the hint in its row marks
        // the ones that count. That row must be readable, which needs the distinct glyphs.
        if (pageRow(BUILD_PAGE_HINT_ROW) != "Press a key") return;
        results.push_back(pageRow(BUILD_PAGE_RESULT_ROW));
        notes.push_back(pageRow(BUILD_PAGE_RESULT_ROW + 1));
        std::vector<std::string> rows;
        for (int i = 0; i < BUILD_SHOWN_LINES; i++) rows.push_back(pageRow(BUILD_PAGE_OUTPUT_ROW + i));
        outputs.push_back(rows);
    }
};

TEST(BuildKeys, F9ExportsTheMapAsCtrlZDoesAndShowsTheResultUntilAKey) {
    BuildFolder f;
    // Prints the map's name without its folder, so the expected row does not depend on where the
    // temporary folder is.
    f.program("qbsp", "echo \"compiling ${1##*/}\"\nprintf 'BSP' > \"${1%.map}.bsp\"");
    savedRoom();
    Snapshot before = levelSnapshot();
    PageSeen seen;
    // The blank closes the page, M then switches the mode and Ctrl-Q ends the run with 0. The
    // callback is passed by reference so that its findings reach this object and not a copy.
    ASSERT_EQ(runLoop(kF9 + " m" + ctrl('Q'), std::ref(seen)), 0);
    ASSERT_EQ(seen.results.size(), 1u) << "one page, until the one key";
    EXPECT_EQ(seen.results[0], "Build OK");
    const std::vector<std::string>& rows = seen.outputs[0];
    EXPECT_NE(std::find(rows.begin(), rows.end(), "compiling room.map"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "== Build OK"), rows.end());
    EXPECT_EQ(editorState.mode, EditMode::Move) << "the key after the page is the editor's again";
    // Building must leave the level itself as it was.
    EXPECT_EQ(firstDifference(before, levelSnapshot()), "");
    // Allocated at the upper bound, then cut to the length formatMap returns.
    std::vector<char> expected(mapSizeBound());
    expected.resize(formatMap(expected.data(), expected.size()));
    EXPECT_EQ(f.read("room.map"), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(f.read("room.bsp"), "BSP");
    EXPECT_NE(f.read("room-build.log").find("compiling room.map"), std::string::npos);
}

TEST(BuildKeys, AnUnnamedLevelAsksForItsNameOnce) {
    BuildFolder f;
    f.program("qbsp", kCompiles);
    smallLevel();
    ASSERT_EQ(runLoop(kF9 + "first\r" + " " + kF9 + " " + ctrl('Q')), 0);
    EXPECT_TRUE(f.has("first.map"));
    EXPECT_STREQ(buildLevelName(), "first.map");
    // If the second F9 had asked for a name, the blank and Ctrl-Q would have gone into that field.
    EXPECT_EQ(keysUsed(), std::string(kF9 + "first\r" + " " + kF9 + " " + ctrl('Q')).size())
        << "the second F9 asked nothing: its page took the one key";
}

TEST(BuildKeys, EscapeCancelsARunningBuildAndTheLevelStaysAsItWas) {
    BuildFolder f;
    f.program("qbsp", kHangs);
    savedRoom();
    Snapshot before = levelSnapshot();
    PageSeen seen;
    // The Escape is already waiting when the build starts, so the cancel may come before the
    // script has done anything.
    ASSERT_EQ(runLoop(kF9 + kEsc + " " + ctrl('Q'), std::ref(seen)), 0);
    ASSERT_FALSE(seen.results.empty());
    EXPECT_EQ(seen.results[0], "Build cancelled");
    EXPECT_EQ(firstDifference(before, levelSnapshot()), "");
    // If the script was stopped before it noted its child there is nothing to look for, so a
    // missing file passes.
    EXPECT_TRUE(eventually([&] { return f.has("child.pid") ? processGone(std::atoi(f.read("child.pid").c_str())) : true; }));
}

TEST(BuildKeys, KeysOtherThanEscapeWaitForTheBuildsEnd) {
    BuildFolder f;
    f.program("qbsp", "while [ ! -f go ]; do /bin/sleep 0.02; done\nprintf BSP > room.bsp");
    savedRoom();
    // The build goes on when the keys run out, and ends when the step does.
    std::ofstream(f.path("go")) << "";
    PageSeen seen;
    // F9 is the last key, so the run ends with 3 at the page's wait for one, after the build has
    // finished.
    EXPECT_EQ(runLoop(kF9, std::ref(seen)), 3);
    ASSERT_FALSE(seen.results.empty());
    // The last page seen is the one that counts.
    EXPECT_EQ(seen.results.back(), "Build OK");
    EXPECT_TRUE(f.has("room.bsp"));
}

TEST(BuildKeys, CtrlF9StartsTheGameOnlyAfterASuccess) {
    BuildFolder f;
    f.program("qbsp", kCompiles);
    // Uses the rename as well, so that the file is whole when it appears.
    f.program("quake", "echo \"$@\" > game.tmp; /bin/mv game.tmp game.ran");
    f.config("game = quake +map {name}\n");
    savedRoom();
    PageSeen seen;
    ASSERT_EQ(runLoop(kCtrlF9 + " " + ctrl('Q'), std::ref(seen)), 0);
    EXPECT_EQ(seen.results[0], "Build OK, game started");
    EXPECT_TRUE(eventually([&] { return f.has("game.ran"); }));
    EXPECT_EQ(f.read("game.ran"), "+map room\n");

    // The mark of the first game has to go, or its absence after the failed build would prove
    // nothing.
    std::filesystem::remove(f.path("game.ran"));
    f.program("qbsp", kFails);
    // Empties the lists so that index 0 is again the first page of the run that follows.
    seen = {};
    ASSERT_EQ(runLoop(kCtrlF9 + " " + ctrl('Q'), std::ref(seen)), 0);
    EXPECT_EQ(seen.results[0], "qbsp failed with exit status 3");
    // A game would start without being waited for, so it gets a tenth of a second to show itself
    // before its absence is believed.
    usleep(100000);
    EXPECT_FALSE(f.has("game.ran"));
}

TEST(BuildKeys, ABrokenConfigurationIsShownWithItsLineAndNothingRuns) {
    BuildFolder f;
    f.program("qbsp", kMarks);
    f.config("# mine\nqbsp = qbsp {map}\nvis: vis {bsp}\n");
    savedRoom();
    PageSeen seen;
    ASSERT_EQ(runLoop(kF9 + " " + ctrl('Q'), std::ref(seen)), 0);
    EXPECT_EQ(seen.results[0], "build.cfg:3: expected key = value");
    EXPECT_FALSE(f.has("qbsp.ran"));
    EXPECT_FALSE(f.has("room.map")) << "a build that does not start exports nothing";
}

// ---- The leak trail ----

int countColor(int color) {
    int n = 0;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) n += grFrame[y][x] == color;
    return n;
}

TEST(LeakTrail, ALeakLoadsTheTrailIntoBothViewsAndThePreviewWalksIt) {
    BuildFolder f;
    f.program("qbsp", kLeaks);
    f.program("vis", kMarks);
    savedRoom();
    PageSeen seen;
    std::vector<std::string> tops;
    int trailPixels = 0;
    // F9, the key after the page; then P, N twice, and the top line read each time.
    std::string keys = kF9 + " " + "pnn" + kEsc + ctrl('Q');
    ASSERT_EQ(runLoop(keys, [&] {
                  seen();
                  tops.push_back(screenText(0, 0, 80));
                  // The fourth wait is the wireframe after the page has closed; the pixels are
                  // counted there, before P replaces the picture.
                  if (tops.size() == 4) trailPixels = countColor(TRAIL_COLOR);
              }),
              0);
    EXPECT_EQ(seen.results[0], "Leak: qbsp wrote room.pts");
    EXPECT_EQ(seen.notes[0], "The trail is drawn; N in the preview (P) walks it");
    // A leak ends the build, so the step after the compiler does not run.
    EXPECT_FALSE(f.has("vis.ran"));
    ASSERT_EQ(leakTrail.count, 3);
    EXPECT_GT(trailPixels, 100) << "the wireframe shows the trail after the page";
    // Waits 0 to 2 are F9's two bytes and the page, 3 the wireframe, 4 the
    // preview's start, 5 and 6 after each N.
    ASSERT_EQ(tops.size(), 8u);
    EXPECT_EQ(tops[5].substr(0, 35), "X: 0  Y: 0  Z: 32  Yaw: 0  Pitch: 0") << "N: the first point, looking to the second";
    // The second point is (64, 0, 32) and the third (64, 512, 32), so the view looks along +Y,
    // which is yaw 90. At the first point the way led along +X, yaw 0.
    EXPECT_EQ(tops[6].substr(0, 37), "X: 64  Y: 0  Z: 32  Yaw: 90  Pitch: 0");
}

TEST(LeakTrail, TheWireframeDrawsItThroughEveryViewAndThePreviewHidesItBehindWalls) {
    smallLevel();
    InTempDir temp;
    // Through the origin, which every zoom keeps in sight.
    std::ofstream(temp.path("walk.pts")) << "-300 0 0\n-100 0 0\n300 0 0\n";
    ASSERT_EQ(loadTrail(temp.path("walk.pts").c_str()).status, PointFileStatus::Loaded);
    // Nine views, from far out to close up. The trail is a line, and part of it has to stay
    // visible at each turn and zoom.
    for (int yaw : {-150, 0, 90})
        for (double zoom : {1.0 / 64, 2.0, 16.0}) {
            editorState.zoom = zoom;
            transformView(yaw, -120);
            drawScreen();
            EXPECT_GT(countColor(TRAIL_COLOR), 0) << yaw << " " << zoom;
        }
    // Crosses the box at half its depth and height, entering at X 0 and leaving at X 64.
    std::ofstream(temp.path("through.pts")) << "-300 32 32\n300 32 32\n";
    ASSERT_EQ(loadTrail(temp.path("through.pts").c_str()).status, PointFileStatus::Loaded);
    static TextureSet textures;
    // Through the brush (0..64 on every axis), seen from outside it: the
    // part of the line inside and behind the brush is hidden.
    drawPreviewScreen({32, -400, 32, 90, 0}, textures);
    // The camera stands at Y -400 and looks along +Y, so the box's near side lies between it and
    // the middle of the line.
    int withBrush = countColor(TRAIL_COLOR);
    // Takes the brush out of the level and leaves the trail alone, so the second count is that of
    // the whole line in view.
    editorState.brushCount = 0;
    drawPreviewScreen({32, -400, 32, 90, 0}, textures);
    int withoutBrush = countColor(TRAIL_COLOR);
    EXPECT_GT(withBrush, 0);
    EXPECT_GT(withoutBrush, withBrush) << "the brush hides part of the trail";
    clearTrail();
    drawPreviewScreen({32, -400, 32, 90, 0}, textures);
    EXPECT_EQ(countColor(TRAIL_COLOR), 0);
}

TEST(LeakTrail, CtrlOLoadsAPointFileAndABadOneKeepsTheTrail) {
    InTempDir temp;
    smallLevel();
    std::ofstream(temp.path("hole.pts")) << "0 0 0\n100 100 100\n";
    std::ofstream(temp.path("bad.pts")) << "0 0 0\nno\n";
    // The name is typed without an ending and still finds hole.pts.
    ASSERT_EQ(runLoop(ctrl('O') + "hole\r" + ctrl('Q')), 0);
    EXPECT_EQ(leakTrail.count, 2);
    // The blank after each name answers the message about the file that could not be used. The two
    // points loaded before must survive both the broken and the missing one.
    ASSERT_EQ(runLoop(ctrl('O') + "bad\r" + " " + ctrl('O') + "none.lin\r" + " " + ctrl('Q')), 0);
    EXPECT_EQ(leakTrail.count, 2);
    ASSERT_EQ(runLoop("p" + std::string("c") + kEsc + ctrl('Q')), 0);
    EXPECT_EQ(leakTrail.count, 0) << "C in the preview takes the trail away";
}

// ---- K: the problems page ----

TEST(ProblemsPage, ListsTheCheckAndGoesToTheProblem) {
    smallLevel();
    useDistinctGlyphs();
    setBox(brushes[1], 500, 500, 0, 64, 64, 64);
    // An empty texture name makes the first problem one of a single face, number 3 of brush 1.
    setField(brushes[1].texture[3], 16, "");
    setBox(brushes[2], 1000, 0, 0, 64, 64, 0);  // no volume
    editorState.brushCount = 3;
    std::vector<std::string> heads, rows;
    ASSERT_EQ(runLoop("k" + kDown + "\r" + ctrl('Q'), [&] {
                  heads.push_back(screenText(0, 0, 80));
                  rows.push_back(screenText(0, 2 * GR_FONT_HEIGHT, 80));
              }),
              0);
    ASSERT_GE(heads.size(), 2u);
    // The page as first drawn, after the K and before the arrow key.
    EXPECT_EQ(heads[1], "Problems: 2");
    EXPECT_EQ(rows[1].substr(0, 2), "> ");
    EXPECT_EQ(editorState.mode, EditMode::Brush) << "the second problem is brush 2's, a whole brush";
    EXPECT_EQ(editorState.currentBrush, 2);
    transformView(viewAngles.yaw, viewAngles.pitch);
    // Adds the eight corners' view positions; their mean plus the pan is where the brush's middle
    // lies across the screen, and 320 is half its width. One pixel is allowed for rounding.
    long long x = 0;
    for (int k = 0; k < 8; k++) x += brushes[2].viewX[k];
    EXPECT_NEAR(editorState.panX + x / 8.0, 320, 1) << "the brush is in the middle";

    // The same page again with Enter on the first row, which leads to the face and its mode.
    ASSERT_EQ(runLoop("k\r" + ctrl('Q')), 0);
    EXPECT_EQ(editorState.mode, EditMode::Face);
    EXPECT_EQ(editorState.currentBrush, 1);
    EXPECT_EQ(editorState.currentFace, 3);
}

TEST(ProblemsPage, PageKeysScrollALongList) {
    startEditor();
    useDistinctGlyphs();
    // Boxes of height 0, so each of the 40 brushes is one problem and problem i belongs to brush
    // i.
    for (int i = 0; i < 40; i++) setBox(brushes[i], 100 * i, 0, 0, 64, 64, 0);  // none with a volume
    editorState.brushCount = 40;
    std::vector<std::string> heads, firstRows;
    ASSERT_EQ(runLoop("k" + ext(SCAN_PGDN) + ext(SCAN_PGDN) + kUp + "\r" + ctrl('Q'), [&] {
                  heads.push_back(screenText(0, 0, 80));
                  firstRows.push_back(screenText(0, 2 * GR_FONT_HEIGHT, 80));
              }),
              0);
    EXPECT_EQ(heads[1], "Problems: 40");
    EXPECT_EQ(firstRows[1].substr(0, 2), "> ");
    // Waits 1 to 6 are the bytes of PgDn, PgDn and Up; 7 the page before Enter.
    ASSERT_EQ(heads.size(), 9u);
    EXPECT_EQ(heads[7], "Problems: 40");
    EXPECT_EQ(firstRows[7].substr(0, 2), "  ") << firstRows[7];
    // Problems 0 to 39 with 39 on the last row and 10 on the first means 30 rows are shown. The
    // selection is on 38, so the first row has no marker.
    EXPECT_EQ(firstRows[7], "  brush 10: encloses no volume")
        << "the list scrolled to show the last problem on its last row, and Up moved only the selection";
    EXPECT_EQ(editorState.currentBrush, 38) << "two pages down stop at the last, Up one back";
    EXPECT_EQ(editorState.mode, EditMode::Brush);
}

TEST(ProblemsPage, NoProblemsSaysSo) {
    smallLevel();
    Snapshot before = levelSnapshot();
    // A copy to compare with, since a page that finds nothing must change neither the mode nor the
    // pan.
    EditorState state = editorState;
    bool said = false;
    // The message goes away with the blank, so it has to be caught during the run; once seen at
    // some wait, it stays noted.
    ASSERT_EQ(runLoop("k " + ctrl('Q'), [&] { said = said || promptLineShows("No problems found!    "); }), 0);
    EXPECT_TRUE(said);
    EXPECT_EQ(firstDifference(before, levelSnapshot()), "");
    EXPECT_EQ(editorState.mode, state.mode);
    EXPECT_EQ(editorState.panX, state.panX);
}

TEST(ProblemsPage, CompilerWarningsNamingAMapLineGoToTheirBrushOrEntity) {
    BuildFolder f;
    smallLevel();
    setBox(brushes[1], 200, 0, 0, 64, 64, 64);
    setBox(brushes[2], 400, 0, 0, 64, 64, 64);
    editorState.brushCount = 3;
    Entity& door = entities[0];
    door = Entity{};
    // Looks the class up by its name, so the test does not depend on its place in the table.
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        if (std::strcmp(kEntityClasses[i].classname, "func_door") == 0) door.classIndex = static_cast<uint16_t>(i);
    // Ties brush 1 to the door, which moves it out of the world's brushes in the export. The world
    // is left with brushes 0 and 2.
    door.brushIndex = 1;
    editorState.entityCount = 1;
    std::vector<char> map(mapSizeBound());
    map.resize(formatMap(map.data(), map.size()));
    // Lines of the export: the world's second brush is brush 2; the door's brush is brush 1.
    std::vector<std::string> lines;
    std::string text(map.begin(), map.end());
    // Cuts the export at its line ends, so that entry i is the map's line i + 1.
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
    // Gives the 1-based number of a line that begins with the text, counting matches from 0. The
    // counter goes down only on a match, because the comparison before it has to hold first; 0
    // means there is none.
    auto lineOf = [&](const std::string& start, int nth) {
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind(start, 0) == 0 && nth-- == 0) return static_cast<int>(i) + 1;
        return 0;
    };
    // The unindented braces are the world's own, then its first brush's, then its second's, which
    // is number 2. Three lines further on is the third face line, face 2.
    int secondWorldBrushFace2 = lineOf("{", 2) + 3;
    // The braces inside an entity are indented, so the first such line opens the door's brush.
    int doorBrushLine = lineOf("  {", 0);
    MapLineOwner o;
    ASSERT_TRUE(mapLineOwner(map.data(), map.size(), secondWorldBrushFace2, o));
    EXPECT_EQ(o.brush, 2);
    EXPECT_EQ(o.face, 2);
    // -1 stands for a brush of the world, which belongs to no entity; the door below is entity 0.
    EXPECT_EQ(o.entity, -1);
    ASSERT_TRUE(mapLineOwner(map.data(), map.size(), doorBrushLine, o));
    EXPECT_EQ(o.brush, 1);
    EXPECT_EQ(o.entity, 0);

    // Prints two warnings, the first naming a map line and the second none. The page counts one
    // problem, so a warning without a line is not listed.
    f.program("qbsp", "echo \"WARNING: room.map[line " + std::to_string(secondWorldBrushFace2) +
                          "]: brush bounds out of range\"\necho 'WARNING: no wad'\nprintf BSP > room.bsp");
    useDistinctGlyphs();
    setField(levelFileName, sizeof levelFileName, "room.brx");
    std::vector<std::string> heads;
    ASSERT_EQ(runLoop(kF9 + " k\r" + ctrl('Q'), [&] { heads.push_back(screenText(0, 0, 80)); }), 0);
    // Two bytes of F9, then the blank, K, Enter and Ctrl-Q; index 4 is the page that K opened.
    ASSERT_EQ(heads.size(), 6u);
    EXPECT_EQ(heads[4], "Problems: 1") << "waits 0 to 2: F9's bytes and its page; 3 the wireframe";
    EXPECT_EQ(editorState.mode, EditMode::Face);
    EXPECT_EQ(editorState.currentBrush, 2);
    EXPECT_EQ(editorState.currentFace, 2);
}

// ---- braxo-tool build ----

struct ToolRun {
    // -1 if the tool did not end by itself, which no expected status matches.
    int status;
    std::string out, err;
};

ToolRun tool(const BuildFolder& f, const std::string& args) {
    std::string cmd = "cd '" + f.temp.dir + "' && " + kTool + " " + args + " >tool.out 2>tool.err";
    int raw = std::system(cmd.c_str());
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, f.read("tool.out"), f.read("tool.err")};
    // The outputs have been read into the result by now, and removing them leaves the folder to
    // what the build made.
    std::filesystem::remove(f.path("tool.out"));
    std::filesystem::remove(f.path("tool.err"));
    return r;
}

TEST(ToolBuild, ExitStatusTellsHowTheBuildEnded) {
    struct Case {
        const char* qbsp;  // null: none on PATH
        const char* config;
        const char* args;
        // 0 for a finished build, 1 for a step that failed or was killed, 2 for wrong arguments, 3
        // for a level that cannot be opened, 4 for a leak and 5 for a build that could not start.
        int status;
        const char* says;  // on stdout for a build that ran, else on stderr
    };
    const Case cases[] = {
        {kCompiles, "", "room.brx", 0, "== Build OK"},
        {kCompiles, "", "room.brx --play", 0, "no game configured"},
        {kFails, "", "room.brx", 1, "qbsp failed with exit status 3"},
        {kKilled, "", "room.brx", 1, "killed by signal 9"},
        {kLeaks, "", "./room.brx", 4, "Leak: qbsp wrote room.pts"},
        {nullptr, "", "room.brx", 5, "No map compiler"},
        {kCompiles, "vis = missing {bsp}\n", "room.brx", 5, "vis: program not found"},
        {kCompiles, "timeout = x\n", "room.brx", 5, "build.cfg:1:"},
        {kCompiles, "", "room.brx --config other.cfg", 5, "other.cfg"},
        {kCompiles, "", "nosuch.brx", 3, "nosuch.brx"},
        {kCompiles, "", "", 2, "usage"},
        {kCompiles, "", "room.brx --fast", 2, "--fast"},
    };
    for (const Case& c : cases) {
        BuildFolder f;
        smallLevel();
        // The tool is another process and sees nothing of the level in memory, so it has to be on
        // disk first.
        ASSERT_TRUE(saveProjectFile(f.path("room.brx").c_str()));
        if (c.qbsp) f.program("qbsp", c.qbsp);
        f.config(c.config);
        ToolRun r = tool(f, std::string("build ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << " " << c.config << "\n" << r.out << r.err;
        // Lines starting with "== " come from a build that got under way, and then the result is
        // on stdout; otherwise the reason is looked for on stderr.
        const std::string& where = r.out.find("== ") != std::string::npos ? r.out : r.err;
        EXPECT_NE(where.find(c.says), std::string::npos) << c.args << "\n" << r.out << r.err;
        if (r.out.find("== ") != std::string::npos) {
            EXPECT_EQ(f.read("room-build.log"), r.out) << "the log holds the whole output";
        }
    }
}

TEST(ToolBuild, AnInterruptEndsTheStepsToo) {
    BuildFolder f;
    f.program("qbsp", kHangs);
    smallLevel();
    ASSERT_TRUE(saveProjectFile(f.path("room.brx").c_str()));
    pid_t tool = fork();
    ASSERT_GE(tool, 0);
    // The child leaves through _exit on failure, so it cannot go on running the tests as a second
    // copy. The three codes tell which call failed.
    if (tool == 0) {
        if (chdir(f.temp.dir.c_str()) != 0) _exit(99);
        if (!freopen("/dev/null", "w", stdout)) _exit(97);
        execl(kTool.c_str(), "braxo-tool", "build", "room.brx", static_cast<char*>(nullptr));
        _exit(98);
    }
    // The interrupt must find a step at work, so it waits until the script has noted its own
    // child.
    ASSERT_TRUE(eventually([&] { return f.has("child.pid") && !f.read("child.pid").empty(); }));
    // Sent to the tool's process alone, not to a group, so the end of the script and its sleep has
    // to be the tool's doing.
    kill(tool, SIGINT);
    int status = 0;
    // Waiting for the tool's end also makes sure that the log read below is finished.
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    ASSERT_TRUE(WIFEXITED(status));
    // The shell's convention for an end by signal, 128 + 2 = 130, though here the tool exits by
    // itself with that number.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    pid_t child = std::atoi(f.read("child.pid").c_str());
    EXPECT_TRUE(eventually([&] { return processGone(child); }));
    EXPECT_NE(f.read("room-build.log").find("Build cancelled"), std::string::npos);
}

TEST(ToolBuild, WritesTheMapTheEditorWould) {
    BuildFolder f;
    f.program("qbsp", kWritesWords);
    smallLevel();
    // Blanks in the folder and in the file name, to see both survive the tool, the compiler's
    // command line and the log's name.
    std::filesystem::create_directories(f.path("levels dir"));
    ASSERT_TRUE(saveProjectFile(f.path("levels dir/my level.brx").c_str()));
    std::vector<char> map(mapSizeBound());
    // The expected text comes from the level still in this process, formatted by the function the
    // editor tests compare with.
    map.resize(formatMap(map.data(), map.size()));
    ToolRun r = tool(f, "build 'levels dir/my level.brx'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(f.read("levels dir/my level.map"), std::string(map.begin(), map.end()));
    // One bracketed line: the path reached the compiler as a single word.
    EXPECT_EQ(f.read("levels dir/words.txt"), "[" + f.path("levels dir/my level.map") + "]\n");
    EXPECT_TRUE(f.has("levels dir/my level-build.log"));
}

TEST(ToolBuild, RenderAndPreviewDrawAPointFilesTrail) {
    BuildFolder f;
    smallLevel();
    ASSERT_TRUE(saveProjectFile(f.path("room.brx").c_str()));
    std::ofstream(f.path("room.pts")) << "-200 32 32\n300 32 32\n";
    std::ofstream(f.path("bad.pts")) << "1 2\n";
    for (const char* command : {"render room.brx out.png", "preview room.brx out.png --at 32,-300,32 --yaw 90"}) {
        ASSERT_EQ(tool(f, std::string(command)).status, 0) << command;
        // Kept in memory, because the next run writes the same out.png.
        std::string plain = f.read("out.png");
        ASSERT_EQ(tool(f, std::string(command) + " --points room.pts").status, 0) << command;
        EXPECT_NE(f.read("out.png"), plain) << command;
        ToolRun bad = tool(f, std::string(command) + " --points bad.pts");
        // A point file that cannot be read as points gives 4 and its line; one that is missing
        // gives 3.
        EXPECT_EQ(bad.status, 4) << command;
        EXPECT_NE(bad.err.find("bad.pts:1"), std::string::npos) << bad.err;
        EXPECT_EQ(tool(f, std::string(command) + " --points none.pts").status, 3) << command;
    }
}

// ---- With the real compiler ----

// A closed room of six walls 16 thick around 256 x 256 x 128 inside, a
// player start in it; `hole` leaves the +X wall out.
void room(bool hole) {
    startEditor();
    int n = 0;
    // The floor and ceiling reach 16 past the inside on each side, from -16 to 272, and so cover
    // the walls' ends.
    setBox(brushes[n++], -16, -16, -16, 288, 288, 16);   // floor
    setBox(brushes[n++], -16, -16, 128, 288, 288, 16);   // ceiling
    setBox(brushes[n++], -16, -16, 0, 16, 288, 128);     // -X
    // The X walls run the full 288 along Y and take the corners; the Y walls are 256 long and fit
    // between them. Leaving this one out opens the whole +X side.
    if (!hole) setBox(brushes[n++], 256, -16, 0, 16, 288, 128);  // +X
    setBox(brushes[n++], 0, -16, 0, 256, 16, 128);       // -Y
    setBox(brushes[n++], 0, 256, 0, 256, 16, 128);       // +Y
    // Six brushes when closed and five with the hole; the counter keeps the slots without a gap.
    editorState.brushCount = n;
    Entity& start = entities[0];
    start = Entity{};
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        if (std::strcmp(kEntityClasses[i].classname, "info_player_start") == 0) start.classIndex = static_cast<uint16_t>(i);
    // In the middle of the room and 40 above the floor. The compiler finds a leak by reaching the
    // outside from an entity, so it has to be inside.
    start.originX = 128;
    start.originY = 128;
    start.originZ = 40;
    editorState.entityCount = 1;
}

bool haveCompiler() {
    // Missing or not executable, and then there is no need to start it.
    if (access(kQbsp.c_str(), X_OK) != 0) return false;
    // Without its libraries the loader refuses it with status 127.
    int raw = std::system(("'" + kQbsp + "' >/dev/null 2>&1 </dev/null").c_str());
    // Run without arguments, the compiler may well complain, so any status but 127 shows that it
    // can be started.
    return raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) != 127;
}

// The room, named `name`, for a build by the real compiler alone.
void roomForTheCompiler(const BuildFolder& f, bool hole, const char* name) {
    // The path is quoted because it may hold blanks. The two steps set to nothing are skipped, so
    // the result is the compiler's alone.
    f.config("qbsp = \"" + kQbsp + "\" {map}\nvis =\nlight =\n");
    // Starts the editor afresh, so the file name and the glyphs are set after it.
    room(hole);
    setField(levelFileName, sizeof levelFileName, name);
    useDistinctGlyphs();
}

TEST(RealCompiler, BuildsASealedRoom) {
    if (!haveCompiler()) GTEST_SKIP() << "no map compiler among the shared fixtures";
    BuildFolder f;
    roomForTheCompiler(f, false, "sealed.brx");
    PageSeen seen;
    ASSERT_EQ(runLoop(kF9 + " " + ctrl('Q'), std::ref(seen)), 0);
    EXPECT_EQ(seen.results[0], "Build OK") << f.read("sealed-build.log");
    EXPECT_TRUE(f.has("sealed.bsp"));
    // A closed room gives neither a point file nor a trail.
    EXPECT_FALSE(f.has("sealed.pts"));
    EXPECT_EQ(leakTrail.count, 0);
}

// A wedge (its low-Y top edge's corners on those of the high-Y one) and a
// pyramid (its top corners on one point) in the sealed room: the compiler
// takes both with their five faces, and drops no brush.
TEST(RealCompiler, BuildsWedgesAndPyramidsAsTheSolidsTheyShow) {
    if (!haveCompiler()) GTEST_SKIP() << "no map compiler among the shared fixtures";
    BuildFolder f;
    roomForTheCompiler(f, false, "shapes.brx");
    // Takes the slot after the room's six and raises the count in one step.
    Brush& wedge = brushes[editorState.brushCount++];
    setBox(wedge, 32, 32, 0, 64, 64, 64);
    // Moves the top corners at Y 32 to Y 96, onto those of the other edge. The top then has no
    // area, and five faces are left.
    for (int k : {4, 5}) wedge.y[k] = 96;
    Brush& pyramid = brushes[editorState.brushCount++];
    setBox(pyramid, 160, 160, 0, 64, 64, 64);
    // Puts the four top corners on one point above the middle of the base, which runs from 160 to
    // 224. The top vanishes and four triangles and the base remain.
    for (int k = 4; k < 8; k++) pyramid.x[k] = 192, pyramid.y[k] = 192, pyramid.z[k] = 96;
    PageSeen seen;
    ASSERT_EQ(runLoop(kF9 + " " + ctrl('Q'), std::ref(seen)), 0);
    const std::string log = f.read("shapes-build.log");
    EXPECT_EQ(seen.results[0], "Build OK") << log;
    EXPECT_TRUE(f.has("shapes.bsp"));
    EXPECT_EQ(log.find("invalid"), std::string::npos) << log;
    // The room's six boxes and the two, with the sides that have area.
    EXPECT_NE(log.find("8 brushes total"), std::string::npos) << log;
    // Six boxes with 6 sides each are 36, and the wedge and the pyramid add 5 each: 46.
    EXPECT_NE(log.find("8 brushes with 46 sides"), std::string::npos) << log;
}

TEST(RealCompiler, ARoomWithAHoleLeaksAndThePreviewWalksTheTrail) {
    if (!haveCompiler()) GTEST_SKIP() << "no map compiler among the shared fixtures";
    BuildFolder f;
    roomForTheCompiler(f, true, "leaky.brx");
    PageSeen seen;
    std::vector<std::string> tops;
    // After the page, P opens the preview and N goes to the trail's first point; Escape returns to
    // the editor, and K lists the problems.
    ASSERT_EQ(runLoop(kF9 + " pn" + kEsc + "k" + kEsc + ctrl('Q'), [&] {
                  seen();
                  tops.push_back(screenText(0, 0, 80));
              }),
              0);
    EXPECT_EQ(seen.results[0], "Leak: qbsp wrote leaky.pts") << f.read("leaky-build.log");
    ASSERT_GE(leakTrail.count, 2);
    // The trail leads from inside the room out through the open +X side.
    float maxX = -1e9f;
    for (int i = 0; i < leakTrail.count; i++) maxX = std::max(maxX, leakTrail.point[i].x);
    // The missing wall would have begun at X 256, so a point beyond that lies outside the room.
    EXPECT_GT(maxX, 256);
    char expected[96];
    // The preview's top line shows whole numbers, so the compiler's fractions are rounded before
    // the comparison.
    std::snprintf(expected, sizeof expected, "X: %ld  Y: %ld  Z: %ld", std::lround(leakTrail.point[0].x),
                  std::lround(leakTrail.point[0].y), std::lround(leakTrail.point[0].z));
    ASSERT_EQ(tops.size(), 9u);
    // Found at position 0 means that the line begins with these coordinates; the angles after them
    // are left open.
    EXPECT_EQ(tops[5].rfind(expected, 0), 0u) << tops[5] << " | " << expected;
    EXPECT_EQ(tops[7], "Problems: 1") << "K lists the leak";
}

}  // namespace
