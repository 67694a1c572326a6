// The build: the level's map file run through the configured compiler
// steps (qbsp, vis, light) in order in the level's folder, each a program
// started without a shell; stopped at the first that fails or leaks;
// then the .bsp copied where build.cfg says and, for build and play, the
// game started. A pure core driven by polls, so the editor's page and
// braxo-tool both run it and tests drive it with stand-in programs.
#pragma once
#include <cstddef>

#include "files/build_config.h"
#include "platform/command_words.h"
#include "platform/process.h"

constexpr int BUILD_PATH_MAX = 4096;

// The level's files, all absolute, in its folder.
struct BuildLevel {
    char folder[BUILD_PATH_MAX];
    char name[256];  // NAME: the level's name without extension
    char map[BUILD_PATH_MAX], bsp[BUILD_PATH_MAX], pts[BUILD_PATH_MAX], lin[BUILD_PATH_MAX],
        log[BUILD_PATH_MAX];
};

// Fills the paths for NAME in `folder` (made absolute); false when they do
// not fit or the name is empty.
bool setBuildLevel(BuildLevel& level, const char* folder, const char* name);
// The same for a level given as one path without its extension: the
// folder is what comes before its last slash ("." when it has none, "/"
// for a name right under the root), the name what follows.
bool setBuildLevelPath(BuildLevel& level, const char* path);

enum class BuildOutcome {
    Running,
    Built,          // every step succeeded
    Failed,         // a step exited with a status other than 0
    Killed,         // a step was ended by a signal
    TimedOut,       // a step ran past the time limit
    CannotStart,    // a step's program could not be started
    Leak,           // a step wrote a point file
    Cancelled,      // Escape, or a quit request
    CopyFailed,     // the .bsp could not be copied to copy_to
    BadConfig,      // a broken line in build.cfg
    NotFound,       // a configured program is not there
    NoCompiler,     // no step to run
    CannotExport,   // the map file could not be written
    CannotWriteLog, // NAME-build.log could not be written
};

// What the build does when it ends: a game start is asked only for build and play.
enum class GameStart { NotAsked, NotConfigured, Started, NotFound, CannotStart };

// The last lines of output, for the page.
constexpr int BUILD_SHOWN_LINES = 26;
constexpr int BUILD_LINE_WIDTH = 80;

struct FileStamp {
    bool exists;
    long long device, inode, size, seconds, nanoseconds;
};

struct BuildRun {
    BuildLevel level;
    BuildConfig config;
    char configPath[BUILD_PATH_MAX];  // empty: no file, the defaults
    bool play;
    bool runs[BUILD_STEP_COUNT];
    char program[BUILD_STEP_COUNT][BUILD_PATH_MAX];
    CommandWords words[BUILD_STEP_COUNT];
    bool hasGame;
    char gameProgram[BUILD_PATH_MAX];
    CommandWords gameWords;

    int step;  // the step running; BUILD_STEP_COUNT once none is
    ChildProcess child;
    long long stepStartMs;
    FileStamp ptsBefore, linBefore;
    void* log;  // the FILE of NAME-build.log
    bool logFailed;

    BuildOutcome outcome;
    int failedStep;     // the step the outcome names, or -1
    int exitStatus;     // Failed: the status; Killed: the signal
    GameStart game;
    char message[160];  // one line saying how it ended, or why it did not start

    char lines[BUILD_SHOWN_LINES][BUILD_LINE_WIDTH + 1];
    int lineCount;  // lines kept, the last one being written
    int lineLength;
    bool carriageReturn;  // the last byte was one; a line feed may follow
    long long outputBytes;
    // Called with every byte of output as it comes (braxo-tool's stdout).
    void (*echo)(const char* data, size_t size);
};

// Where build.cfg is looked for: the level's folder, else
// $XDG_CONFIG_HOME/braxo/build.cfg (an absolute XDG_CONFIG_HOME), else
// ~/.config/braxo/build.cfg. Empty when there is none.
void findBuildConfig(const char* folder, char* out, size_t size);

// Reads the configuration (`configPath`, or the one findBuildConfig gives
// when null) and works out every step's program and words. Returns
// Running when the build can start, else the outcome with its message.
BuildOutcome prepareBuild(BuildRun& run, const BuildLevel& level, const char* configPath, bool play);
// Opens the log and starts the first step, after the map file is written.
BuildOutcome startBuild(BuildRun& run);
// One round: output that comes within waitMs, a step's end, the next
// step's start, the time limit. Returns the outcome, Running while it goes on.
BuildOutcome pollBuild(BuildRun& run, int waitMs);
// Ends every process of the build; the outcome becomes Cancelled.
void cancelBuild(BuildRun& run);

// The step running as its name, or null.
const char* buildStepName(const BuildRun& run);
// How long the step running has run, in milliseconds.
long long buildStepElapsedMs(const BuildRun& run);
