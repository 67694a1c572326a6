#include "files/project.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/classes.h"
#include "core/fields.h"
#include "core/history.h"
#include "platform/bytes.h"
#include "platform/durable_save.h"
#include "platform/whole_file.h"

namespace {

// Corners are stored corner by corner, then each face's flag with its name.
void putBrush(ByteWriter& w, const Brush& b) {
    for (int k = 0; k < 8; k++) {
        putI16(w, b.x[k]);
        putI16(w, b.y[k]);
        putI16(w, b.z[k]);
    }
    for (int f = 0; f < 6; f++) {
        putU16(w, b.faceHidden[f]);
        putBytes(w, b.texture[f], sizeof b.texture[f]);
    }
    putU16(w, b.hidden);
}

// Loading decodes only a file whose length checkProject has matched to
// its counts, so every field is known to be there: the cursor reads on
// without a bound per field, still byte by byte and little-endian.
struct Cursor {
    const uint8_t* p;
};

inline uint16_t readU16(Cursor& c) {
    uint16_t v = loadU16(c.p);
    c.p += 2;
    return v;
}

inline uint32_t readU32(Cursor& c) {
    uint32_t v = loadU32(c.p);
    c.p += 4;
    return v;
}

inline int16_t readI16(Cursor& c) { return static_cast<int16_t>(readU16(c)); }
inline int32_t readI32(Cursor& c) { return static_cast<int32_t>(readU32(c)); }

inline void readBytes(Cursor& c, void* out, size_t n) {
    std::memcpy(out, c.p, n);
    c.p += n;
}

// Four values of one axis, from corners `first` to `first` + 3 of a record
// that holds x, y, z of each corner in turn, packed in memory order.
inline uint64_t axisQuad(const uint8_t* corners, int axis, int first) {
    const uint8_t* v = corners + 6 * first + 2 * axis;
    return static_cast<uint64_t>(loadU16(v)) | static_cast<uint64_t>(loadU16(v + 6)) << 16 |
           static_cast<uint64_t>(loadU16(v + 12)) << 32 | static_cast<uint64_t>(loadU16(v + 18)) << 48;
}

inline void storeQuad(int16_t* out, uint64_t quad) { std::memcpy(out, &quad, sizeof quad); }

void getCorners(Cursor& r, Brush& b) {
    if constexpr (std::endian::native == std::endian::little) {
        // One store fills four slots of an axis: the corner stores are most
        // of what loading a full level costs.
        storeQuad(b.x, axisQuad(r.p, 0, 0));
        storeQuad(b.x + 4, axisQuad(r.p, 0, 4));
        storeQuad(b.y, axisQuad(r.p, 1, 0));
        storeQuad(b.y + 4, axisQuad(r.p, 1, 4));
        storeQuad(b.z, axisQuad(r.p, 2, 0));
        storeQuad(b.z + 4, axisQuad(r.p, 2, 4));
        r.p += 48;
    } else {
        for (int k = 0; k < 8; k++) {
            b.x[k] = readI16(r);
            b.y[k] = readI16(r);
            b.z[k] = readI16(r);
        }
    }
}

// The section's alignment records, walked brush by brush as the brushes
// load: checkSection has found them in order, each naming a brush of the
// file.
struct AlignCursor {
    const uint8_t* p;
    uint32_t left;
};

float floatAt(const uint8_t* p) { return std::bit_cast<float>(loadU32(p)); }

// Whether the cursor's next record is one of brush i's.
bool alignsBrush(const AlignCursor& a, int i) { return a.left > 0 && loadU16(a.p) == i; }

// The six faces' alignment of brush i: the default, then what the section
// gives.
void alignOf(AlignCursor& a, int i, FaceAlign out[6]) {
    static_assert(sizeof(FaceAlign) == 20 && PROJECT_ALIGN_BYTES == 3 + sizeof(FaceAlign));
    // Faces come in order, so those between two records, and after the
    // last, are the default ones; a brush aligned on every face writes
    // each face once.
    int next = 0;
    while (alignsBrush(a, i)) {
        const int f = a.p[2];
        for (; next < f; next++) out[next] = kDefaultAlign;
        FaceAlign& to = out[f];
        if constexpr (std::endian::native == std::endian::little) std::memcpy(&to, a.p + 3, sizeof to);
        else to = {floatAt(a.p + 3), floatAt(a.p + 7), floatAt(a.p + 11), floatAt(a.p + 15), floatAt(a.p + 19)};
        next = f + 1;
        a.p += PROJECT_ALIGN_BYTES;
        a.left--;
    }
    for (; next < 6; next++) out[next] = kDefaultAlign;
}

void getBrush(Cursor& r, Brush& b, AlignCursor& a, int i) {
    getCorners(r, b);
    for (int f = 0; f < 6; f++) {
        b.faceHidden[f] = readU16(r);
        readBytes(r, b.texture[f], sizeof b.texture[f]);
    }
    b.hidden = readU16(r);
    b.aligned = alignsBrush(a, i);
    if (b.aligned) alignOf(a, i, brushAlign[i]);
}

// Sixteen bytes at a time for the load that keeps what it changes: in one
// register where there is SSE2, as two words elsewhere.
#if defined(__SSE2__)
using Chunk = __m128i;
inline Chunk loadChunk(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void storeChunk(void* p, Chunk c) { _mm_storeu_si128(static_cast<__m128i*>(p), c); }
inline bool sameChunk(Chunk a, Chunk b) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF; }
// Whether six chunks equal the six that follow each other from `at`.
inline bool sameSix(Chunk a, Chunk b, Chunk c, Chunk d, Chunk e, Chunk f, const void* at) {
    const uint8_t* o = static_cast<const uint8_t*>(at);
    __m128i same = _mm_and_si128(_mm_cmpeq_epi8(a, loadChunk(o)), _mm_cmpeq_epi8(b, loadChunk(o + 16)));
    same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi8(c, loadChunk(o + 32)), _mm_cmpeq_epi8(d, loadChunk(o + 48))));
    same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi8(e, loadChunk(o + 64)), _mm_cmpeq_epi8(f, loadChunk(o + 80))));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
// The chunk whose first eight bytes are `low`'s, in memory order, on a
// little-endian host.
inline Chunk chunkOfWords(uint64_t low, uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#else
struct Chunk {
    uint64_t lo, hi;
};
inline Chunk loadChunk(const void* p) {
    Chunk c;
    std::memcpy(&c, p, sizeof c);
    return c;
}
inline void storeChunk(void* p, Chunk c) { std::memcpy(p, &c, sizeof c); }
inline bool sameChunk(Chunk a, Chunk b) { return ((a.lo ^ b.lo) | (a.hi ^ b.hi)) == 0; }
inline bool sameSix(Chunk a, Chunk b, Chunk c, Chunk d, Chunk e, Chunk f, const void* at) {
    const uint8_t* o = static_cast<const uint8_t*>(at);
    return sameChunk(a, loadChunk(o)) && sameChunk(b, loadChunk(o + 16)) && sameChunk(c, loadChunk(o + 32)) &&
           sameChunk(d, loadChunk(o + 48)) && sameChunk(e, loadChunk(o + 64)) && sameChunk(f, loadChunk(o + 80));
}
inline Chunk chunkOfWords(uint64_t low, uint64_t high) { return {low, high}; }
#endif

// The eight values of one axis of a record's corners.
inline Chunk axisChunk(const uint8_t* corners, int axis) {
    if constexpr (std::endian::native == std::endian::little) {
        // Built in the register: two stores read back as one would wait.
        return chunkOfWords(axisQuad(corners, axis, 0), axisQuad(corners, axis, 4));
    } else {
        int16_t values[8];
        for (int k = 0; k < 8; k++) values[k] = static_cast<int16_t>(loadU16(corners + 6 * k + 2 * axis));
        return loadChunk(values);
    }
}

// Puts `fresh` in place of the part at `live`; when they differ, the bytes
// it held go to `held`, which moves on past them. True when they differed.
inline bool keepChunk(void* live, Chunk fresh, uint8_t*& held) {
    const Chunk was = loadChunk(live);
    if (sameChunk(fresh, was)) return false;
    storeChunk(live, fresh);
    storeChunk(held, was);
    held += sizeof was;
    return true;
}

// getBrush inside a Load bracket: each part of kBrushParts is written, and
// where it changes what it held is noted in `held`, part by part in their
// order. Returns the parts changed, one bit each.
uint16_t getBrushKeeping(const uint8_t* p, Brush& b, uint16_t aligned, uint8_t*& held) {
    unsigned changed = 0;
    changed |= unsigned(keepChunk(b.x, axisChunk(p, 0), held)) << 0;
    changed |= unsigned(keepChunk(b.y, axisChunk(p, 1), held)) << 1;
    changed |= unsigned(keepChunk(b.z, axisChunk(p, 2), held)) << 2;
    p += 48;
    // The six face flags as a word of four and one of two, in memory order,
    // built in registers for the same reason.
    uint64_t flags, wasFlags;
    uint32_t moreFlags, wasMoreFlags;
    if constexpr (std::endian::native == std::endian::little) {
        flags = loadU16(p) | uint64_t{loadU16(p + 18)} << 16 | uint64_t{loadU16(p + 36)} << 32 |
                uint64_t{loadU16(p + 54)} << 48;
        moreFlags = loadU16(p + 72) | uint32_t{loadU16(p + 90)} << 16;
    } else {
        uint16_t flag[6];
        for (int f = 0; f < 6; f++) flag[f] = loadU16(p + 18 * f);
        std::memcpy(&flags, flag, sizeof flags);
        std::memcpy(&moreFlags, flag + 4, sizeof moreFlags);
    }
    std::memcpy(&wasFlags, b.faceHidden, sizeof wasFlags);
    std::memcpy(&wasMoreFlags, b.faceHidden + 4, sizeof wasMoreFlags);
    std::memcpy(b.faceHidden, &flags, sizeof flags);
    std::memcpy(b.faceHidden + 4, &moreFlags, sizeof moreFlags);
    if (((flags ^ wasFlags) | (moreFlags ^ wasMoreFlags)) != 0) {
        std::memcpy(held, &wasFlags, sizeof wasFlags);
        std::memcpy(held + sizeof wasFlags, &wasMoreFlags, sizeof wasMoreFlags);
        held += sizeof b.faceHidden;
        changed |= 1u << 3;
    }
    // The names are compared together first: a load seldom changes one.
    const Chunk n0 = loadChunk(p + 2), n1 = loadChunk(p + 20), n2 = loadChunk(p + 38), n3 = loadChunk(p + 56),
                n4 = loadChunk(p + 74), n5 = loadChunk(p + 92);
    if (!sameSix(n0, n1, n2, n3, n4, n5, &b.texture)) {
        changed |= unsigned(keepChunk(b.texture[0], n0, held)) << 4;
        changed |= unsigned(keepChunk(b.texture[1], n1, held)) << 5;
        changed |= unsigned(keepChunk(b.texture[2], n2, held)) << 6;
        changed |= unsigned(keepChunk(b.texture[3], n3, held)) << 7;
        changed |= unsigned(keepChunk(b.texture[4], n4, held)) << 8;
        changed |= unsigned(keepChunk(b.texture[5], n5, held)) << 9;
    }
    const uint16_t hidden = loadU16(p + 108), wasHidden = b.hidden;
    b.hidden = hidden;
    if (hidden != wasHidden) {
        std::memcpy(held, &wasHidden, sizeof wasHidden);
        held += sizeof wasHidden;
        changed |= 1u << 10;
    }
    if (b.aligned != aligned) {
        std::memcpy(held, &b.aligned, sizeof b.aligned);
        b.aligned = aligned;
        held += sizeof b.aligned;
        changed |= 1u << 11;
    }
    return static_cast<uint16_t>(changed);
}

// Every brush of the file, run by run, each run's changes handed to the
// history.
void getBrushesKeeping(Cursor& r, int count, AlignCursor& a) {
    static_assert(sizeof(Brush::x) == sizeof(Chunk) && sizeof(Brush::texture[0]) == sizeof(Chunk) &&
                  sizeof(Brush::faceHidden) == 12 && BRUSH_PART_COUNT == 12);
    static_assert(PROJECT_BRUSH_BYTES == 48 + 6 * 18 + 2);
    // The bits getBrushKeeping sets: 0-2 the axes, 3 the face flags, 4-9
    // the names, 10 the hidden flag, 11 the alignment flag.
    static_assert(kBrushParts[0].offset == offsetof(Brush, x) && kBrushParts[2].offset == offsetof(Brush, z) &&
                  kBrushParts[3].offset == offsetof(Brush, faceHidden) &&
                  kBrushParts[4].offset == offsetof(Brush, texture[0]) &&
                  kBrushParts[9].offset == offsetof(Brush, texture[5]) && kBrushParts[10].offset == offsetof(Brush, hidden) &&
                  kBrushParts[11].offset == offsetof(Brush, aligned));
    static uint8_t nowhere[HISTORY_RUN_SLOTS * sizeof(Brush)];
    uint16_t changed[HISTORY_RUN_SLOTS];
    const uint8_t* p = r.p;
    for (int i = 0; i < count; i += HISTORY_RUN_SLOTS) {
        const int n = std::min(HISTORY_RUN_SLOTS, count - i);
        uint8_t* const start = historyBrushRunBytes();
        // Without room in the history the run is still loaded.
        uint8_t* held = start ? start : nowhere;
        unsigned any = 0;
        for (int k = 0; k < n; k++, p += PROJECT_BRUSH_BYTES) {
            // The rows follow once every run is handed over.
            const uint16_t aligned = alignsBrush(a, i + k);
            while (alignsBrush(a, i + k)) {
                a.p += PROJECT_ALIGN_BYTES;
                a.left--;
            }
            any |= changed[k] = getBrushKeeping(p, brushes[i + k], aligned, held);
        }
        if (any != 0 && start) historyKeepBrushRun(i, n, changed, static_cast<size_t>(held - start));
    }
    r.p = p;
}

void putWorld(ByteWriter& w, const WorldSettings& s) {
    putBytes(w, s.wad, sizeof s.wad);
    putBytes(w, s.message, sizeof s.message);
    putI16(w, s.worldtype);
    putI16(w, s.sounds);
    putU16(w, s.light);
}

void getWorld(Cursor& r, WorldSettings& s) {
    readBytes(r, s.wad, sizeof s.wad);
    readBytes(r, s.message, sizeof s.message);
    s.worldtype = readI16(r);
    s.sounds = readI16(r);
    s.light = readU16(r);
}

// An entity record is its fields in table order, the record's own. The
// table is constant, so each walk unfolds into loads and stores at fixed
// offsets, as a list written out by hand would.
constexpr size_t entityRecordBytes() {
    size_t n = 0;
    for (const EntityField& f : kEntityFields) n += f.bytes;
    return n;
}
static_assert(entityRecordBytes() == PROJECT_ENTITY_BYTES);

template <size_t I>
void putEntityField(ByteWriter& w, const Entity& e) {
    constexpr EntityField f = kEntityFields[I];
    if constexpr (f.isText) putBytes(w, fieldText(e, f), f.bytes);
    else if constexpr (f.bytes == 2) putU16(w, static_cast<uint16_t>(fieldNumber(e, f)));
    else putU32(w, static_cast<uint32_t>(fieldNumber(e, f)));
}

template <size_t I>
void getEntityField(Cursor& r, Entity& e) {
    constexpr EntityField f = kEntityFields[I];
    if constexpr (f.isText) readBytes(r, fieldText(e, f), f.bytes);
    else if constexpr (f.bytes == 2) storeWrapped(e, f, readU16(r));
    else storeWrapped(e, f, readU32(r));
}

template <size_t... I>
void putEntityFields(ByteWriter& w, const Entity& e, std::index_sequence<I...>) {
    (putEntityField<I>(w, e), ...);
}

template <size_t... I>
void getEntityFields(Cursor& r, Entity& e, std::index_sequence<I...>) {
    (getEntityField<I>(r, e), ...);
}

void putEntity(ByteWriter& w, const Entity& e) {
    putEntityFields(w, e, std::make_index_sequence<ENTITY_FIELD_COUNT>());
}

void getEntity(Cursor& r, Entity& e) { getEntityFields(r, e, std::make_index_sequence<ENTITY_FIELD_COUNT>()); }

// ---- The section of alignment and extra keys ------------------------------

// A byte the map's syntax could not hold, one bit each: a quote, a DEL, a
// control character.
#if defined(__SSE2__)
inline unsigned unheldBytes(Chunk c) {
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(0x1F)), c);
    const __m128i quote = _mm_cmpeq_epi8(c, _mm_set1_epi8('"'));
    const __m128i del = _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, del))));
}
#endif

}  // namespace

bool projectTextHeld(const uint8_t* text, size_t length, size_t room) {
#if defined(__SSE2__)
    // Most texts are shorter than a chunk: one load, the bytes past the
    // text masked off, where the file holds sixteen bytes from its start.
    if (length < 16 && room < 16) return extraKeyTextHeld(reinterpret_cast<const char*>(text), length);
    if (length == 0) return true;
    if (length < 16) return (unheldBytes(loadChunk(text)) & ((1u << length) - 1)) == 0;
    unsigned unheld = 0;
    size_t i = 0;
    for (; i + 16 <= length; i += 16) unheld |= unheldBytes(loadChunk(text + i));
    if (i < length) unheld |= unheldBytes(loadChunk(text + length - 16));
    return unheld == 0;
#else
    (void)room;
    return extraKeyTextHeld(reinterpret_cast<const char*>(text), length);
#endif
}

namespace {

bool alignedFace(int i, int f) { return brushes[i].aligned && !isDefaultAlign(brushAlign[i][f]); }

uint32_t alignedFaces(int brushCount) {
    uint32_t n = 0;
    for (int i = 0; i < brushCount; i++)
        if (brushes[i].aligned)
            for (int f = 0; f < 6; f++) n += alignedFace(i, f);
    return n;
}

uint32_t keyTotal() {
    uint32_t n = 0;
    for (uint16_t c : extraKeys.count) n += c;
    return n;
}

// The records' bytes; 0 when the level needs no section.
size_t sectionBodyBytes(int brushCount) {
    const uint32_t faces = alignedFaces(brushCount), keys = keyTotal();
    if (faces == 0 && keys == 0) return 0;
    // Each key's text and its NULs are its record's texts and one byte more.
    return 8 + PROJECT_ALIGN_BYTES * faces + (PROJECT_KEY_BYTES - 2) * keys + extraKeys.used;
}

void putFloat(ByteWriter& w, float v) { putU32(w, std::bit_cast<uint32_t>(v)); }

void putSection(ByteWriter& w, int brushCount, size_t body) {
    putBytes(w, PROJECT_SECTION_TAG, sizeof PROJECT_SECTION_TAG);
    putU16(w, PROJECT_SECTION_VERSION);
    putU32(w, static_cast<uint32_t>(body));
    putU32(w, alignedFaces(brushCount));
    for (int i = 0; i < brushCount; i++) {
        for (int f = 0; f < 6 && brushes[i].aligned; f++) {
            if (!alignedFace(i, f)) continue;
            const FaceAlign& a = brushAlign[i][f];
            putU16(w, static_cast<uint16_t>(i));
            const uint8_t face = static_cast<uint8_t>(f);
            putBytes(w, &face, 1);
            putFloat(w, a.shiftS);
            putFloat(w, a.shiftT);
            putFloat(w, a.rotate);
            putFloat(w, a.scaleS);
            putFloat(w, a.scaleT);
        }
    }
    putU32(w, keyTotal());
    for (int o = 0; o < EXTRA_OWNERS; o++) {
        const uint16_t owner = o == EXTRA_WORLD ? PROJECT_WORLD_OWNER : static_cast<uint16_t>(o);
        ExtraKey key = extraKeyAt(o, 0);
        for (int k = 0; k < extraKeys.count[o]; k++, key = extraKeyNext(key)) {
            const size_t keyLength = std::strlen(key.key), valueLength = std::strlen(key.value);
            putU16(w, owner);
            const uint8_t kl = static_cast<uint8_t>(keyLength);
            putBytes(w, &kl, 1);
            putBytes(w, key.key, keyLength);
            putU16(w, static_cast<uint16_t>(valueLength));
            putBytes(w, key.value, valueLength);
        }
    }
}

constexpr uint32_t kDefaultBits[5] = {std::bit_cast<uint32_t>(kDefaultAlign.shiftS),
                                      std::bit_cast<uint32_t>(kDefaultAlign.shiftT),
                                      std::bit_cast<uint32_t>(kDefaultAlign.rotate),
                                      std::bit_cast<uint32_t>(kDefaultAlign.scaleS),
                                      std::bit_cast<uint32_t>(kDefaultAlign.scaleT)};

// Where the section's records stand, once checked.
struct Section {
    const uint8_t* aligns;
    uint32_t alignCount;
    const uint8_t* keys;
    uint32_t keyCount;
    const uint8_t* end;
};

// Inside a Load bracket, after the brushes: the rows of the brushes the
// section names, each handed to the history before it changes.
void getAlignRowsKeeping(const Section& s) {
    AlignCursor a = {s.aligns, s.alignCount};
    while (a.left > 0) {
        const int i = loadU16(a.p);
        FaceAlign row[6];
        alignOf(a, i, row);
        if (std::memcmp(brushAlign[i], row, sizeof row) == 0) continue;
        historyKeepAlignRow(i);
        std::memcpy(brushAlign[i], row, sizeof row);
    }
}

// The alignment records: in order of brush and face, each face once, each
// on a brush of the file, finite, not the default (which is no record).
const char* checkAligns(ByteReader& r, int brushCount, uint32_t count) {
    if (count > static_cast<uint32_t>(6 * brushCount)) return "section names more faces than the brushes have";
    if (!byteRoom(r.size, r.pos, PROJECT_ALIGN_BYTES * count)) return "section cut short in its face alignments";
    int last = -1;
    for (uint32_t n = 0; n < count; n++, r.pos += PROJECT_ALIGN_BYTES) {
        const uint8_t* p = r.data + r.pos;
        const int brush = loadU16(p), face = p[2];
        if (brush >= brushCount || face >= 6) return "face alignment names no face of the level";
        if (brush * 6 + face <= last) return "face alignments out of order";
        last = brush * 6 + face;
        // A float is not finite when its exponent bits are all set; the
        // five are tested together, and against the defaults' bits.
#if defined(__SSE2__)
        // The first four in one register (the file is little-endian, as
        // the register's lanes are), the fifth alone.
        const __m128i four = loadChunk(p + 3), exponents = _mm_set1_epi32(0x7F800000);
        const uint32_t fifth = loadU32(p + 19);
        const bool infinite = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, exponents), exponents)) != 0 ||
                              (fifth & 0x7F800000u) == 0x7F800000u;
        const __m128i defaults = _mm_set_epi32(int(kDefaultBits[3]), int(kDefaultBits[2]), int(kDefaultBits[1]),
                                               int(kDefaultBits[0]));
        const bool differs = _mm_movemask_epi8(_mm_cmpeq_epi32(four, defaults)) != 0xFFFF || fifth != kDefaultBits[4];
#else
        uint32_t infinite = 0, differs = 0;
        for (int v = 0; v < 5; v++) {
            const uint32_t bits = loadU32(p + 3 + 4 * v);
            infinite |= uint32_t((bits & 0x7F800000u) == 0x7F800000u);
            differs |= bits ^ kDefaultBits[v];
        }
#endif
        if (infinite) return "face alignment value is not a number";
        if (!differs) return "face alignment record holds the default";
    }
    return nullptr;
}

// The keys seen for the owner being checked, by a hash of their text: a
// slot belongs to the owner whose stamp it holds, so nothing is cleared
// between owners. MAX_EXTRA_KEYS fill at most a quarter of it.
struct SeenKey {
    uint32_t stamp, hash;
    const uint8_t* key;
    uint8_t length;
};
constexpr uint32_t SEEN_SLOTS = 4 * MAX_EXTRA_KEYS;
SeenKey seenKeys[SEEN_SLOTS];
uint32_t seenStamp = 0;

void startOwner() {
    if (++seenStamp == 0) {
        std::memset(seenKeys, 0, sizeof seenKeys);
        seenStamp = 1;
    }
}

// A key's hash, word by word: the bytes past it are read where the file
// holds them (`room` from its start) and masked off, else the key is
// copied out first, so the same key hashes the same wherever it stands.
uint32_t keyHash(const uint8_t* key, uint8_t length, size_t room) {
    static_assert(EXTRA_KEY_CHARS <= 32);
    uint8_t copy[32];
    const size_t words = (length + 7u) / 8u;
    if (room < 8 * words) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, key, std::min<size_t>(length, sizeof copy));
        key = copy;
    }
    uint64_t h = 0x9E3779B97F4A7C15ull * (length + 1u);
    for (size_t i = 0; i < words; i++) {
        uint64_t w;
        std::memcpy(&w, key + 8 * i, sizeof w);
        const size_t left = length - 8 * i;
        if (left < 8) {
            // The word's first `left` bytes in memory, on either order.
            const unsigned past = unsigned(8 * (8 - left));
            if constexpr (std::endian::native == std::endian::little) w &= ~uint64_t{0} >> past;
            else w &= ~uint64_t{0} << past;
        }
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// True when the owner already has the key; else it is noted.
bool seenBefore(const uint8_t* key, uint8_t length, size_t room) {
    const uint32_t h = keyHash(key, length, room);
    for (uint32_t slot = h % SEEN_SLOTS;; slot = (slot + 1) % SEEN_SLOTS) {
        SeenKey& s = seenKeys[slot];
        if (s.stamp != seenStamp) {
            s = {seenStamp, h, key, length};
            return false;
        }
        if (s.hash == h && s.length == length && std::memcmp(s.key, key, length) == 0) return true;
    }
}

// The pool's text, counts and starts as a check finds them in the file,
// handed over whole once the file is found sound. The text has room past
// the pool for a chunk written beyond a key's end.
struct StagedKeys {
    uint16_t count[EXTRA_OWNERS];
    uint32_t start[EXTRA_OWNERS + 1];
    uint32_t used;
    char text[EXTRA_POOL_BYTES + 32];
};
StagedKeys staged;

// `length` bytes of a key's text and a NUL at `to`: chunk by chunk where the
// file holds them (the chunk's bytes past the text are overwritten by what
// follows, or lie past the pool's end).
inline void stageText(char* to, const uint8_t* from, size_t length, size_t room) {
    if (room >= length + 16) {
        for (size_t i = 0; i < length; i += 16) storeChunk(to + i, loadChunk(from + i));
    } else {
        std::memcpy(to, from, length);
    }
    to[length] = '\0';
}

// The key records: owners in order (entities of the file, then the world),
// at most MAX_EXTRA_KEYS each, texts the editor could have kept, no key
// twice for one owner, all within the pool. The rules are
// extraKeyTextCheck's, asked here of the file's bytes in place, but for a
// fixed field's whole value (isWholeValueKey), which an owner may hold.
const char* checkKeys(ByteReader& r, const uint8_t* entityRecords, int entityCount, uint32_t count) {
    int owner = -1, ofOwner = 0, classIndex = -1;
    size_t pool = 0;
    std::memset(staged.count, 0, sizeof staged.count);
    const uint8_t* p = r.data + r.pos;
    const uint8_t* const end = r.data + r.size;
    for (uint32_t n = 0; n < count; n++) {
        if (end - p < 3) return "section cut short in its keys";
        const int number = loadU16(p);
        const uint8_t keyLength = p[2];
        const uint8_t* const key = p + 3;
        if (end - key < keyLength + 2) return "section cut short in its keys";
        const uint16_t valueLength = loadU16(key + keyLength);
        const uint8_t* const value = key + keyLength + 2;
        if (end - value < valueLength) return "section cut short in its keys";
        p = value + valueLength;
        const int o = number == PROJECT_WORLD_OWNER ? EXTRA_WORLD : number;
        if (o != EXTRA_WORLD && o >= entityCount) return "key of an entity the file does not hold";
        if (o < owner) return "keys out of order";
        if (o != owner) {
            for (int between = owner + 1; between <= o; between++) staged.start[between] = uint32_t(pool);
            owner = o;
            ofOwner = 0;
            classIndex = o == EXTRA_WORLD ? -1 : loadU16(entityRecords + PROJECT_ENTITY_BYTES * o);
            startOwner();
        }
        if (++ofOwner > MAX_EXTRA_KEYS) return "more keys than an entity holds";
        if (keyLength == 0 || keyLength >= EXTRA_KEY_CHARS || valueLength >= EXTRA_VALUE_CHARS ||
            !projectTextHeld(key, keyLength, size_t(end - key)) ||
            !projectTextHeld(value, valueLength, size_t(end - value)) ||
            (isFixedKeyOfClass(classIndex, reinterpret_cast<const char*>(key), keyLength) &&
             !isWholeValueKey(classIndex, reinterpret_cast<const char*>(key), keyLength)))
            return "key the editor cannot hold";
        const size_t at = pool;
        pool += keyLength + valueLength + 2u;
        if (pool > EXTRA_POOL_BYTES) return "keys beyond the editor's room for them";
        if (seenBefore(key, keyLength, size_t(end - key))) return "key given twice";
        stageText(staged.text + at, key, keyLength, size_t(end - key));
        stageText(staged.text + at + keyLength + 1, value, valueLength, size_t(end - value));
        staged.count[o]++;
    }
    for (int after = owner + 1; after <= EXTRA_OWNERS; after++) staged.start[after] = uint32_t(pool);
    staged.used = uint32_t(pool);
    r.pos = size_t(p - r.data);
    return nullptr;
}

const char* checkSection(const uint8_t* data, size_t size, size_t base, int brushCount, int entityCount, Section& s) {
    s = {nullptr, 0, nullptr, 0, data + size};
    if (size == base) return nullptr;
    ByteReader r = {data, size, base, false};
    uint8_t tag[4];
    getBytes(r, tag, sizeof tag);
    const uint16_t version = getU16(r);
    const uint32_t length = getU32(r);
    if (r.bad) return "file length does not match its counts";
    if (std::memcmp(tag, PROJECT_SECTION_TAG, sizeof tag) != 0) return "file length does not match its counts";
    if (version != PROJECT_SECTION_VERSION) return "section of an unknown version";
    if (length != size - r.pos) return "section length does not match the file";
    s.alignCount = getU32(r);
    if (r.bad) return "section cut short";
    s.aligns = data + r.pos;
    if (const char* why = checkAligns(r, brushCount, s.alignCount)) return why;
    s.keyCount = getU32(r);
    if (r.bad) return "section cut short";
    s.keys = data + r.pos;
    const uint8_t* entityRecords = data + base - 8 - PROJECT_ENTITY_BYTES * entityCount;
    if (const char* why = checkKeys(r, entityRecords, entityCount, s.keyCount)) return why;
    if (r.pos != size) return "section length does not match its records";
    if (s.alignCount == 0 && s.keyCount == 0) return "section holds nothing";
    return nullptr;
}

// The keys of a checked section into the pool, as the check staged them.
void getKeys(const Section& s) {
    if (s.keyCount == 0) {
        extraKeysClear();
        return;
    }
    extraKeysLoad(staged.text, staged.used, staged.count, staged.start);
}

size_t projectSizeFor(size_t brushCount, size_t entityCount) {
    return PROJECT_FIXED_BYTES + PROJECT_BRUSH_BYTES * brushCount + PROJECT_ENTITY_BYTES * entityCount;
}

bool countsInRange(int32_t brushCount, int32_t entityCount) {
    return brushCount >= 0 && brushCount <= MAX_BRUSHES && entityCount >= 0 &&
           entityCount <= MAX_ENTITIES;
}

// A selection the file names outside its records would index past them.
int selectionInRange(int32_t current, int count) {
    if (current >= 0 && current < count) return current;
    return count == 0 ? 0 : count - 1;
}

LoadResult bad(const char* reason) { return {LoadStatus::BadFile, reason}; }

}  // namespace

size_t projectSize() {
    const EditorState& s = editorState;
    if (!countsInRange(s.brushCount, s.entityCount)) return projectSizeFor(0, 0);
    const size_t body = sectionBodyBytes(s.brushCount);
    return projectSizeFor(s.brushCount, s.entityCount) + (body ? PROJECT_SECTION_HEAD_BYTES + body : 0);
}

size_t projectBytes(uint8_t* out, size_t capacity) {
    const EditorState& s = editorState;
    if (!countsInRange(s.brushCount, s.entityCount)) return 0;
    ByteWriter w = {out, capacity, 0, false};
    putI32(w, s.brushCount);
    for (int i = 0; i < s.brushCount; i++) putBrush(w, brushes[i]);
    putWorld(w, worldSettings);
    putI32(w, s.entityCount);
    for (int i = 0; i < s.entityCount; i++) putEntity(w, entities[i]);
    putI32(w, s.currentBrush);
    putI32(w, s.currentEntity);
    if (const size_t body = sectionBodyBytes(s.brushCount)) putSection(w, s.brushCount, body);
    return w.bad ? 0 : w.pos;
}

bool saveProjectFile(const char* path) {
    size_t size = projectSize();
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size));
    bool ok = buffer && projectBytes(buffer, size) == size && saveReplacing(path, buffer, size);
    std::free(buffer);
    return ok;
}

namespace {

LoadResult checkWhole(const uint8_t* data, size_t size, Section& section) {
    ByteReader r = {data, size, 0, false};
    int32_t brushCount = getI32(r);
    if (r.bad) return bad("file too short for a brush count");
    if (brushCount < 0 || brushCount > MAX_BRUSHES) return bad("brush count out of range");
    r.pos += PROJECT_BRUSH_BYTES * brushCount + PROJECT_WORLD_BYTES;
    int32_t entityCount = getI32(r);
    if (r.bad) return bad("file too short for its brushes");
    if (entityCount < 0 || entityCount > MAX_ENTITIES) return bad("entity count out of range");
    const size_t base = projectSizeFor(brushCount, entityCount);
    if (size < base) return bad("file length does not match its counts");
    for (int i = 0; i < entityCount; i++) {
        const uint8_t* record = data + r.pos + PROJECT_ENTITY_BYTES * i;
        unsigned classIndex = loadU16(record);
        if (!entityClassAt(classIndex)) return bad("entity class index beyond the class table");
    }
    if (const char* why = checkSection(data, size, base, brushCount, entityCount, section)) return bad(why);
    return {LoadStatus::Loaded, "loaded"};
}

}  // namespace

LoadResult checkProject(const uint8_t* data, size_t size) {
    Section section;
    return checkWhole(data, size, section);
}

LoadResult parseProject(const uint8_t* data, size_t size) {
    Section section;
    LoadResult result = checkWhole(data, size, section);
    if (result.status != LoadStatus::Loaded) return result;
    EditorState& s = editorState;
    Cursor r = {data};
    s.brushCount = readI32(r);
    AlignCursor aligns = {section.aligns, section.alignCount};
    if (historyKeepsLoad()) {
        getBrushesKeeping(r, s.brushCount, aligns);
        getAlignRowsKeeping(section);
    } else {
        for (int i = 0; i < s.brushCount; i++) getBrush(r, brushes[i], aligns, i);
    }
    historyBeforeRun(HistoryRecords::World, 0, 1);
    getWorld(r, worldSettings);
    historyAfterRun(HistoryRecords::World, 0, 1);
    s.entityCount = readI32(r);
    for (int i = 0; i < s.entityCount; i += HISTORY_RUN_SLOTS) {
        const int n = std::min(HISTORY_RUN_SLOTS, s.entityCount - i);
        historyBeforeRun(HistoryRecords::Entities, i, n);
        for (int k = i; k < i + n; k++) getEntity(r, entities[k]);
        historyAfterRun(HistoryRecords::Entities, i, n);
    }
    s.currentBrush = selectionInRange(readI32(r), s.brushCount);
    s.currentEntity = selectionInRange(readI32(r), s.entityCount);
    getKeys(section);
    return result;
}

LoadResult loadProjectFile(const char* path) {
    // One buffer for the program's life: a fresh block of this size for
    // every load came from the system and cost its page faults each time.
    static uint8_t buffer[PROJECT_MAX_BYTES];
    size_t size = 0;
    ReadStatus read = readWholeFile(path, buffer, PROJECT_MAX_BYTES, size);
    LoadResult result = {LoadStatus::CannotOpen, "cannot open the file"};
    if (read == ReadStatus::TooLarge) result = bad("file longer than the largest level");
    if (read == ReadStatus::Ok) result = parseProject(buffer, size);
    return result;
}
