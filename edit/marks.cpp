#include "edit/marks.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/brush_ops.h"
#include "edit/prompt.h"
#include "edit/texture.h"
#include "files/level_merge.h"
#include "platform/keyboard.h"
#include "view/marks.h"

namespace {

constexpr int TEXTURE_BYTES = 16;

// The marked slots in ascending order, filled by the operation at hand.
int marked[MAX_BRUSHES];

bool inBrushMode() { return editorState.mode == EditMode::Brush; }
bool anyMarked() { return markedCount() > 0; }

// A refusal on a blank prompt line, until a key.
void refuse(const char* message) {
    clearPromptLine(PROMPT_Y);
    showPromptMessage(message);
}

int16_t low16(int v) { return static_cast<int16_t>(v); }

// ---- telling the history, run by run ----

// The parts of brushes an operation changes, told to the history before
// each is written, in runs of slots as a load tells them: slot by slot in
// ascending order, part by part in kBrushParts' order. Outside a bracket
// that keeps runs the parts are noted nowhere and the change still made.
struct PartRuns {
    int first = -1;
    int last = -1;
    uint16_t masks[HISTORY_RUN_SLOTS] = {};
    uint8_t* start = nullptr;
    uint8_t* held = nullptr;
};
uint8_t nowhere[HISTORY_RUN_SLOTS * sizeof(Brush)];

void endRun(PartRuns& r) {
    if (r.first >= 0 && r.start) historyKeepBrushRun(r.first, r.last - r.first + 1, r.masks, size_t(r.held - r.start));
    r.first = -1;
}

// Where the parts `parts` of `slot` are to be noted, in kBrushParts'
// order, `bytes` of them in all.
inline uint8_t* heldFor(PartRuns& r, int slot, uint16_t parts, size_t bytes) {
    if (r.first >= 0 && slot >= r.first + HISTORY_RUN_SLOTS) endRun(r);
    if (r.first < 0) {
        r.first = slot;
        std::memset(r.masks, 0, sizeof r.masks);
        // A run of HISTORY_RUN_SLOTS slots holds at most that many brushes.
        r.start = historyBrushRunBytes();
        r.held = r.start ? r.start : nowhere;
    }
    uint8_t* at = r.held;
    r.held += bytes;
    r.masks[slot - r.first] = uint16_t(r.masks[slot - r.first] | parts);
    r.last = slot;
    return at;
}

void keepPart(PartRuns& r, int slot, int part) {
    const BrushPart& p = kBrushParts[part];
    std::memcpy(heldFor(r, slot, uint16_t(1u << part), p.bytes),
                reinterpret_cast<const uint8_t*>(&brushes[slot]) + p.offset, p.bytes);
}

// The bits of kBrushParts for the first axis, the first name, the hidden
// flag and the alignment flag.
constexpr int PART_X = 0, PART_TEXTURE = 4, PART_HIDDEN = 10, PART_ALIGNED = 11;

// ---- texture names ----

// Texture names compare without regard to case and only up to their NUL:
// sixteen bytes at a time, A-Z turned to a-z in each 64-bit half.
inline uint64_t lowerWord(uint64_t w) {
    constexpr uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7f7f7f7f7f7f7f7full;
    const uint64_t heptets = w & kLow7;
    const uint64_t aboveZ = heptets + 0x2525252525252525ull;  // 0x7f - 'Z' per byte
    const uint64_t fromA = heptets + 0x3f3f3f3f3f3f3f3full;   // 0x80 - 'A' per byte
    const uint64_t upper = ~w & (fromA ^ aboveZ) & kHigh;
    return w | (upper >> 2);
}

struct NameKey {
    uint64_t exact[2];  // the name as given
    uint64_t lower[2];  // the same with A-Z as a-z
    uint64_t mask[2];
};

uint64_t loadWord(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The name up to its NUL and the NUL itself (all sixteen bytes for a name
// that fills its field), so a longer name never matches.
NameKey keyOf(const char* name) {
    const int length = fieldLength(name, TEXTURE_BYTES);
    const int compared = length < TEXTURE_BYTES ? length + 1 : TEXTURE_BYTES;
    char padded[TEXTURE_BYTES] = {};
    std::memcpy(padded, name, size_t(length));
    char mask[TEXTURE_BYTES] = {};
    std::memset(mask, 0xff, size_t(compared));
    NameKey k{};
    for (int h = 0; h < 2; h++) {
        k.exact[h] = loadWord(padded + 8 * h);
        k.lower[h] = lowerWord(k.exact[h]);
        k.mask[h] = loadWord(mask + 8 * h);
    }
    return k;
}

// A name written as the one looked for, as most are, needs no lowering.
inline bool sameName(const char* face, const NameKey& k) {
    const uint64_t w0 = loadWord(face), w1 = loadWord(face + 8);
    if ((((w0 ^ k.exact[0]) & k.mask[0]) | ((w1 ^ k.exact[1]) & k.mask[1])) == 0) return true;
    return ((lowerWord(w0) ^ k.lower[0]) & k.mask[0]) == 0 && ((lowerWord(w1) ^ k.lower[1]) & k.mask[1]) == 0;
}

bool inside(const Brush& b, const int low[3], const int high[3]) {
    for (int k = 0; k < kCornerCount; k++) {
        const int c[3] = {b.x[k], b.y[k], b.z[k]};
        for (int a = 0; a < 3; a++)
            if (c[a] < low[a] || c[a] > high[a]) return false;
    }
    return true;
}

bool hasFaceNamed(const Brush& b, const NameKey& k) {
    for (int f = 0; f < kFaceCount; f++)
        if (sameName(b.texture[f], k)) return true;
    return false;
}

// Every face of the slots named that `match` takes gets `name`; `matched`
// counts the faces taken, the result those that changed.
template <typename Match>
int renameFaces(const int* slots, int n, const char* name, Match match, int& matched) {
    char padded[TEXTURE_BYTES] = {};
    std::memcpy(padded, name, size_t(fieldLength(name, TEXTURE_BYTES)));
    const uint64_t low = loadWord(padded), high = loadWord(padded + 8);
    PartRuns runs;
    int changed = 0;
    for (int j = 0; j < n; j++) {
        Brush& b = brushes[slots[j]];
        unsigned faces = 0;
        int count = 0;
        for (int f = 0; f < kFaceCount; f++) {
            const char* face = b.texture[f];
            if (!match(face)) continue;
            matched++;
            if (loadWord(face) == low && loadWord(face + 8) == high) continue;
            faces |= 1u << f;
            count++;
        }
        if (faces == 0) continue;
        uint8_t* held = heldFor(runs, slots[j], uint16_t(faces << PART_TEXTURE), size_t(count) * TEXTURE_BYTES);
        for (int f = 0; f < kFaceCount; f++) {
            if ((faces & (1u << f)) == 0) continue;
            std::memcpy(held, b.texture[f], TEXTURE_BYTES);
            std::memcpy(b.texture[f], padded, TEXTURE_BYTES);
            held += TEXTURE_BYTES;
        }
        changed += count;
    }
    endRun(runs);
    return changed;
}

// The copies of `n` brushes go behind the last, in the order given; every
// brush entity tied to one of them gets a copy tied to its copy. All of it
// or, when the level has no room, nothing.
int copyOf[MAX_BRUSHES];

bool tiedToCopied(const Entity& e, int count) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldBrush) && e.brushIndex < uint32_t(count) && copyOf[e.brushIndex] >= 0;
}

// The copy of an entity takes its extra keys along; roomForCopies has
// found room for every one.
void copyExtraKeys(int from, int to) {
    ExtraKey key = extraKeyAt(from, 0);
    for (int k = 0; k < extraKeyCount(from); k++, key = extraKeyNext(key)) {
        if (extraKeyPut(to, key.key, std::strlen(key.key), key.value, std::strlen(key.value)) != KeyRefusal::None)
            return;
    }
}

void copyEntities(const int offset[3]) {
    EditorState& s = editorState;
    const int count = s.entityCount < 0 ? 0 : s.entityCount < MAX_ENTITIES ? s.entityCount : MAX_ENTITIES;
    const int brushCount = brushSlotsInUse();
    int next = count;
    for (int i = 0; i < count; i++) {
        if (!tiedToCopied(entities[i], brushCount)) continue;
        historyBeforeRun(HistoryRecords::Entities, next, 1);
        Entity& e = entities[next];
        e = entities[i];
        e.brushIndex = uint32_t(copyOf[e.brushIndex]);
        if (entityClassAt(e.classIndex)->fieldMask & FieldOrigin) {
            e.originX += offset[0];
            e.originY += offset[1];
            e.originZ += offset[2];
        }
        historyAfterRun(HistoryRecords::Entities, next, 1);
        copyExtraKeys(i, next);
        next++;
    }
    s.entityCount = next;
}

// The entities tied to the brushes to be copied, and the bytes of the
// extra keys their copies will take.
struct Tied {
    int entities;
    size_t keyBytes;
};

Tied tiedEntities(const int* slots, int n) {
    const int brushCount = brushSlotsInUse();
    for (int i = 0; i < MAX_BRUSHES; i++) copyOf[i] = -1;
    for (int j = 0; j < n; j++)
        if (slots[j] < brushCount) copyOf[slots[j]] = 0;
    Tied tied = {0, 0};
    const int count = editorState.entityCount < 0 ? 0 : editorState.entityCount;
    for (int i = 0; i < count && i < MAX_ENTITIES; i++) {
        if (!tiedToCopied(entities[i], brushCount)) continue;
        tied.entities++;
        tied.keyBytes += extraKeysStart(i + 1) - extraKeysStart(i);
    }
    return tied;
}

// What the last roomForCopies found, for its refusal's message.
Tied lastTied;

// Room for the brushes, their entities and every extra key of those: a
// copy never drops a key for want of room.
bool roomForCopies(const int* slots, int n) {
    const EditorState& s = editorState;
    if (s.brushCount < 0 || n > MAX_BRUSHES - s.brushCount) return false;
    lastTied = tiedEntities(slots, n);
    return s.entityCount >= 0 && lastTied.entities <= MAX_ENTITIES - s.entityCount &&
           lastTied.keyBytes <= EXTRA_POOL_BYTES - extraKeys.used;
}

// The copies once there is room for them; tiedEntities has run.
void writeCopies(const int* slots, int n, const int offset[3]) {
    EditorState& s = editorState;
    const int first = s.brushCount;
    PartRuns runs;
    for (int j = 0; j < n; j++) {
        const Brush& from = brushes[slots[j]];
        const int to = first + j;
        if (slots[j] < first) copyOf[slots[j]] = to;
        // The copy keeps the slot's hidden flag, as a single copy does: every
        // part but that one is noted, the corners' three and the face
        // flags' and names' seven each lying together.
        Brush& b = brushes[to];
        constexpr size_t kCorners = sizeof b.x + sizeof b.y + sizeof b.z;
        constexpr size_t kFaces = sizeof b.faceHidden + sizeof b.texture;
        static_assert(offsetof(Brush, y) == offsetof(Brush, x) + sizeof b.x &&
                      offsetof(Brush, z) == offsetof(Brush, y) + sizeof b.y &&
                      offsetof(Brush, texture) == offsetof(Brush, faceHidden) + sizeof b.faceHidden);
        constexpr uint16_t kParts = uint16_t(((1u << PART_HIDDEN) - 1) | (1u << PART_ALIGNED));
        uint8_t* held = heldFor(runs, to, kParts, kCorners + kFaces + sizeof b.aligned);
        std::memcpy(held, b.x, kCorners);
        std::memcpy(held + kCorners, b.faceHidden, kFaces);
        std::memcpy(held + kCorners + kFaces, &b.aligned, sizeof b.aligned);
        for (int k = 0; k < kCornerCount; k++) {
            b.x[k] = low16(from.x[k] + offset[0]);
            b.y[k] = low16(from.y[k] + offset[1]);
            b.z[k] = low16(from.z[k] + offset[2]);
        }
        std::memcpy(b.faceHidden, from.faceHidden, sizeof b.faceHidden);
        std::memcpy(b.texture, from.texture, sizeof b.texture);
        b.aligned = from.aligned;
    }
    endRun(runs);
    // The alignment rows after the brushes' runs, each told on its own: a
    // run of records would overwrite the open brush run's notes.
    for (int j = 0; j < n; j++) {
        const int to = first + j;
        if (!brushes[slots[j]].aligned && editorState.textureLock == 0) continue;
        historyBeforeRun(HistoryRecords::Aligns, to, 1);
        std::memcpy(brushAlign[to], brushAlign[slots[j]], sizeof brushAlign[to]);
        lockTextures(to, offset);
        historyAfterRun(HistoryRecords::Aligns, to, 1);
    }
    s.brushCount = first + n;
    copyEntities(offset);
}

void refuseCopies(int n) {
    const EditorState& s = editorState;
    if (s.brushCount < 0 || n > MAX_BRUSHES - s.brushCount) refuse("Too many brushes!     ");
    else if (s.entityCount < 0 || lastTied.entities > MAX_ENTITIES - s.entityCount) refuse("Too many entities!    ");
    else refuse("No room for the keys! ");
}

}  // namespace

// ---- marking ----

void toggleMark() {
    if (currentBrushInUse()) setBrushMark(editorState.currentBrush, !brushMarked(editorState.currentBrush));
}

void markAll() {
    for (int i = 0; i < brushSlotsInUse(); i++)
        if (!brushes[i].hidden) setBrushMark(i, true);
}

void markBox() {
    int origin[3], size[3];
    if (!askThree(kLongPrompts, origin) || !askThree(kSizePrompts, size)) return;
    int low[3], high[3];
    for (int a = 0; a < 3; a++) {
        low[a] = size[a] < 0 ? origin[a] + size[a] : origin[a];
        high[a] = size[a] < 0 ? origin[a] : origin[a] + size[a];
    }
    for (int i = 0; i < brushSlotsInUse(); i++)
        if (!brushes[i].hidden && inside(brushes[i], low, high)) setBrushMark(i, true);
}

void markTexture() {
    const int face = editorState.currentFace;
    if (!currentBrushInUse() || face < 0 || face >= kFaceCount) return;
    const NameKey k = keyOf(brushes[editorState.currentBrush].texture[face]);
    for (int i = 0; i < brushSlotsInUse(); i++)
        if (!brushes[i].hidden && hasFaceNamed(brushes[i], k)) setBrushMark(i, true);
}

bool brushesMarkedInBrushMode() { return inBrushMode() && anyMarked(); }

void marksAfterKey(int key, int brushCountBefore) {
    // An undo or redo that changed the count moved slots: the marks would
    // land on other brushes.
    if ((key == 'U' || key == KEY_CTRL_R) && editorState.brushCount != brushCountBefore) clearMarks();
    dropMarksPastCount();
}

// ---- the marked operations ----

void moveMarkedBy(const int offset[3]) {
    const int n = markedSlots(marked);
    const bool locked = editorState.textureLock != 0 && (offset[0] != 0 || offset[1] != 0 || offset[2] != 0);
    PartRuns runs;
    for (int j = 0; j < n; j++) {
        Brush& b = brushes[marked[j]];
        int16_t* axes[3] = {b.x, b.y, b.z};
        for (int a = 0; a < 3; a++) {
            if (offset[a] == 0) continue;
            std::memcpy(heldFor(runs, marked[j], uint16_t(1u << (PART_X + a)), sizeof b.x), axes[a], sizeof b.x);
            for (int k = 0; k < kCornerCount; k++) axes[a][k] = low16(axes[a][k] + offset[a]);
        }
        // Texture lock may give the brush alignment of its own.
        if (locked) keepPart(runs, marked[j], PART_ALIGNED);
    }
    endRun(runs);
    if (!locked) return;
    // The textures follow, each brush's alignment row told on its own: a
    // run of records would overwrite the open brush run's notes.
    for (int j = 0; j < n; j++) {
        historyBeforeRun(HistoryRecords::Aligns, marked[j], 1);
        lockTextures(marked[j], offset);
        historyAfterRun(HistoryRecords::Aligns, marked[j], 1);
    }
}

void moveMarked() {
    int offset[3];
    if (askThree(kLongPrompts, offset)) moveMarkedBy(offset);
}

bool copyMarkedBy(const int offset[3]) {
    const int n = markedSlots(marked);
    const int first = editorState.brushCount;
    if (!roomForCopies(marked, n)) return false;
    writeCopies(marked, n, offset);
    clearMarks();
    for (int i = first; i < first + n; i++) setBrushMark(i, true);
    return true;
}

void copyMarked() {
    int offset[3];
    if (!roomForCopies(marked, markedSlots(marked))) {
        refuseCopies(markedCount());
        return;
    }
    if (askThree(kLongPrompts, offset)) copyMarkedBy(offset);
}

void copyCurrentBrush() {
    if (!currentBrushInUse()) return;
    const int slot = editorState.currentBrush;
    if (!roomForCopies(&slot, 1)) {
        refuseCopies(1);
        return;
    }
    int offset[3];
    if (!askThree(kLongPrompts, offset)) return;
    writeCopies(&slot, 1, offset);
    // The copy is the brush to work on next.
    editorState.currentBrush = editorState.brushCount - 1;
}

// Entities behind a deleted brush follow it down, as a single delete
// leaves them: each marked brush taken out from the last to the first.
void deleteMarked() {
    EditorState& s = editorState;
    const int n = markedSlots(marked);
    if (n > 1) {
        char question[40];
        std::snprintf(question, sizeof question, "Delete %d brushes? (Y/N)", n);
        if (!askYesNo(question)) return;
    }
    static int deletedUpTo[MAX_BRUSHES + 1];
    const int count = brushSlotsInUse();
    int kept = 0, j = 0;
    for (int i = 0; i < count; i++) {
        deletedUpTo[i] = j + (j < n && marked[j] == i ? 1 : 0);
        if (j < n && marked[j] == i) {
            j++;
            continue;
        }
        if (kept != i) {
            const Brush& from = brushes[i];
            copyBrushContent(brushes[kept], from);
            if (from.aligned) std::memcpy(brushAlign[kept], brushAlign[i], sizeof brushAlign[kept]);
        }
        kept++;
    }
    for (int i = 0; i < s.entityCount && i < MAX_ENTITIES; i++) {
        const uint32_t at = entities[i].brushIndex;
        if (at == NO_BRUSH) continue;  // an entity without a brush stays so
        entities[i].brushIndex -= uint32_t(at < uint32_t(count) ? deletedUpTo[at] : n);
    }
    s.brushCount = kept;
    clearMarks();
    if (s.currentBrush >= s.brushCount) s.currentBrush = s.brushCount > 0 ? s.brushCount - 1 : 0;
}

void hideMarked() {
    const int n = markedSlots(marked);
    PartRuns runs;
    for (int j = 0; j < n; j++) {
        keepPart(runs, marked[j], PART_HIDDEN);
        brushes[marked[j]].hidden = brushes[marked[j]].hidden ? 0 : 1;
    }
    endRun(runs);
}

void textureMarkedAs(const char* name) {
    const int n = markedSlots(marked);
    int matched = 0;
    renameFaces(marked, n, name, [](const char*) { return true; }, matched);
}

void textureMarked() {
    char name[TEXTURE_BYTES] = {};
    if (currentBrushInUse()) std::memcpy(name, brushes[editorState.currentBrush].texture[0], TEXTURE_BYTES);
    name[TEXTURE_BYTES - 1] = '\0';
    if (askTexture(name)) textureMarkedAs(name);
}

int replaceTextureName(const char* find, const char* replace, int& changed) {
    int n = markedSlots(marked);
    if (n == 0) {
        n = brushSlotsInUse();
        for (int i = 0; i < n; i++) marked[i] = i;
    }
    const NameKey k = keyOf(find);
    int found = 0;
    changed = renameFaces(marked, n, replace, [&k](const char* face) { return sameName(face, k); }, found);
    return found;
}

// ---- replace ----

void replaceTexture() {
    char find[TEXTURE_BYTES] = {};
    if (promptText("Find:    ", TEXTURE_BYTES - 1, find) == 0) {
        if (commandStopped()) return;
        const int face = editorState.currentFace;
        if (currentBrushInUse() && face >= 0 && face < kFaceCount)
            std::memcpy(find, brushes[editorState.currentBrush].texture[face], TEXTURE_BYTES);
        find[TEXTURE_BYTES - 1] = '\0';
    }
    clearPromptLine(PROMPT_Y);
    char replace[TEXTURE_BYTES] = {};
    // Nothing typed replaces nothing.
    if (promptText("Replace: ", TEXTURE_BYTES - 1, replace) == 0) return;
    int changed = 0;
    if (replaceTextureName(find, replace, changed) == 0) {
        refuse("No face has that texture!");
        return;
    }
    char message[48];
    std::snprintf(message, sizeof message, "Faces changed: %d", changed);
    tellUser(message);
}

bool askInsert(InsertRequest& request) {
    std::memset(&request, 0, sizeof request);
    if (promptText("Insert   :", sizeof request.fileName - 1, request.fileName) == 0) return false;
    return askThree(kLongPrompts, request.offset);
}

void insertLevel(const InsertRequest& request) {
    MergeResult r = mergeLevelFile(request.fileName, request.offset, nullptr, nullptr);
    switch (r.status) {
    case MergeStatus::Merged: break;
    case MergeStatus::CannotRead: refuse("File not found!       "); return;
    case MergeStatus::BadFile: refuse("Bad level file!       "); return;
    case MergeStatus::NotALevel: refuse("Not a .brx or .map!   "); return;
    case MergeStatus::TooMany: refuse("Too many for a level! "); return;
    case MergeStatus::TooManyNames: refuse("Too many target names!"); return;
    }
    clearMarks();
    for (int i = r.firstBrush; i < r.firstBrush + r.brushes; i++) setBrushMark(i, true);
    char message[48];
    if (r.leftOut > 0) std::snprintf(message, sizeof message, "Inserted; left out: %d", r.leftOut);
    else std::snprintf(message, sizeof message, "Inserted %d brushes", r.brushes);
    tellUser(message);
}
