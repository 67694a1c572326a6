/*
 * Runs a level's map compilers as child processes, one after another, without blocking the caller.
 * prepareBuild settles the configuration and finds the programs, startBuild opens the log and
 * starts the first step, and repeated pollBuild calls collect output, enforce the time limit and
 * move on to the next step. All state lives in the caller's BuildRun, whose outcome stays Running
 * until ended() records a result. Once the log is open, endings go through finish(), which writes
 * the result line and closes the log. Output takes one path, takeOutput, which feeds the log, the
 * optional echo and the lines kept for display.
 */
#include "edit/build_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/durable_save.h"
#include "platform/whole_file.h"

namespace {

constexpr size_t CONFIG_FILE_MAX = 64 * 1024;
constexpr size_t BSP_FILE_MAX = size_t{1} << 30;
// Output read in one round at most, so a chatty step cannot hold off Escape.
constexpr int ROUND_READS = 16;

// For snprintf results: the return value is the length the full text needs without its terminator,
// so n equal to size already means the text was cut. A negative n, an error or "no path built",
// does not fit either.
bool fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
// does not.
bool isPlainFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A file that cannot be examined gets the empty stamp, the same as one that does not exist.
FileStamp stampOf(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return {};
    return {true, static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

// Two missing files are equal, and a missing one differs from a present one. The inode tells a
// replaced file from the old one, and the nanoseconds tell apart two writes within one second.
bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && (!a.exists || (a.device == b.device && a.inode == b.inode && a.size == b.size &&
                                                  a.seconds == b.seconds && a.nanoseconds == b.nanoseconds));
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Sets outcome and message together and returns the outcome, so a caller can return it directly.
// It touches neither the log nor the child: code that runs after the log is open must still call
// finish(). The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 3, 4))) BuildOutcome ended(BuildRun& run, BuildOutcome outcome, const char* format, ...) {
    run.outcome = outcome;
    va_list args;
    va_start(args, format);
    std::vsnprintf(run.message, sizeof run.message, format, args);
    va_end(args);
    return outcome;
}

// ---- Output: the log, the echo and the page's lines ----

void newLine(BuildRun& run) {
    // With the page full, the oldest line is dropped and the rest move up one, so the line being
    // written stays at lineCount - 1.
    if (run.lineCount == BUILD_SHOWN_LINES) {
        std::memmove(run.lines[0], run.lines[1], sizeof run.lines[0] * (BUILD_SHOWN_LINES - 1));
        run.lineCount--;
    }
    run.lines[run.lineCount++][0] = '\0';
    run.lineLength = 0;
}

// A carriage return starts the line again (progress counters), unless a
// line feed follows it.
void showByte(BuildRun& run, unsigned char c) {
    if (c == '\n') {
        run.carriageReturn = false;
        newLine(run);
        return;
    }
    // The return is only remembered here, because its effect depends on the next byte. "ab\r\n"
    // keeps "ab" and opens a new line, while "10%\r20%" ends up showing "20%".
    if (c == '\r') {
        run.carriageReturn = true;
        return;
    }
    if (run.carriageReturn) run.lineLength = 0;
    run.carriageReturn = false;
    if (c == '\t') c = ' ';
    if (c < ' ' || c > '~') c = '?';
    // A long line goes on on the next, so progress printed without line
    // ends still shows as it comes.
    if (run.lineLength == BUILD_LINE_WIDTH) newLine(run);
    // Relies on lineCount being at least 1, which the newLine call in prepareBuild ensures. The
    // terminator is rewritten after each byte, so the lines can be drawn at any moment between
    // polls.
    char* line = run.lines[run.lineCount - 1];
    line[run.lineLength++] = static_cast<char>(c);
    line[run.lineLength] = '\0';
}

void takeOutput(BuildRun& run, const char* data, size_t size) {
    FILE* log = static_cast<FILE*>(run.log);
    // A failed write does not stop the build; the flag makes finish() add a note to the result
    // message.
    if (log && std::fwrite(data, 1, size, log) != size) run.logFailed = true;
    if (run.echo) run.echo(data, size);
    for (size_t i = 0; i < size; i++) showByte(run, static_cast<unsigned char>(data[i]));
    // The "==" lines written by the build itself count too, since they come through here as well.
    run.outputBytes += static_cast<long long>(size);
}

void takeText(BuildRun& run, const char* text) { takeOutput(run, text, std::strlen(text)); }

// "== qbsp: word word ..." before a step's own output.
void announce(BuildRun& run, const char* what, const CommandWords& words) {
    takeText(run, "== ");
    takeText(run, what);
    takeText(run, ":");
    for (int i = 0; i < words.count; i++) {
        takeText(run, " ");
        // Quotes make empty words and words with blanks visible in the log. They are for display:
        // the process is started from the word array, not from this text.
        bool quote = words.word[i][0] == '\0' || std::strpbrk(words.word[i], " \t") != nullptr;
        if (quote) takeText(run, "\"");
        takeText(run, words.word[i]);
        if (quote) takeText(run, "\"");
    }
    takeText(run, "\n");
}

// Reads with a wait of 0 until a read brings nothing, so it takes what is there now and does not
// wait for more.
void drain(BuildRun& run) {
    char buffer[4096];
    int n;
    while ((n = readProcessOutput(run.child, buffer, sizeof buffer, 0)) > 0) takeOutput(run, buffer, static_cast<size_t>(n));
}

// ---- Configuration ----

bool splitStep(BuildRun& run, const char* line, CommandWords& words, char* program, const char* what,
               BuildOutcome& outcome) {
    // The placeholders point into run.level, so the level must be set before a line is split. The
    // 3 in the call below is the number of entries here.
    const Placeholder placeholders[] = {{"{map}", run.level.map}, {"{bsp}", run.level.bsp}, {"{name}", run.level.name}};
    SplitStatus split = splitCommandLine(line, placeholders, 3, words);
    if (split != SplitStatus::Ok) {
        outcome = ended(run, BuildOutcome::BadConfig, "%s: %s", what, splitStatusText(split));
        return false;
    }
    // The first word names the program. Its resolved path goes to `program`, while the words keep
    // the name as configured.
    if (!findProgram(words.word[0], run.level.folder, program, BUILD_PATH_MAX)) {
        outcome = ended(run, BuildOutcome::NotFound, "%s: program not found: %.100s", what, words.word[0]);
        return false;
    }
    return true;
}

// Running as a return value means "no objection, go on". Defaults are filled in first and the file
// is parsed over them, so having no configuration file is a valid case.
BuildOutcome readConfig(BuildRun& run, const char* configPath) {
    defaultBuildConfig(run.config);
    if (configPath) std::snprintf(run.configPath, sizeof run.configPath, "%s", configPath);
    else findBuildConfig(run.level.folder, run.configPath, sizeof run.configPath);
    if (run.configPath[0] == '\0') return BuildOutcome::Running;
    std::vector<uint8_t> text;
    ReadStatus r = readWholeFile(run.configPath, text, CONFIG_FILE_MAX);
    if (r == ReadStatus::CannotOpen)
        return ended(run, BuildOutcome::BadConfig, "Cannot read %.120s: %s", baseName(run.configPath), std::strerror(errno));
    if (r == ReadStatus::TooLarge)
        return ended(run, BuildOutcome::BadConfig, "%.120s is too large", baseName(run.configPath));
    ConfigError e = parseBuildConfig(reinterpret_cast<const char*>(text.data()), text.size(), run.config);
    if (e.line == 0) return BuildOutcome::Running;
    return ended(run, BuildOutcome::BadConfig, "%.60s:%d: %s", baseName(run.configPath), e.line, e.text);
}

// Works out the programs of all steps before one is started, so a wrong command line or missing
// program in a late step is reported at once and not after the earlier compilers have run.
BuildOutcome resolveSteps(BuildRun& run) {
    BuildOutcome outcome = BuildOutcome::Running;
    int running = 0;
    for (int i = 0; i < BUILD_STEP_COUNT; i++) {
        const BuildSetting& s = run.config.step[i];
        run.runs[i] = false;
        // A step named with an empty value is switched off by the user, which differs from a step
        // the file does not mention.
        if (s.named && s.value[0] == '\0') continue;
        if (s.named) {
            if (!splitStep(run, s.value, run.words[i], run.program[i], kBuildStepNames[i], outcome)) return outcome;
        } else {
            // A step the file does not name runs when its program is on PATH.
            char found[BUILD_PATH_MAX];
            if (!findProgram(kBuildStepNames[i], run.level.folder, found, sizeof found)) {
                // Of the steps left unnamed, qbsp is the one that must be found; the others are
                // skipped when their program is missing.
                if (i == STEP_QBSP)
                    return ended(run, BuildOutcome::NoCompiler, "No map compiler: qbsp is not on PATH%s%.60s",
                                 run.configPath[0] ? " and not in " : "", baseName(run.configPath));
                continue;
            }
            if (!splitStep(run, kBuildStepDefaults[i], run.words[i], run.program[i], kBuildStepNames[i], outcome))
                return outcome;
        }
        run.runs[i] = true;
        running++;
    }
    // Reached when, for example, qbsp is switched off with an empty value and no other step is
    // enabled or found. startBuild depends on this check to have a first step.
    if (running == 0) return ended(run, BuildOutcome::NoCompiler, "No build step to run");
    return BuildOutcome::Running;
}

// A build without a configured game still runs, and NotConfigured is mentioned in the final
// message. A game that is configured but cannot be found stops the build here, before any step.
BuildOutcome resolveGame(BuildRun& run) {
    run.hasGame = false;
    run.game = run.play ? GameStart::NotConfigured : GameStart::NotAsked;
    const BuildSetting& g = run.config.game;
    if (!run.play || !g.named || g.value[0] == '\0') return BuildOutcome::Running;
    BuildOutcome outcome = BuildOutcome::Running;
    if (!splitStep(run, g.value, run.gameWords, run.gameProgram, "game", outcome)) return outcome;
    run.hasGame = true;
    return BuildOutcome::Running;
}

// ---- Steps ----

int nextStep(const BuildRun& run, int after) {
    // Pass -1 for the first step. BUILD_STEP_COUNT as the result means that none is left.
    for (int i = after + 1; i < BUILD_STEP_COUNT; i++)
        if (run.runs[i]) return i;
    return BUILD_STEP_COUNT;
}

void closeLog(BuildRun& run) {
    FILE* log = static_cast<FILE*>(run.log);
    if (!log) return;
    // stdio buffers its writes, so a full disk may show up only at the flush or the close; both
    // results count towards logFailed.
    if (std::fflush(log) != 0) run.logFailed = true;
    if (std::fclose(log) != 0) run.logFailed = true;
    run.log = nullptr;
}

// The outcome's line into the log, and the log closed.
BuildOutcome finish(BuildRun& run) {
    // With step at BUILD_STEP_COUNT, buildStepName returns null and the page stops showing a step.
    run.step = BUILD_STEP_COUNT;
    takeText(run, "== ");
    takeText(run, run.message);
    takeText(run, "\n");
    closeLog(run);
    // Checked after closeLog because closing can be what reveals the failure. The note therefore
    // reaches the message on screen but not the log.
    if (run.logFailed) {
        size_t n = std::strlen(run.message);
        std::snprintf(run.message + n, sizeof run.message - n, " (the build log is incomplete)");
    }
    return run.outcome;
}

BuildOutcome startStep(BuildRun& run, int step) {
    run.step = step;
    // Set before the step has failed, so each later ending already names the right step;
    // allStepsDone puts it back to -1.
    run.failedStep = step;
    announce(run, kBuildStepNames[step], run.words[step]);
    // The clock starts anew for each step, so the time limit applies per step and not to the whole
    // build.
    run.stepStartMs = monotonicMs();
    int error = 0;
    StartStatus s = startProcess(run.child, run.program[step], run.words[step].word, run.level.folder, error);
    if (s == StartStatus::Started) return BuildOutcome::Running;
    ended(run, s == StartStatus::NotFound ? BuildOutcome::NotFound : BuildOutcome::CannotStart,
          "%s: cannot start: %s", kBuildStepNames[step], std::strerror(error));
    return finish(run);
}

bool copyBsp(BuildRun& run) {
    const char* folder = run.config.copyTo.value;
    char target[BUILD_PATH_MAX];
    // A relative folder is taken from the level's folder, not from the current directory: level
    // folder "/w", copy folder "out" and name "room" give "/w/out/room.bsp".
    int n = folder[0] == '/' ? std::snprintf(target, sizeof target, "%s/%s.bsp", folder, run.level.name)
                             : std::snprintf(target, sizeof target, "%s/%s/%s.bsp", run.level.folder, folder,
                                             run.level.name);
    if (!fits(n, sizeof target)) return false;
    std::vector<uint8_t> bytes;
    if (readWholeFile(run.level.bsp, bytes, BSP_FILE_MAX) != ReadStatus::Ok) return false;
    struct stat st;
    char dir[BUILD_PATH_MAX];
    // Both formats above put a slash into target, so strrchr finds one. The folder must already
    // exist; it is not created here.
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(std::strrchr(target, '/') - target), target);
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return saveReplacing(target, bytes.data(), bytes.size());
}

// A game that does not start leaves the build a success: the failure goes into run.game and the
// log, and the outcome is still Built.
void startGame(BuildRun& run) {
    if (!run.hasGame) return;
    announce(run, "game", run.gameWords);
    int error = 0;
    StartStatus s = startDetached(run.gameProgram, run.gameWords.word, run.level.folder, error);
    run.game = s == StartStatus::Started ? GameStart::Started
               : s == StartStatus::NotFound ? GameStart::NotFound
                                             : GameStart::CannotStart;
    if (s != StartStatus::Started) {
        takeText(run, "== game: cannot start: ");
        takeText(run, std::strerror(error));
        takeText(run, "\n");
    }
}

BuildOutcome allStepsDone(BuildRun& run) {
    run.failedStep = -1;
    // The copy comes before the game, so the game starts with the new file in place; a failed copy
    // ends the build without starting it.
    if (run.config.copyTo.named && run.config.copyTo.value[0] != '\0' && !copyBsp(run)) {
        ended(run, BuildOutcome::CopyFailed, "Cannot copy %.40s.bsp to %.90s", run.level.name, run.config.copyTo.value);
        return finish(run);
    }
    if (run.play) startGame(run);
    const char* game = "";
    switch (run.game) {
    case GameStart::NotAsked: break;
    case GameStart::NotConfigured: game = ", no game configured"; break;
    case GameStart::Started: game = ", game started"; break;
    case GameStart::NotFound:
    case GameStart::CannotStart: game = ", the game could not be started"; break;
    }
    ended(run, BuildOutcome::Built, "Build OK%s", game);
    return finish(run);
}

// The running step ended at once, its group with it, and what it wrote
// before that taken.
void stopStep(BuildRun& run) {
    // The order matters: the group is ended first so that it writes no more, then the remaining
    // output is read, and the child is closed last because drain still reads from it.
    endProcessGroup(run.child);
    drain(run);
    closeProcess(run.child);
}

// Compares with the stamps startBuild took, so a point file left unchanged from an earlier build
// does not count as a leak.
bool leaked(const BuildRun& run) {
    return !sameStamp(stampOf(run.level.pts), run.ptsBefore) || !sameStamp(stampOf(run.level.lin), run.linBefore);
}

// A step has ended: what it left says how the build goes on.
BuildOutcome stepEnded(BuildRun& run) {
    // Output still waiting must be read before the child is closed, or the step's last lines,
    // often the error itself, would be lost.
    drain(run);
    closeProcess(run.child);
    const char* name = kBuildStepNames[run.step];
    int status = run.child.status;
    // Asked before the exit status, so a leak ends the build as Leak even when the compiler exits
    // with 0.
    if (leaked(run)) {
        const char* file = stampOf(run.level.pts).exists ? ".pts" : ".lin";
        char written[300];
        std::snprintf(written, sizeof written, "%s%s", run.level.name, file);
        ended(run, BuildOutcome::Leak, "Leak: %s wrote %.100s", name, written);
    } else if (WIFSIGNALED(status)) {
        // exitStatus holds the signal number in this branch and the exit code in the next; the
        // outcome tells which. WEXITSTATUS has a meaning only for a process that exited normally,
        // hence this order.
        run.exitStatus = WTERMSIG(status);
        ended(run, BuildOutcome::Killed, "%s was killed by signal %d", name, run.exitStatus);
    } else if (WEXITSTATUS(status) != 0) {
        run.exitStatus = WEXITSTATUS(status);
        ended(run, BuildOutcome::Failed, "%s failed with exit status %d", name, run.exitStatus);
    } else {
        int next = nextStep(run, run.step);
        if (next == BUILD_STEP_COUNT) return allStepsDone(run);
        return startStep(run, next);
    }
    return finish(run);
}

}  // namespace

// Makes the folder absolute and derives the file paths from it. With current directory "/w",
// folder "maps" and name "room", the map is "/w/maps/room.map" and the log
// "/w/maps/room-build.log". On false, level may be partly filled and must not be used.
bool setBuildLevel(BuildLevel& level, const char* folder, const char* name) {
    char cwd[BUILD_PATH_MAX];
    if (name[0] == '\0') return false;
    int n;
    if (folder[0] == '/') {
        n = std::snprintf(level.folder, sizeof level.folder, "%s", folder);
    } else {
        if (!getcwd(cwd, sizeof cwd)) return false;
        n = folder[0] == '\0' || std::strcmp(folder, ".") == 0
                ? std::snprintf(level.folder, sizeof level.folder, "%s", cwd)
                : std::snprintf(level.folder, sizeof level.folder, "%s/%s", cwd, folder);
    }
    if (!fits(n, sizeof level.folder) || !fits(std::snprintf(level.name, sizeof level.name, "%s", name), sizeof level.name))
        return false;
    struct Path {
        char* out;
        const char* suffix;
    };
    const Path paths[] = {{level.map, ".map"}, {level.bsp, ".bsp"}, {level.pts, ".pts"}, {level.lin, ".lin"},
                          {level.log, "-build.log"}};
    for (const Path& p : paths)
        if (!fits(std::snprintf(p.out, BUILD_PATH_MAX, "%s/%s%s", level.folder, name, p.suffix), BUILD_PATH_MAX))
            return false;
    return true;
}

bool setBuildLevelPath(BuildLevel& level, const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return setBuildLevel(level, ".", path);
    char folder[BUILD_PATH_MAX];
    // A slash at the very start is the root folder itself and must be kept: "/room" gives "/" and
    // "room". A path ending in a slash leaves an empty name, which setBuildLevel refuses.
    const int n = slash == path ? std::snprintf(folder, sizeof folder, "/")
                                : std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - path), path);
    return fits(n, sizeof folder) && setBuildLevel(level, folder, slash + 1);
}

// The level's own folder comes first, then the user's configuration folder. `out` stays empty when
// nothing is found. HOME is consulted only if XDG_CONFIG_HOME is unset or not absolute, not when
// the file is missing there.
void findBuildConfig(const char* folder, char* out, size_t size) {
    out[0] = '\0';
    char candidate[BUILD_PATH_MAX];
    if (fits(std::snprintf(candidate, sizeof candidate, "%s/build.cfg", folder), sizeof candidate) &&
        isPlainFile(candidate)) {
        std::snprintf(out, size, "%s", candidate);
        return;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Stays -1 when neither variable gives an absolute path, which fits() rejects before candidate
    // is looked at.
    int n = -1;
    if (xdg && xdg[0] == '/') n = std::snprintf(candidate, sizeof candidate, "%s/braxo/build.cfg", xdg);
    else if (home && home[0] == '/') n = std::snprintf(candidate, sizeof candidate, "%s/.config/braxo/build.cfg", home);
    if (fits(n, sizeof candidate) && isPlainFile(candidate)) std::snprintf(out, size, "%s", candidate);
}

// Resets the run and checks everything that can be checked without starting a process or writing a
// file. The echo callback is left as the caller set it. Go on to startBuild only if this returns
// Running.
BuildOutcome prepareBuild(BuildRun& run, const BuildLevel& level, const char* configPath, bool play) {
    run.level = level;
    run.play = play;
    run.step = BUILD_STEP_COUNT;
    run.child = {0, -1, -1, false, 0};
    run.log = nullptr;
    run.logFailed = false;
    run.failedStep = -1;
    run.exitStatus = 0;
    run.message[0] = '\0';
    run.configPath[0] = '\0';
    run.lineCount = 0;
    run.outputBytes = 0;
    run.carriageReturn = false;
    // Opens the first, empty line that showByte writes into.
    newLine(run);
    run.outcome = BuildOutcome::Running;
    if (readConfig(run, configPath) != BuildOutcome::Running) return run.outcome;
    if (resolveSteps(run) != BuildOutcome::Running) return run.outcome;
    return resolveGame(run);
}

BuildOutcome startBuild(BuildRun& run) {
    // "e": the steps do not inherit the log.
    FILE* log = std::fopen(run.level.log, "we");
    // Ends without finish(), as there is no log to write to or close.
    if (!log) return ended(run, BuildOutcome::CannotWriteLog, "Cannot write %.100s-build.log: %s", run.level.name,
                           std::strerror(errno));
    run.log = log;
    // Taken once, before the first step, and compared after each step.
    run.ptsBefore = stampOf(run.level.pts);
    run.linBefore = stampOf(run.level.lin);
    return startStep(run, nextStep(run, -1));
}

BuildOutcome pollBuild(BuildRun& run, int waitMs) {
    if (run.outcome != BuildOutcome::Running) return run.outcome;
    char buffer[4096];
    int n = readProcessOutput(run.child, buffer, sizeof buffer, waitMs);
    // The first read may wait up to waitMs, the rest do not wait. The count starts at 1 for that
    // first read, so a round takes at most 16 reads of 4096 bytes, 65536 in all.
    for (int reads = 1; n > 0; reads++) {
        takeOutput(run, buffer, static_cast<size_t>(n));
        n = reads < ROUND_READS ? readProcessOutput(run.child, buffer, sizeof buffer, 0) : 0;
    }
    // Asked before the time limit, so a step that has already ended is judged by its own result
    // even if it ran over.
    if (processEnded(run.child)) return stepEnded(run);
    // Widened before multiplying so that a large number of seconds does not overflow int. A limit
    // of 0 or less means no limit.
    long long limit = static_cast<long long>(run.config.timeoutSeconds) * 1000;
    if (limit > 0 && buildStepElapsedMs(run) > limit) {
        stopStep(run);
        ended(run, BuildOutcome::TimedOut, "%s ran past its time limit of %d s", kBuildStepNames[run.step],
              run.config.timeoutSeconds);
        return finish(run);
    }
    return BuildOutcome::Running;
}

void cancelBuild(BuildRun& run) {
    // A build that has already ended keeps its outcome and message.
    if (run.outcome != BuildOutcome::Running) return;
    stopStep(run);
    ended(run, BuildOutcome::Cancelled, "Build cancelled");
    finish(run);
}

const char* buildStepName(const BuildRun& run) {
    return run.step >= 0 && run.step < BUILD_STEP_COUNT ? kBuildStepNames[run.step] : nullptr;
}

// Meaningful while a step runs; the value keeps growing after the step has ended.
long long buildStepElapsedMs(const BuildRun& run) { return monotonicMs() - run.stepStartMs; }
