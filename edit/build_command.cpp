#include "edit/build_command.h"

#include <cstdio>
#include <cstring>

#include "core/world.h"
#include "edit/file_commands.h"
#include "edit/problems.h"
#include "edit/prompt.h"
#include "files/map_export.h"
#include "platform/keyboard.h"
#include "view/panel.h"
#include "view/trail.h"

namespace {

// How long a round waits for output before it looks at the keys again:
// well within the tenth of a second Escape must be answered in.
constexpr int ROUND_MS = 40;

constexpr int ROW_HEIGHT = GR_FONT_HEIGHT;
constexpr int TITLE_ROW = 0;
constexpr int STEP_ROW = BUILD_PAGE_STEP_ROW;
constexpr int OUTPUT_ROW = BUILD_PAGE_OUTPUT_ROW;
constexpr int RESULT_ROW = BUILD_PAGE_RESULT_ROW;
constexpr int HINT_ROW = BUILD_PAGE_HINT_ROW;
static_assert((HINT_ROW + 1) * GR_FONT_HEIGHT <= GR_SCREEN_HEIGHT, "the page fits the screen");
constexpr int PAGE_COLUMNS = GR_SCREEN_WIDTH / GR_FONT_WIDTH;

// The name F9 asked for, kept for the next F9 of an unnamed level.
char askedName[16];
BuildRun run;

void drawRow(int row, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    GrDrawString(text, n < PAGE_COLUMNS ? n : PAGE_COLUMNS, 0, row * ROW_HEIGHT, &textStyle);
}

// Below the result, what the editor did with it; empty for none.
const char* resultNote = "";

void drawPage(const char* result) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, kPanelColor);
    char line[BUILD_LINE_WIDTH + 40];
    std::snprintf(line, sizeof line, "%s: %.60s", run.play ? "Build and play" : "Build", run.level.name);
    drawRow(TITLE_ROW, line);
    if (const char* step = buildStepName(run)) {
        long long ms = buildStepElapsedMs(run);
        std::snprintf(line, sizeof line, "Step: %s   Time: %lld.%lld s", step, ms / 1000, ms % 1000 / 100);
        drawRow(STEP_ROW, line);
    }
    for (int i = 0; i < run.lineCount; i++) drawRow(OUTPUT_ROW + i, run.lines[i]);
    drawRow(RESULT_ROW, result);
    drawRow(RESULT_ROW + 1, resultNote);
    drawRow(HINT_ROW, run.outcome == BuildOutcome::Running ? "Esc cancels the build" : "Press a key");
}

// The result until a key, which is swallowed.
void showResult() {
    drawPage(run.message);
    readKey();
}

// The level's name without its extension; asks for one, as Ctrl-Z does,
// when the level has none yet. False when the question was left.
bool levelName(char* out, size_t size) {
    const char* name = buildLevelName();
    if (name[0] == '\0') {
        if (!promptFileName("Save MAP :", ".map")) return false;
        setField(askedName, sizeof askedName, fileName);
        name = askedName;
    }
    size_t n = std::strlen(name);
    if (hasExtension(name, ".brx") || hasExtension(name, ".map")) n -= 4;
    std::snprintf(out, size, "%.*s", static_cast<int>(n), name);
    return n > 0;
}

void afterLeak() {
    PointFileResult r = loadTrail(run.level.pts);
    if (r.status != PointFileStatus::Loaded) r = loadTrail(run.level.lin);
    if (r.status != PointFileStatus::Loaded) {
        resultNote = "The point file could not be read";
        return;
    }
    addBuildProblem(BuildProblemKind::Leak, -1, -1, run.message);
    resultNote = "The trail is drawn; N in the preview (P) walks it";
}

void build(bool play) {
    char name[sizeof levelFileName];
    if (!levelName(name, sizeof name)) return;
    // A name typed with a folder ("maps/room") builds in that folder.
    BuildLevel level;
    if (!setBuildLevelPath(level, name)) {
        showPromptMessage("Unable to save MAP    ");
        return;
    }
    clearBuildProblems();
    resultNote = "";
    if (prepareBuild(run, level, nullptr, play) != BuildOutcome::Running) return showResult();
    if (!exportMapFile(level.map)) {
        showPromptMessage("Unable to save MAP    ");
        return;
    }
    // Escape is looked for before the first wait, so an Escape that is
    // already there always reaches the build.
    BuildOutcome outcome = startBuild(run);
    while (outcome == BuildOutcome::Running) {
        drawPage("");
        if (pollKey(0) == KEY_ESCAPE) {
            cancelBuild(run);
            break;
        }
        outcome = pollBuild(run, ROUND_MS);
    }
    readCompilerWarnings(run);
    resultNote = "";
    if (run.outcome == BuildOutcome::Leak) afterLeak();
    showResult();
}

}  // namespace

bool buildScanKey(int scan) {
    if (scan != SCAN_F9 && scan != SCAN_CTRL_F9) return false;
    build(scan == SCAN_CTRL_F9);
    return true;
}

const char* buildLevelName() { return levelFileName[0] != '\0' ? levelFileName : askedName; }

void resetBuildCommand() { askedName[0] = '\0'; }

void loadPointFileKey() {
    constexpr int TYPED_MAX = 12;
    char name[TYPED_MAX + 5];
    setField(name, sizeof name, "");
    promptText("Points   :", TYPED_MAX, name);
    if (quitRequested() || name[0] == '\0') return;
    if (!std::strchr(name, '.')) setField(name + std::strlen(name), 5, ".pts");
    PointFileResult r = loadTrail(name);
    if (r.status == PointFileStatus::CannotOpen) showPromptMessage("File not found!       ");
    else if (r.status == PointFileStatus::Bad) showPromptMessage("Bad point file!       ");
}
