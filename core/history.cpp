#include "core/history.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/extra_keys.h"
#include "core/world.h"

namespace {

// The counts and the selection, as they stood before and after a step.
struct Head {
    int32_t brushCount, entityCount;
    int32_t currentBrush, currentEntity, currentVertex, currentEdge, currentFace;
};

Head headNow() {
    const EditorState& s = editorState;
    return {s.brushCount, s.entityCount, s.currentBrush, s.currentEntity, s.currentVertex, s.currentEdge, s.currentFace};
}

void setHead(const Head& h) {
    EditorState& s = editorState;
    s.brushCount = h.brushCount;
    s.entityCount = h.entityCount;
    s.currentBrush = h.currentBrush;
    s.currentEntity = h.currentEntity;
    s.currentVertex = h.currentVertex;
    s.currentEdge = h.currentEdge;
    s.currentFace = h.currentFace;
}

// The copies taken before a key, slot for slot with the live arrays.
Brush beforeBrushes[MAX_BRUSHES];
FaceAlign beforeAlign[MAX_BRUSHES][6];
Entity beforeEntities[MAX_ENTITIES];
WorldSettings beforeWorld;
uint32_t beforeBrushIndex[MAX_ENTITIES];
// The extra keys before a key that may change them.
uint16_t beforeKeyCount[EXTRA_OWNERS];
uint32_t beforeKeyUsed;
char beforeKeyText[EXTRA_POOL_BYTES];

// The three kinds of record a change can be in. A record's bytes apart
// from the view scratch are its content, in at most two regions.
enum ArrayId : uint8_t { BrushArray, EntityArray, WorldArray, AlignArray };
static_assert(uint8_t(HistoryRecords::Brushes) == BrushArray && uint8_t(HistoryRecords::Entities) == EntityArray &&
              uint8_t(HistoryRecords::World) == WorldArray && uint8_t(HistoryRecords::Aligns) == AlignArray);

struct Region {
    uint32_t offset, length;
};

struct ArrayInfo {
    uint8_t* live;
    uint8_t* before;
    uint32_t record;
    Region content[2];
};

constexpr uint32_t brushScratchEnd = offsetof(Brush, faceHidden);
constexpr uint32_t entityScratchEnd = offsetof(Entity, angle);

constexpr uint32_t kAlignRow = sizeof brushAlign[0];

const ArrayInfo kArrays[4] = {
    {reinterpret_cast<uint8_t*>(brushes), reinterpret_cast<uint8_t*>(beforeBrushes), sizeof(Brush),
     {{0, offsetof(Brush, viewX)}, {brushScratchEnd, sizeof(Brush) - brushScratchEnd}}},
    {reinterpret_cast<uint8_t*>(entities), reinterpret_cast<uint8_t*>(beforeEntities), sizeof(Entity),
     {{0, offsetof(Entity, viewX)}, {entityScratchEnd, sizeof(Entity) - entityScratchEnd}}},
    {reinterpret_cast<uint8_t*>(&worldSettings), reinterpret_cast<uint8_t*>(&beforeWorld), sizeof(WorldSettings),
     {{0, sizeof(WorldSettings)}, {0, 0}}},
    {reinterpret_cast<uint8_t*>(brushAlign), reinterpret_cast<uint8_t*>(beforeAlign), kAlignRow, {{0, kAlignRow}, {0, 0}}},
};

// One change of a step. A Span holds the bytes of one record's region that
// are not live: undo and redo both exchange them with the live ones. A
// Removal took slot `slot` out of slots slot..end-1, shifting the later
// ones down and leaving slot end-1 as it was; it holds the removed record.
// A Renumber decremented the brushIndex of the entities whose bit is set,
// from entity `slot` on. A Parts change is a load's run of brushes
// slot..end-1: a mask of parts for each of HISTORY_RUN_SLOTS slots (the
// run's first), then the bytes of those parts that are not live,
// exchanged as a Span's are. A Keys change holds the extra keys' counts
// that are not live, then where the two texts first differ, the lengths of
// the differing middles before and after, and both middles: the pool's
// text shifts when a key grows, so only its ends line up.
enum class Kind : uint8_t { Span, Removal, Renumber, Parts, Keys };

struct Change {
    Kind kind;
    uint8_t array;
    int32_t slot;
    int32_t end;
    uint32_t offset;
    uint32_t length;  // of the bytes that follow
};

constexpr size_t kLargestRecord = sizeof(Brush) > sizeof(Entity) ? sizeof(Brush) : sizeof(Entity);
static_assert(kLargestRecord >= sizeof(WorldSettings));

struct StepHead {
    Head before, after;
};

// The largest step: every region of every slot changed, a renumbering of
// every entity and a span for each of their brush indices.
constexpr size_t recordBound(size_t record) { return 2 * sizeof(Change) + record; }
constexpr size_t kMaxStepBytes = sizeof(StepHead) + MAX_BRUSHES * recordBound(sizeof(Brush)) +
                                 MAX_BRUSHES * recordBound(sizeof brushAlign[0]) +
                                 MAX_ENTITIES * recordBound(sizeof(Entity)) + recordBound(sizeof(WorldSettings)) +
                                 sizeof(Change) + MAX_ENTITIES / 8 + 1 +
                                 MAX_ENTITIES * (sizeof(Change) + sizeof(uint32_t)) + sizeof(Change) +
                                 sizeof beforeKeyCount + 3 * sizeof(uint32_t) + 2 * EXTRA_POOL_BYTES;
static_assert(kMaxStepBytes < HISTORY_MAX_BYTES);

// A step is built here, then copied into the store once its size is known.
uint8_t build[kMaxStepBytes];
size_t buildSize = 0;

void put(const void* data, size_t n) {
    std::memcpy(build + buildSize, data, n);
    buildSize += n;
}

void putChange(Kind kind, uint8_t array, int slot, int end, uint32_t offset, const void* data, uint32_t length) {
    Change c = {kind, array, slot, end, offset, length};
    put(&c, sizeof c);
    put(data, length);
}

uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The first and the last byte at which a and b differ in [from, to), which
// holds at least one; eight bytes at a time while they agree.
uint32_t firstDifference(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t to) {
    while (from + 8 <= to && word(a + from) == word(b + from)) from += 8;
    while (a[from] == b[from]) from++;
    return from;
}

uint32_t lastDifference(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t to) {
    while (to >= from + 8 && word(a + to - 8) == word(b + to - 8)) to -= 8;
    while (a[to - 1] == b[to - 1]) to--;
    return to - 1;
}

// Spans for the bytes of one slot that differ from `before`, what the slot
// held: in each region, from the first differing byte to the last.
void addSpansAgainst(uint8_t array, int slot, const uint8_t* before) {
    const ArrayInfo& a = kArrays[array];
    const uint8_t* live = a.live + size_t(slot) * a.record;
    for (const Region& r : a.content) {
        if (r.length == 0 || std::memcmp(live + r.offset, before + r.offset, r.length) == 0) continue;
        uint32_t first = firstDifference(live, before, r.offset, r.offset + r.length);
        uint32_t last = lastDifference(live, before, first, r.offset + r.length);
        putChange(Kind::Span, array, slot, slot + 1, first, before + first, last - first + 1);
    }
}

// The same against the slot's copy taken before the key.
void addSpans(uint8_t array, int slot) {
    const ArrayInfo& a = kArrays[array];
    addSpansAgainst(array, slot, a.before + size_t(slot) * a.record);
}

// Spans for every slot of an array. Runs of slots whose whole records,
// scratch included, equal their copies are passed over with one compare.
void addAllSpans(uint8_t array, int count) {
    constexpr int kRun = 16;
    const ArrayInfo& a = kArrays[array];
    for (int i = 0; i < count; i += kRun) {
        int n = count - i < kRun ? count - i : kRun;
        size_t at = size_t(i) * a.record;
        if (std::memcmp(a.live + at, a.before + at, size_t(n) * a.record) == 0) continue;
        for (int k = i; k < i + n; k++) addSpans(array, k);
    }
}

// The entities whose brushIndex a brush delete decremented, one bit each;
// any other change of the field is kept as a span.
void addRenumber(int count) {
    static uint8_t bits[MAX_ENTITIES / 8 + 1];
    int first = -1, last = -1;
    for (int i = 0; i < count; i++) {
        uint32_t was = beforeBrushIndex[i], now = entities[i].brushIndex;
        if (now == was) continue;
        if (now != was - 1) {
            putChange(Kind::Span, EntityArray, i, i + 1, offsetof(Entity, brushIndex), &was, sizeof was);
            continue;
        }
        if (first < 0) {
            first = i;
            std::memset(bits, 0, sizeof bits);
        }
        last = i;
        bits[(i - first) / 8] |= uint8_t(1u << ((i - first) % 8));
    }
    if (first >= 0) putChange(Kind::Renumber, EntityArray, first, last + 1, 0, bits, uint32_t((last - first) / 8 + 1));
}

// The bracket a key is in: what it may touch and what stood before.
struct Pending {
    bool open;
    Touches touches;
    Head before;
    int slot;  // the one slot named, -1 when it lies outside the array
    const char* name;
    bool keys;  // the extra keys may change
};
constexpr const char* kUnnamedStep = "change";
Pending pending = {false, Touches::Nothing, {}, -1, kUnnamedStep, false};

int slotIn(int slot, int limit) { return slot >= 0 && slot < limit ? slot : -1; }

// The store: steps oldest to newest as consecutive bytes in a ring, each
// a StepHead and its changes. `done` of `count` steps are applied; the
// level stands at absolute position base + done, where base counts the
// steps dropped from the old end.
uint8_t store[HISTORY_MAX_BYTES];
struct StepPlace {
    size_t offset, bytes;
    const char* name;
};
StepPlace places[HISTORY_MAX_STEPS];
int firstStep = 0, stepCount = 0, doneSteps = 0;
int64_t basePosition = 0;
// The absolute position of the saved level; -1 when it can never come back.
int64_t savedPosition = 0;
uint64_t changeCount = 0;
// changeCount when the level was last saved, loaded or kept otherwise.
uint64_t keptChangeCount = 0;
size_t storedBytes = 0;

StepPlace& place(int k) { return places[(firstStep + k) % HISTORY_MAX_STEPS]; }

void dropOldest() {
    storedBytes -= place(0).bytes;
    firstStep = (firstStep + 1) % HISTORY_MAX_STEPS;
    stepCount--;
    doneSteps--;
    basePosition++;
}

// Where `size` bytes fit after the newest step without reaching the oldest,
// or SIZE_MAX when they do not.
size_t freePlace(size_t size) {
    if (stepCount == 0) return 0;
    size_t head = place(stepCount - 1).offset + place(stepCount - 1).bytes;
    size_t tail = place(0).offset;
    if (head > tail) {
        if (head + size <= HISTORY_MAX_BYTES) return head;
        return size <= tail ? 0 : SIZE_MAX;
    }
    return head + size <= tail ? head : SIZE_MAX;
}

// A step's bytes into the store. A large one (a load's) goes past the
// caches: it is read again only by an undo, and stores that first fetched
// each line of the ring would cost as much again.
void copyToStore(uint8_t* to, const uint8_t* from, size_t n) {
#if defined(__SSE2__)
    constexpr size_t kStreamFrom = size_t{64} << 10;
    if (n >= kStreamFrom) {
        size_t lead = (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16;
        std::memcpy(to, from, lead);
        size_t i = lead;
        for (; i + 16 <= n; i += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        std::memcpy(to + i, from + i, n - i);
        _mm_sfence();
        return;
    }
#endif
    std::memcpy(to, from, n);
}

void storeStep() {
    if (savedPosition > basePosition + doneSteps) savedPosition = -1;
    for (int k = doneSteps; k < stepCount; k++) storedBytes -= place(k).bytes;
    stepCount = doneSteps;
    if (stepCount == HISTORY_MAX_STEPS) dropOldest();
    size_t at;
    while ((at = freePlace(buildSize)) == SIZE_MAX) dropOldest();
    copyToStore(store + at, build, buildSize);
    place(stepCount) = {at, buildSize, pending.name};
    stepCount++;
    doneSteps++;
    storedBytes += buildSize;
    changeCount++;
}

void copyBefore(uint8_t array, int from, int to) {
    const ArrayInfo& a = kArrays[array];
    std::memcpy(a.before + size_t(from) * a.record, a.live + size_t(from) * a.record, size_t(to - from) * a.record);
}

// The one slot a key names, copied when it lies inside its array; a
// brush slot's alignment row with it.
int copySlot(uint8_t array, int slot) {
    if (slot >= 0) copyBefore(array, slot, slot + 1);
    if (slot >= 0 && array == BrushArray) copyBefore(AlignArray, slot, slot + 1);
    return slot;
}

bool touchesKeys(Touches t) {
    return t == Touches::Keys || t == Touches::EntityRemoval || t == Touches::Level || t == Touches::Load ||
           t == Touches::Runs;
}

void takeKeysBefore() {
    std::memcpy(beforeKeyCount, extraKeys.count, sizeof beforeKeyCount);
    beforeKeyUsed = extraKeys.used;
    std::memcpy(beforeKeyText, extraKeys.text, extraKeys.used);
}

// The one change of the extra keys, when they changed.
void addKeyChange() {
    const uint32_t was = beforeKeyUsed, now = extraKeys.used;
    const bool sameCounts = std::memcmp(beforeKeyCount, extraKeys.count, sizeof beforeKeyCount) == 0;
    if (sameCounts && was == now && std::memcmp(beforeKeyText, extraKeys.text, now) == 0) return;
    const uint32_t shorter = was < now ? was : now;
    uint32_t prefix = 0;
    while (prefix < shorter && beforeKeyText[prefix] == extraKeys.text[prefix]) prefix++;
    uint32_t suffix = 0;
    while (suffix < shorter - prefix && beforeKeyText[was - 1 - suffix] == extraKeys.text[now - 1 - suffix]) suffix++;
    const uint32_t lengths[3] = {prefix, was - prefix - suffix, now - prefix - suffix};
    const uint32_t bytes = uint32_t(sizeof beforeKeyCount + sizeof lengths) + lengths[1] + lengths[2];
    Change c = {Kind::Keys, WorldArray, 0, 0, 0, bytes};
    put(&c, sizeof c);
    put(beforeKeyCount, sizeof beforeKeyCount);
    put(lengths, sizeof lengths);
    put(beforeKeyText + prefix, lengths[1]);
    put(extraKeys.text + prefix, lengths[2]);
}

// Undo puts the text's middle of before in place of the live one, redo the
// one of after; the counts are exchanged.
void applyKeyChange(uint8_t* data, bool forward) {
    uint16_t counts[EXTRA_OWNERS];
    std::memcpy(counts, data, sizeof counts);
    std::memcpy(data, extraKeys.count, sizeof counts);
    std::memcpy(extraKeys.count, counts, sizeof counts);
    uint32_t lengths[3];
    std::memcpy(lengths, data + sizeof counts, sizeof lengths);
    const uint8_t* middles = data + sizeof counts + sizeof lengths;
    const uint32_t prefix = lengths[0], live = forward ? lengths[1] : lengths[2], wanted = forward ? lengths[2] : lengths[1];
    const uint8_t* from = forward ? middles + lengths[1] : middles;
    char* at = extraKeys.text + prefix;
    std::memmove(at + wanted, at + live, extraKeys.used - prefix - live);
    std::memcpy(at, from, wanted);
    extraKeys.used = extraKeys.used - live + wanted;
    extraKeysReindex();
}

void takeBefore(Pending& p) {
    const EditorState& s = editorState;
    if (p.keys) takeKeysBefore();
    switch (p.touches) {
    case Touches::Nothing: break;
    case Touches::CurrentBrush: p.slot = copySlot(BrushArray, slotIn(s.currentBrush, MAX_BRUSHES)); break;
    case Touches::NewBrush: p.slot = copySlot(BrushArray, slotIn(s.brushCount, MAX_BRUSHES)); break;
    case Touches::BrushRemoval:
        p.slot = copySlot(BrushArray, s.brushCount <= MAX_BRUSHES ? slotIn(s.currentBrush, s.brushCount) : -1);
        for (int i = 0; i < s.entityCount && i < MAX_ENTITIES; i++) beforeBrushIndex[i] = entities[i].brushIndex;
        break;
    case Touches::CurrentEntity: p.slot = copySlot(EntityArray, slotIn(s.currentEntity, MAX_ENTITIES)); break;
    case Touches::NewEntity: p.slot = copySlot(EntityArray, slotIn(s.entityCount, MAX_ENTITIES)); break;
    case Touches::EntityRemoval:
        p.slot = copySlot(EntityArray, s.entityCount <= MAX_ENTITIES ? slotIn(s.currentEntity, s.entityCount) : -1);
        break;
    case Touches::World: copyBefore(WorldArray, 0, 1); break;
    case Touches::Keys: break;
    case Touches::Load: case Touches::Runs: break;
    case Touches::Level:
        copyBefore(BrushArray, 0, MAX_BRUSHES);
        copyBefore(AlignArray, 0, MAX_BRUSHES);
        copyBefore(EntityArray, 0, MAX_ENTITIES);
        copyBefore(WorldArray, 0, 1);
        break;
    }
}

// A removal shows as the count one lower; the operation moved the later
// slots down and left the last one as it was.
void addRemoval(uint8_t array, int slot, int countBefore, int countAfter) {
    if (slot < 0 || countAfter != countBefore - 1) return;
    const ArrayInfo& a = kArrays[array];
    putChange(Kind::Removal, array, slot, countBefore, 0, a.before + size_t(slot) * a.record, a.record);
}

void addChanges(const Pending& p, const Head& after) {
    if (p.keys) addKeyChange();
    switch (p.touches) {
    case Touches::Nothing: break;
    case Touches::CurrentBrush: case Touches::NewBrush:
        if (p.slot >= 0) addSpans(BrushArray, p.slot);
        if (p.slot >= 0) addSpans(AlignArray, p.slot);
        break;
    case Touches::CurrentEntity: case Touches::NewEntity:
        if (p.slot >= 0) addSpans(EntityArray, p.slot);
        break;
    case Touches::BrushRemoval:
        addRemoval(BrushArray, p.slot, p.before.brushCount, after.brushCount);
        // The rows moved only where a brush from the slot on had its own.
        if (p.slot >= 0 && (beforeBrushes[p.slot].aligned || alignedFrom(p.slot, after.brushCount)))
            addRemoval(AlignArray, p.slot, p.before.brushCount, after.brushCount);
        if (p.before.entityCount >= 0) addRenumber(p.before.entityCount < MAX_ENTITIES ? p.before.entityCount : MAX_ENTITIES);
        break;
    case Touches::EntityRemoval: addRemoval(EntityArray, p.slot, p.before.entityCount, after.entityCount); break;
    case Touches::World: addSpans(WorldArray, 0); break;
    case Touches::Keys: break;
    case Touches::Load: case Touches::Runs: break;
    case Touches::Level:
        addAllSpans(BrushArray, MAX_BRUSHES);
        addAllSpans(AlignArray, MAX_BRUSHES);
        addAllSpans(EntityArray, MAX_ENTITIES);
        addSpans(WorldArray, 0);
        break;
    }
}

// Swaps n bytes, n known here so that the copies are plain moves.
template <size_t n>
void exchange(uint8_t* a, uint8_t* b) {
    uint8_t held[n];
    std::memcpy(held, a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, held, n);
}
static_assert(sizeof(Brush::x) == 16 && sizeof(Brush::texture[0]) == 16 && sizeof(Brush::faceHidden) == 12 &&
              sizeof(Brush::hidden) == 2 && sizeof(Brush::aligned) == 2);

// Undo (forward false) and redo of one change, from the live state it
// left or the one before it.
void applyChange(const Change& c, uint8_t* data, bool forward) {
    if (c.kind == Kind::Keys) {
        applyKeyChange(data, forward);
        return;
    }
    const ArrayInfo& a = kArrays[c.array];
    uint8_t* slot = a.live + size_t(c.slot) * a.record;
    switch (c.kind) {
    case Kind::Span: {
        uint8_t held[kLargestRecord];
        std::memcpy(held, slot + c.offset, c.length);
        std::memcpy(slot + c.offset, data, c.length);
        std::memcpy(data, held, c.length);
        break;
    }
    case Kind::Removal: {
        size_t later = size_t(c.end - 1 - c.slot) * a.record;
        if (forward) {
            std::memmove(slot, slot + a.record, later);
        } else {
            std::memmove(slot + a.record, slot, later);
            std::memcpy(slot, data, a.record);
        }
        break;
    }
    case Kind::Renumber:
        for (int i = c.slot; i < c.end; i++)
            if (data[(i - c.slot) / 8] & (1u << ((i - c.slot) % 8))) entities[i].brushIndex += forward ? -1u : 1u;
        break;
    case Kind::Keys: break;
    case Kind::Parts: {
        uint8_t* held = data + sizeof(uint16_t) * HISTORY_RUN_SLOTS;
        const uint8_t* end = data + c.length;
        for (int i = c.slot; i < c.end; i++, slot += a.record) {
            uint16_t mask;
            std::memcpy(&mask, data + sizeof mask * size_t(i - c.slot), sizeof mask);
            for (; mask != 0; mask &= uint16_t(mask - 1)) {
                const BrushPart& part = kBrushParts[std::countr_zero(mask)];
                if (size_t(end - held) < part.bytes) return;
                switch (part.bytes) {
                case 16: exchange<16>(slot + part.offset, held); break;
                case 12: exchange<12>(slot + part.offset, held); break;
                default: exchange<2>(slot + part.offset, held); break;
                }
                held += part.bytes;
            }
        }
        break;
    }
    }
}

// Each change laid out from `p` to `end`, with the bytes that follow it.
template <typename Visit>
void forEachChange(uint8_t* p, const uint8_t* end, Visit visit) {
    while (p < end) {
        Change c;
        std::memcpy(&c, p, sizeof c);
        visit(c, p + sizeof c);
        p += sizeof c + c.length;
    }
}

void applyChanges(uint8_t* p, const uint8_t* end, bool forward) {
    forEachChange(p, end, [forward](const Change& c, uint8_t* data) { applyChange(c, data, forward); });
}

// The changes of one step touch disjoint bytes (other slots, regions or
// arrays), so they can be walked in the order they were made either way.
void applyStep(int k, bool forward) {
    uint8_t* step = store + place(k).offset;
    uint8_t* end = step + place(k).bytes;
    StepHead head;
    std::memcpy(&head, step, sizeof head);
    applyChanges(step + sizeof head, end, forward);
    setHead(forward ? head.after : head.before);
    changeCount++;
}

// What a load's run of entities or world settings held before the load
// wrote it.
uint8_t heldRecords[HISTORY_RUN_SLOTS * kLargestRecord];
struct HeldRun {
    int array, first, count;
};
HeldRun heldRun = {-1, 0, 0};

// Whether a load's run is one to keep; it is cut to its array and to the
// most slots of a run.
bool keptRun(uint8_t array, int first, int& count) {
    if (!historyKeepsRuns()) return false;
    const int slots = array == BrushArray || array == AlignArray ? MAX_BRUSHES : array == EntityArray ? MAX_ENTITIES : 1;
    if (first < 0 || first >= slots || count <= 0) return false;
    if (count > HISTORY_RUN_SLOTS) count = HISTORY_RUN_SLOTS;
    if (count > slots - first) count = slots - first;
    return true;
}

// Room for one more run of changed records, as the bound of a step counts
// them; only a slot written twice in a bracket could go past it.
bool roomFor(uint8_t array, int count) {
    return buildSize + size_t(count) * recordBound(kArrays[array].record) <= kMaxStepBytes;
}

// A brush run's Change and its masks go in front of the bytes the load
// notes.
constexpr size_t kRunHead = sizeof(Change) + sizeof(uint16_t) * HISTORY_RUN_SLOTS;
constexpr size_t kRunHeld = size_t{HISTORY_RUN_SLOTS} * sizeof(Brush);
static_assert(kRunHead + kRunHeld <= size_t{HISTORY_RUN_SLOTS} * recordBound(sizeof(Brush)));

// ---- the self-check ----

struct Shadow {
    bool on;
    Brush brushes[MAX_BRUSHES];
    Entity entities[MAX_ENTITIES];
    WorldSettings world;
    FaceAlign align[MAX_BRUSHES][6];
    // Untouched, and so without pages of its own, while the check is off.
    ExtraKeyStore keys;
    int32_t brushCount, entityCount;
    char failure[200];
};
Shadow shadow;

uint8_t* shadowArray(uint8_t array) {
    if (array == BrushArray) return reinterpret_cast<uint8_t*>(shadow.brushes);
    if (array == EntityArray) return reinterpret_cast<uint8_t*>(shadow.entities);
    if (array == AlignArray) return reinterpret_cast<uint8_t*>(shadow.align);
    return reinterpret_cast<uint8_t*>(&shadow.world);
}

void shadowTakeKeys() {
    std::memcpy(shadow.keys.count, extraKeys.count, sizeof extraKeys.count);
    shadow.keys.used = extraKeys.used;
    std::memcpy(shadow.keys.text, extraKeys.text, extraKeys.used);
}

bool shadowKeysSame() {
    return std::memcmp(shadow.keys.count, extraKeys.count, sizeof extraKeys.count) == 0 &&
           shadow.keys.used == extraKeys.used && std::memcmp(shadow.keys.text, extraKeys.text, extraKeys.used) == 0;
}

void shadowTakeLevel() {
    std::memcpy(shadow.brushes, brushes, sizeof brushes);
    std::memcpy(shadow.entities, entities, sizeof entities);
    shadow.world = worldSettings;
    std::memcpy(shadow.align, brushAlign, sizeof brushAlign);
    shadowTakeKeys();
    shadow.brushCount = editorState.brushCount;
    shadow.entityCount = editorState.entityCount;
}

// The live bytes a change names, into the copy, and nothing else.
void shadowTake(const Change& c, const uint8_t* data) {
    const ArrayInfo& a = kArrays[c.array];
    uint8_t* copy = shadowArray(c.array);
    const size_t at = size_t(c.slot) * a.record;
    switch (c.kind) {
    case Kind::Span: std::memcpy(copy + at + c.offset, a.live + at + c.offset, c.length); break;
    case Kind::Removal: std::memcpy(copy + at, a.live + at, size_t(c.end - c.slot) * a.record); break;
    case Kind::Renumber:
        for (int i = c.slot; i < c.end; i++)
            if (data[(i - c.slot) / 8] & (1u << ((i - c.slot) % 8))) shadow.entities[i].brushIndex = entities[i].brushIndex;
        break;
    case Kind::Parts:
        for (int i = c.slot; i < c.end; i++) {
            uint16_t mask;
            std::memcpy(&mask, data + sizeof mask * size_t(i - c.slot), sizeof mask);
            for (; mask != 0; mask &= uint16_t(mask - 1)) {
                const BrushPart& part = kBrushParts[std::countr_zero(mask)];
                const size_t from = size_t(i) * a.record + part.offset;
                std::memcpy(copy + from, a.live + from, part.bytes);
            }
        }
        break;
    case Kind::Keys: shadowTakeKeys(); break;
    }
}

void shadowTakeStep(int k) {
    uint8_t* step = store + place(k).offset;
    uint8_t* end = step + place(k).bytes;
    forEachChange(step + sizeof(StepHead), end, shadowTake);
    shadow.brushCount = editorState.brushCount;
    shadow.entityCount = editorState.entityCount;
}

void fail(const char* after, const char* what, int slot, uint32_t byte) {
    if (shadow.failure[0] != '\0') return;
    std::snprintf(shadow.failure, sizeof shadow.failure, "after %s: %s %d differs from what the history holds at byte %u",
                  after, what, slot, unsigned(byte));
}

// Runs of records compare whole; in one that differs, a record whose
// content agrees differs in its view scratch alone, which the copy takes.
void shadowCompare(uint8_t array, int slots, const char* after, const char* what) {
    constexpr int kRun = 16;
    const ArrayInfo& a = kArrays[array];
    uint8_t* copy = shadowArray(array);
    for (int i = 0; i < slots; i += kRun) {
        int n = slots - i < kRun ? slots - i : kRun;
        size_t at = size_t(i) * a.record;
        if (std::memcmp(a.live + at, copy + at, size_t(n) * a.record) == 0) continue;
        for (int k = i; k < i + n; k++) {
            const uint8_t* live = a.live + size_t(k) * a.record;
            uint8_t* held = copy + size_t(k) * a.record;
            bool same = true;
            for (const Region& r : a.content)
                if (r.length != 0 && std::memcmp(live + r.offset, held + r.offset, r.length) != 0) {
                    fail(after, what, k, firstDifference(live, held, r.offset, r.offset + r.length));
                    same = false;
                }
            if (same) std::memcpy(held, live, a.record);
        }
    }
}

const char* kTouchesNames[] = {"a key naming nothing", "a key naming the current brush", "a key naming a new brush",
                               "a key naming a brush removal", "a key naming the current entity",
                               "a key naming a new entity", "a key naming an entity removal",
                               "a key naming the world settings", "a key naming the extra keys",
                               "a key naming the whole level", "a load", "an operation on many brushes"};
static_assert(sizeof kTouchesNames / sizeof kTouchesNames[0] == size_t(Touches::Runs) + 1);

void shadowCheck(const char* after) {
    if (!shadow.on || shadow.failure[0] != '\0') return;
    if (shadow.brushCount != editorState.brushCount || shadow.entityCount != editorState.entityCount)
        std::snprintf(shadow.failure, sizeof shadow.failure,
                      "after %s: the counts are %d brushes and %d entities, the history holds %d and %d", after,
                      int(editorState.brushCount), int(editorState.entityCount), int(shadow.brushCount),
                      int(shadow.entityCount));
    shadowCompare(BrushArray, MAX_BRUSHES, after, "brush");
    shadowCompare(EntityArray, MAX_ENTITIES, after, "entity");
    if (std::memcmp(&shadow.world, &worldSettings, sizeof worldSettings) != 0) fail(after, "world settings", 0, 0);
    shadowCompare(AlignArray, MAX_BRUSHES, after, "alignment of brush");
    if (!shadowKeysSame()) fail(after, "the extra keys", 0, 0);
}

}  // namespace

void historySelfCheck(bool on) {
    shadow.on = on;
    shadow.failure[0] = '\0';
    if (on) shadowTakeLevel();
}

const char* historySelfCheckFailure() { return shadow.failure; }

bool historyKeepsLoad() { return pending.open && pending.touches == Touches::Load; }
bool historyKeepsRuns() { return pending.open && (pending.touches == Touches::Load || pending.touches == Touches::Runs); }

uint8_t* historyBrushRunBytes() {
    if (!historyKeepsRuns() || !roomFor(BrushArray, HISTORY_RUN_SLOTS)) return nullptr;
    return build + buildSize + kRunHead;
}

void historyKeepBrushRun(int first, int count, const uint16_t changed[], size_t heldBytes) {
    if (historyBrushRunBytes() == nullptr || !keptRun(BrushArray, first, count)) return;
    // The masks and the bytes agree as the load noted them; an undo walks
    // no further than the bytes kept, whatever the masks say.
    constexpr uint16_t kAllParts = uint16_t((1u << BRUSH_PART_COUNT) - 1);
    uint16_t masks[HISTORY_RUN_SLOTS] = {};
    unsigned any = 0;
    for (int k = 0; k < count; k++) any |= masks[k] = changed[k] & kAllParts;
    const size_t bytes = heldBytes < kRunHeld ? heldBytes : kRunHeld;
    if (any == 0 || bytes == 0) return;
    Change c = {Kind::Parts, BrushArray, first, first + count, 0, uint32_t(sizeof masks + bytes)};
    std::memcpy(build + buildSize, &c, sizeof c);
    std::memcpy(build + buildSize + sizeof c, masks, sizeof masks);
    buildSize += kRunHead + bytes;
}

void historyKeepAlignRow(int slot) {
    int one = 1;
    if (!keptRun(AlignArray, slot, one) || !roomFor(AlignArray, 1)) return;
    putChange(Kind::Span, AlignArray, slot, slot + 1, 0, brushAlign[slot], kAlignRow);
}

void historyBeforeRun(HistoryRecords records, int first, int count) {
    const uint8_t array = uint8_t(records);
    if (!keptRun(array, first, count)) return;
    const ArrayInfo& a = kArrays[array];
    std::memcpy(heldRecords, a.live + size_t(first) * a.record, size_t(count) * a.record);
    heldRun = {array, first, count};
}

void historyAfterRun(HistoryRecords records, int first, int count) {
    const uint8_t array = uint8_t(records);
    if (!keptRun(array, first, count)) return;
    if (heldRun.array != array || heldRun.first != first || heldRun.count != count) return;
    heldRun.array = -1;
    const ArrayInfo& a = kArrays[array];
    if (std::memcmp(a.live + size_t(first) * a.record, heldRecords, size_t(count) * a.record) == 0) return;
    if (!roomFor(array, count)) return;
    for (int k = 0; k < count; k++) addSpansAgainst(array, first + k, heldRecords + size_t(k) * a.record);
}

void historyBegin(Touches touches) {
    if (pending.open) historyEnd();
    pending = {touches != Touches::Nothing, touches, headNow(), -1, kUnnamedStep, touchesKeys(touches)};
    // The step's head is written at its end, in front of the changes a
    // load hands over while it runs.
    buildSize = sizeof(StepHead);
    heldRun.array = -1;
    if (pending.open) takeBefore(pending);
}

void historyEnd() {
    if (!pending.open) {
        shadowCheck(kTouchesNames[0]);
        return;
    }
    pending.open = false;
    Head after = headNow();
    StepHead head = {pending.before, after};
    std::memcpy(build, &head, sizeof head);
    addChanges(pending, after);
    bool counts = after.brushCount != pending.before.brushCount || after.entityCount != pending.before.entityCount;
    if (buildSize > sizeof head || counts) {
        storeStep();
        if (shadow.on) shadowTakeStep(doneSteps - 1);
    }
    shadowCheck(kTouchesNames[int(pending.touches)]);
}

void historyName(const char* name) { pending.name = name ? name : kUnnamedStep; }
const char* historyUndoName() { return doneSteps > 0 ? place(doneSteps - 1).name : nullptr; }
const char* historyRedoName() { return doneSteps < stepCount ? place(doneSteps).name : nullptr; }

void historyCancel() {
    if (!pending.open) return;
    pending.open = false;
    addChanges(pending, headNow());
    // The changes touch disjoint bytes, so walking them in order takes
    // the level back as an undo of the step would.
    applyChanges(build + sizeof(StepHead), build + buildSize, false);
    setHead(pending.before);
}

bool historyUndo() {
    if (pending.open) historyEnd();
    if (doneSteps == 0) return false;
    doneSteps--;
    applyStep(doneSteps, false);
    if (shadow.on) shadowTakeStep(doneSteps);
    shadowCheck("an undo");
    return true;
}

bool historyRedo() {
    if (pending.open) historyEnd();
    if (doneSteps == stepCount) return false;
    applyStep(doneSteps, true);
    if (shadow.on) shadowTakeStep(doneSteps);
    doneSteps++;
    shadowCheck("a redo");
    return true;
}

void historyReset() {
    if (shadow.on) shadowTakeLevel();
    pending.open = false;
    firstStep = stepCount = doneSteps = 0;
    basePosition = savedPosition = 0;
    changeCount = keptChangeCount = 0;
    storedBytes = 0;
}

int historyUndoable() { return doneSteps; }
int historyRedoable() { return stepCount - doneSteps; }
size_t historyBytes() { return storedBytes; }
size_t historyLastStepBytes() { return doneSteps > 0 ? place(doneSteps - 1).bytes : 0; }

void historyMarkSaved() {
    if (pending.open) historyEnd();
    savedPosition = basePosition + doneSteps;
    keptChangeCount = changeCount;
}
bool historyAtSaved() { return savedPosition == basePosition + doneSteps; }
uint64_t historyChanges() { return changeCount; }

void historyMarkKept() {
    if (pending.open) historyEnd();
    keptChangeCount = changeCount;
}
uint64_t historyChangesSinceKept() { return changeCount - keptChangeCount; }
