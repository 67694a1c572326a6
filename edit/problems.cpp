/*
 * Lists what is wrong with the level on a page of its own and takes the view to the row picked.
 * Rows come from a fresh level check each time the page opens and from a fixed table of build
 * problems, which keeps its rows until it is cleared. Compiler warnings reach that table through
 * map line numbers: the log is searched for them, the level is exported again as text, and each
 * line is traced back to a brush, face or entity. That lookup holds only while the level still
 * matches the map the compiler read.
 */
#include "edit/problems.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "edit/build_run.h"
#include "edit/prompt.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "platform/keyboard.h"
#include "platform/whole_file.h"
#include "view/panel.h"
#include "view/trail.h"
#include "view/view.h"

namespace {

constexpr int TEXT_MAX = 96;

// The numbers are slots as they stood when the row was made. A build's rows can outlive edits to
// the level, so goTo checks them against the counts again.
struct ProblemRow {
    int brush, face, entity;  // what Enter goes to; -1 for none
    bool leak;
    char text[TEXT_MAX];
};

// A build's problems; a log holds at most some thousands of warnings.
constexpr int MAX_BUILD_PROBLEMS = 4096;
ProblemRow buildProblems[MAX_BUILD_PROBLEMS];
int buildProblemCount = 0;

constexpr size_t LOG_READ_MAX = 16u << 20;

constexpr int ROW_HEIGHT = GR_FONT_HEIGHT;
constexpr int LIST_ROW = 2;
// Also the step of Page Up and Page Down. With the list starting on row 2, the help line falls on
// row 33, one blank row below the last entry.
constexpr int LIST_ROWS = 30;
constexpr int PAGE_COLUMNS = GR_SCREEN_WIDTH / GR_FONT_WIDTH;

void drawRow(int row, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    GrDrawString(text, n < PAGE_COLUMNS ? n : PAGE_COLUMNS, 0, row * ROW_HEIGHT, &textStyle);
}

// Called back by checkLevel for a problem it finds; `context` must be the vector showProblems
// passed in.
void collectCheck(const LevelProblem& p, void* context) {
    auto& rows = *static_cast<std::vector<ProblemRow>*>(context);
    ProblemRow r{p.brush, p.face, p.entity, false, {}};
    describeProblem(p, r.text, sizeof r.text);
    rows.push_back(r);
}

// The text of a problem's row as it shows: the selected one marked.
void drawList(const std::vector<ProblemRow>& rows, int top, int selected) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, kPanelColor);
    char line[TEXT_MAX + 16];
    std::snprintf(line, sizeof line, "Problems: %d", static_cast<int>(rows.size()));
    drawRow(0, line);
    for (int i = 0; i < LIST_ROWS && top + i < static_cast<int>(rows.size()); i++) {
        std::snprintf(line, sizeof line, "%s%s", top + i == selected ? "> " : "  ", rows[top + i].text);
        drawRow(LIST_ROW + i, line);
    }
    drawRow(LIST_ROW + LIST_ROWS + 1, "Enter goes to the problem, Esc leaves");
}

// The view panned so that screen position (vx, vy) of the view lies in
// the middle of the screen.
void centreOn(long long vx, long long vy) {
    // Clamped while still long long, so that a far-off position cannot overflow the int pan.
    auto held = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -1000000000, 1000000000)); };
    editorState.panX = held(GR_SCREEN_WIDTH / 2 - vx);
    editorState.panY = held(GR_SCREEN_HEIGHT / 2 - vy);
}

// The most exact target wins: a brush, with its face if known, then an entity, then the start of
// the leak trail. A slot past the present count falls through to the next choice, and with none
// left the view stays as it is.
void goTo(const ProblemRow& r, int yaw, int pitch) {
    EditorState& s = editorState;
    if (r.brush >= 0 && r.brush < s.brushCount) {
        s.currentBrush = r.brush;
        s.mode = EditMode::Brush;
        if (r.face >= 0 && r.face < kFaceCount) {
            s.currentFace = r.face;
            s.mode = EditMode::Face;
        }
        // Comes before the corners' view positions are read and averaged; the other two branches
        // keep the same order.
        transformView(yaw, pitch);
        long long x = 0, y = 0;
        for (int k = 0; k < kCornerCount; k++) x += brushes[r.brush].viewX[k], y += brushes[r.brush].viewY[k];
        centreOn(x / kCornerCount, y / kCornerCount);
    } else if (r.entity >= 0 && r.entity < s.entityCount) {
        s.currentEntity = r.entity;
        s.mode = EditMode::Entity;
        transformView(yaw, pitch);
        centreOn(entities[r.entity].viewX, entities[r.entity].viewY);
    } else if (r.leak && leakTrail.count > 0) {
        transformView(yaw, pitch);
        centreOn(trailViewX[0], trailViewY[0]);
    }
}

// The index means something only when the class has a brush field, and it must name a slot in use,
// since worldBrush writes its table at that index.
bool ownsBrush(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldBrush) && e.brushIndex < static_cast<uint32_t>(editorState.brushCount);
}

// The brush slot of the `k`-th brush of the world block: the brushes no
// entity owns, in order.
int worldBrush(int k) {
    // Static, so it must be cleared on every call.
    static bool owned[MAX_BRUSHES];
    std::memset(owned, 0, sizeof owned);
    for (int j = 0; j < editorState.entityCount; j++)
        if (ownsBrush(entities[j])) owned[entities[j].brushIndex] = true;
    // `k` counts down on unowned slots only. With slot 1 owned, k = 1 passes slot 0, skips slot 1
    // and returns slot 2.
    for (int i = 0; i < editorState.brushCount; i++)
        if (!owned[i] && k-- == 0) return i;
    return -1;
}

// The `k`-th entity block after the world's: the entities with a class, in order.
int entityOfBlock(int k) {
    // Entities without a class take no number here, so block numbers and entity slots can differ.
    for (int j = 0; j < editorState.entityCount; j++)
        if (entityClassAt(entities[j].classIndex) && k-- == 0) return j;
    return -1;
}

// The map line a warning names: "NAME.map[line N]" or "NAME.map:N".
int warningLine(const char* line, const char* mapName) {
    const char* at = std::strstr(line, mapName);
    if (!at) return 0;
    at += std::strlen(mapName);
    if (std::strncmp(at, "[line ", 6) == 0) at += 6;
    else if (*at == ':') at++;
    else return 0;
    int n = 0;
    // The bound stops the number at nine digits, which an int holds.
    for (; *at >= '0' && *at <= '9' && n < 100000000; at++) n = n * 10 + (*at - '0');
    return n;
}

bool isWarning(const char* line) {
    for (const char* p = line; *p; p++)
        if (strncasecmp(p, "warning", 7) == 0) return true;
    return false;
}

// Where a line of the map text lies: in which block (0 the world's),
// which brush of the block, which face line of the brush.
struct MapLinePlace {
    bool inBlock;  // false for a line outside every block
    bool inBrush;
    int block, brushInBlock, face;
};

// The places of the map text's lines 1..last, in one walk.
void placeMapLines(const char* text, size_t size, int last, std::vector<MapLinePlace>& places) {
    places.clear();
    // Depth 0 is outside, 1 inside an entity block, 2 inside a brush. The counters start at -1 so
    // that the first opening brace makes each 0.
    int depth = 0, block = -1, brushInBlock = -1, face = -1;
    for (size_t start = 0; start < size && static_cast<int>(places.size()) < last;) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = nl ? static_cast<size_t>(nl - text) : size;
        const char* s = text + start;
        size_t n = end - start;
        while (n > 0 && (*s == ' ' || *s == '\t')) s++, n--;
        bool open = n == 1 && *s == '{', close = n == 1 && *s == '}';
        bool faceLine = depth == 2 && n > 0 && *s == '(';
        if (open && depth == 0) block++, brushInBlock = -1;
        if (open && depth == 1) brushInBlock++, face = -1;
        if (faceLine) face++;
        // Stored before the depth changes, so both brace lines count as part of what they enclose.
        // For the lines "{", "{", "(...", "}", "}" the middle three are in brush 0 of block 0, and
        // the third is its face 0.
        places.push_back({block >= 0 && (depth > 0 || open), depth == 2 || (depth == 1 && open), block, brushInBlock,
                          faceLine ? face : -1});
        if (open) depth++;
        if (close && depth > 0) depth--;
        start = end + 1;
    }
}

// The brush (and face) and the entity the export wrote on a line.
bool ownerOf(const MapLinePlace& p, MapLineOwner& owner) {
    if (!p.inBlock) return false;
    owner = {-1, -1, p.block == 0 ? -1 : entityOfBlock(p.block - 1)};
    if (p.inBrush) {
        // An entity has one brush slot, so the brush's number within its block matters only for
        // the world.
        owner.brush = p.block == 0 ? worldBrush(p.brushInBlock)
                                   : (owner.entity >= 0 ? static_cast<int>(entities[owner.entity].brushIndex) : -1);
        owner.face = p.face;
    }
    return true;
}

// The owner of map line `line` (from 1) among the placed lines.
bool ownerOfLine(const std::vector<MapLinePlace>& places, int line, MapLineOwner& owner) {
    return line >= 1 && line <= static_cast<int>(places.size()) && ownerOf(places[static_cast<size_t>(line - 1)], owner);
}

}  // namespace

void clearBuildProblems() { buildProblemCount = 0; }

void addBuildProblem(BuildProblemKind kind, int brush, int entity, const char* text) {
    // Once the table is full, further problems are dropped without a message.
    if (buildProblemCount == MAX_BUILD_PROBLEMS) return;
    ProblemRow& r = buildProblems[buildProblemCount++];
    r = {brush, -1, entity, kind == BuildProblemKind::Leak, {}};
    std::snprintf(r.text, sizeof r.text, "%s", text);
}

// Walks the text no further than `line`; a line below 1 or past the end gives false.
bool mapLineOwner(const char* text, unsigned long size, int line, MapLineOwner& owner) {
    std::vector<MapLinePlace> places;
    placeMapLines(text, size, line, places);
    return ownerOfLine(places, line, owner);
}

void readCompilerWarnings(const BuildRun& run) {
    std::vector<uint8_t> log;
    if (readWholeFile(run.level.log, log, LOG_READ_MAX) == ReadStatus::CannotOpen) return;
    char mapName[300];
    std::snprintf(mapName, sizeof mapName, "%s.map", run.level.name);
    struct Warning {
        int line;
        char text[TEXT_MAX];
    };
    std::vector<Warning> warnings;
    int lastLine = 0;
    const char* text = reinterpret_cast<const char*>(log.data());
    for (size_t start = 0; start < log.size() && warnings.size() < MAX_BUILD_PROBLEMS;) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', log.size() - start));
        size_t end = nl ? static_cast<size_t>(nl - text) : log.size();
        Warning w{};
        // The search below sees only this cut copy, at most 95 characters of the log line.
        std::snprintf(w.text, sizeof w.text, "%.*s", static_cast<int>(std::min<size_t>(end - start, TEXT_MAX - 1)),
                      text + start);
        // Tabs, carriage returns and bytes outside printable ASCII become spaces, so the row can
        // be drawn as plain text.
        for (char& c : w.text)
            if (c != '\0' && (c < ' ' || c > '~')) c = ' ';
        w.line = isWarning(w.text) ? warningLine(w.text, mapName) : 0;
        if (w.line > 0) {
            warnings.push_back(w);
            lastLine = std::max(lastLine, w.line);
        }
        start = end + 1;
    }
    if (warnings.empty()) return;
    // One walk of the map text places every line a warning names; most
    // builds warn of none, and a full level's export is not free.
    std::vector<char> map(mapSizeBound());
    std::vector<MapLinePlace> places;
    placeMapLines(map.data(), formatMap(map.data(), map.size()), lastLine, places);
    for (const Warning& w : warnings) {
        MapLineOwner owner;
        // A line of the world block outside its brushes has neither brush nor entity, so its
        // warning is left out: there would be nowhere to go.
        if (ownerOfLine(places, w.line, owner) && (owner.brush >= 0 || owner.entity >= 0)) {
            addBuildProblem(BuildProblemKind::Warning, owner.brush, owner.entity, w.text);
            buildProblems[buildProblemCount - 1].face = owner.face;
        }
    }
}

bool showProblems(int yaw, int pitch) {
    std::vector<ProblemRow> rows;
    checkLevel(collectCheck, &rows);
    rows.insert(rows.end(), buildProblems, buildProblems + buildProblemCount);
    if (rows.empty()) {
        showPromptMessage("No problems found!    ");
        return true;
    }
    const int count = static_cast<int>(rows.size());
    int selected = 0, top = 0;
    for (;;) {
        // Scrolls just enough to keep the selection on the page. With top 0, selecting row 35
        // moves top to 6; going back up to row 3 then moves it to 3.
        top = std::clamp(top, std::max(0, selected - LIST_ROWS + 1), selected);
        drawList(rows, top, selected);
        int key = readKey();
        if (quitRequested() || key == KEY_ESCAPE) return true;
        if (key == KEY_CTRL_Q) return false;
        if (key == KEY_ENTER) {
            goTo(rows[selected], yaw, pitch);
            return true;
        }
        // A zero announces a second code, which must be read here or it would be taken for a key
        // of its own.
        if (key != 0) continue;
        int scan = readKey();
        if (scan == SCAN_UP) selected--;
        else if (scan == SCAN_DOWN) selected++;
        else if (scan == SCAN_PGUP) selected -= LIST_ROWS;
        else if (scan == SCAN_PGDN) selected += LIST_ROWS;
        else if (scan == SCAN_HOME) selected = 0;
        selected = std::clamp(selected, 0, count - 1);
    }
}
