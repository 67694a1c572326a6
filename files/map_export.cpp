#include "files/map_export.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/fields.h"
#include "core/world.h"
#include "files/whole_values.h"
#include "platform/durable_save.h"

namespace {

// Longest lines, from the widest values: a face line is 3 points of three
// 6-character numbers, a 16-character name and the tail (106 bytes); the
// keys of an entity, with a 29-character class name, three 11-character
// origin and mangle numbers and an 80-character message, stay under 700.
constexpr size_t WORLD_BLOCK_MAX = 256;
constexpr size_t BRUSH_MAX = 6 * 112 + 8;  // 6 * FACE_LINE_MAX and the braces
constexpr size_t ENTITY_KEYS_MAX = 1024;
// An aligned face writes five numbers of up to 15 characters in place of
// the default's 10.
constexpr size_t ALIGN_EXTRA_MAX = 5 * 16;

struct TextOut {
    char* pos;
    char* end;
    bool bad;
};

void put(TextOut& o, const char* text, size_t n) {
    if (static_cast<size_t>(o.end - o.pos) < n) {
        o.bad = true;
        return;
    }
    std::memcpy(o.pos, text, n);
    o.pos += n;
}

void put(TextOut& o, const char* text) { put(o, text, std::strlen(text)); }

void putNumber(TextOut& o, long long value) {
    char digits[24];
    auto done = std::to_chars(digits, digits + sizeof digits, value);
    put(o, digits, static_cast<size_t>(done.ptr - digits));
}

// A quote would end the value early for every reader of the format.
void putValueText(TextOut& o, const char* field, int width) {
    int n = fieldLength(field, width);
    for (int i = 0; i < n; i++) put(o, field[i] == '"' ? "'" : &field[i], 1);
}

void keyStart(TextOut& o, const char* key) {
    put(o, "\"");
    put(o, key);
    put(o, "\" \"");
}

void keyEnd(TextOut& o) { put(o, "\"\n"); }

void keyNumber(TextOut& o, const char* key, long long value) {
    keyStart(o, key);
    putNumber(o, value);
    keyEnd(o);
}

void keyText(TextOut& o, const char* key, const char* field, int width) {
    keyStart(o, key);
    putValueText(o, field, width);
    keyEnd(o);
}

// A key whose value is a text as it stands: the key pool's, which holds no
// quote.
void keyWhole(TextOut& o, const char* key, const char* value) {
    keyStart(o, key);
    put(o, value);
    keyEnd(o);
}

// The hot path of a full level: room is checked once per face line, then
// the line is built without further checks.
constexpr size_t FACE_LINE_MAX = 112;

char* putCoordinate(char* p, int16_t value) { return std::to_chars(p, p + 8, value).ptr; }

// The shortest text that reads back as the same float; a scale keeps the
// decimal point the default's "1.0" has.
char* putAlignValue(char* p, float v, bool scale) {
    // A whole value (most shifts and turns) as the integer it is: the same
    // text, and far quicker than the float's shortest form.
    const bool whole = v > -16777216.0f && v < 16777216.0f && v == static_cast<float>(static_cast<int32_t>(v)) &&
                       !(v == 0 && std::signbit(v));
    char* end = whole ? std::to_chars(p, p + 16, static_cast<int32_t>(v)).ptr : std::to_chars(p, p + 16, v).ptr;
    if (scale && std::memchr(p, '.', size_t(end - p)) == nullptr && std::memchr(p, 'e', size_t(end - p)) == nullptr) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    return end;
}

char* putAlign(char* p, const FaceAlign& a) {
    const float values[5] = {a.shiftS, a.shiftT, a.rotate, a.scaleS, a.scaleT};
    for (int v = 0; v < 5; v++) {
        *p++ = ' ';
        p = putAlignValue(p, values[v], v >= 3);
    }
    *p++ = '\n';
    return p;
}

void putFaces(TextOut& o, int i) {
    const Brush& b = brushes[i];
    for (int f = 0; f < 6; f++) {
        const bool aligned = b.aligned && !isDefaultAlign(brushAlign[i][f]);
        if (static_cast<size_t>(o.end - o.pos) < FACE_LINE_MAX + (aligned ? ALIGN_EXTRA_MAX : 0)) {
            o.bad = true;
            return;
        }
        // A face whose corners meet on a line or a point bounds nothing:
        // the brush is a wedge or a pyramid of the faces left.
        int points[3];
        if (!facePlaneCorners(b, f, points)) continue;
        char* p = o.pos;
        for (int n = 0; n < 3; n++) {
            int corner = points[n];
            *p++ = '(';
            *p++ = ' ';
            p = putCoordinate(p, b.x[corner]);
            *p++ = ' ';
            p = putCoordinate(p, b.y[corner]);
            *p++ = ' ';
            p = putCoordinate(p, b.z[corner]);
            std::memcpy(p, " ) ", 3);
            p += 3;
        }
        int length = fieldLength(b.texture[f], sizeof b.texture[f]);
        std::memcpy(p, b.texture[f], length);
        p += length;
        if (aligned) {
            o.pos = putAlign(p, brushAlign[i][f]);
            continue;
        }
        std::memcpy(p, " 0 0 0 1.0 1.0\n", 15);
        o.pos = p + 15;
    }
}

// The owner's keys beyond its fixed fields, in their order; the key pool
// holds no quote. A fixed field's whole value is written in the field's
// place, or not at all: never the key twice.
void putExtraKeys(TextOut& o, int owner) {
    ExtraKey key = extraKeyAt(owner, 0);
    for (int k = 0; k < extraKeyCount(owner); k++, key = extraKeyNext(key))
        if (!isFixedKey(owner, key.key, std::strlen(key.key))) keyWhole(o, key.key, key.value);
}

// The owner's whole values that its fields still hold, by field: the
// user's value once the field holds another.
struct WholeValues {
    const char* of[ENTITY_FIELD_COUNT];
    bool any;
};

WholeValues wholeValuesOf(const Entity& e, int owner) {
    WholeValues w{};
    if (extraKeyCount(owner) == 0) return w;
    ExtraKey key = extraKeyAt(owner, 0);
    for (int k = 0; k < extraKeyCount(owner); k++, key = extraKeyNext(key)) {
        const size_t length = std::strlen(key.key);
        if (!isWholeValueKey(e.classIndex, key.key, length)) continue;
        const EntityField* f = fieldByMapKey(key.key, length);
        if (f && wholeValueHolds(e, *f, key.value, std::strlen(key.value))) {
            w.of[static_cast<int>(f->id)] = key.value;
            w.any = true;
        }
    }
    return w;
}

// The world's whole value of `key`, when its setting still holds it.
const char* worldWhole(const char* key) {
    const int at = extraKeyFind(EXTRA_WORLD, key, std::strlen(key));
    if (at < 0) return nullptr;
    const char* value = extraKeyAt(EXTRA_WORLD, at).value;
    return worldWholeValueHolds(worldSettings, key, value, std::strlen(value)) ? value : nullptr;
}

bool ownsBrush(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldBrush);
}

void putWorldBlock(TextOut& o) {
    const WorldSettings& w = worldSettings;
    const int brushCount = editorState.brushCount;
    put(o, "{\n");
    // A plain level has no whole values: its keys are written as before.
    if (const char* value = worldWhole("sounds")) keyWhole(o, "sounds", value);
    else keyNumber(o, "sounds", w.sounds);
    if (const char* value = worldWhole("worldtype")) keyWhole(o, "worldtype", value);
    else keyNumber(o, "worldtype", w.worldtype);
    if (const char* value = worldWhole("wad")) keyWhole(o, "wad", value);
    else keyText(o, "wad", w.wad, sizeof w.wad);
    put(o, "\"classname\" \"worldspawn\"\n");
    if (const char* value = worldWhole("message")) keyWhole(o, "message", value);
    else keyText(o, "message", w.message, sizeof w.message);
    if (const char* value = worldWhole("light")) keyWhole(o, "light", value);
    else if (w.light != 0) keyNumber(o, "light", w.light);
    putExtraKeys(o, EXTRA_WORLD);

    static bool owned[MAX_BRUSHES];
    std::memset(owned, 0, sizeof owned);
    for (int j = 0; j < editorState.entityCount; j++) {
        const Entity& e = entities[j];
        if (ownsBrush(e) && e.brushIndex < static_cast<uint32_t>(brushCount)) owned[e.brushIndex] = true;
    }
    for (int i = 0; i < brushCount; i++) {
        if (owned[i]) continue;
        put(o, "{\n");
        putFaces(o, i);
        put(o, "}\n");
    }
    put(o, "}\n");
}

// The entity keys after "classname", in the export's order: the rows that
// hold a key, with "origin" and "mangle" on the first of their three.
using F = EntityFieldId;
constexpr EntityFieldId kKeyOrder[] = {
    F::originX, F::angle, F::spawnflags, F::light, F::style, F::killtarget, F::target,
    F::targetname, F::delay, F::speed, F::sounds, F::wait, F::lip, F::height, F::dmg,
    F::mangleX, F::map, F::message, F::health, F::count,
};

// A field's number key: one number, or the three of "origin" and "mangle"
// from the rows that follow each other, separated by blanks. Target
// numbers become names: t followed by the number.
void keyFieldNumbers(TextOut& o, const Entity& e, const EntityField& first) {
    const EntityField* parts = &first;
    keyStart(o, first.mapKey);
    for (int i = 0; i < first.keyParts; i++) {
        if (i > 0) put(o, " ");
        if (first.isTargetName) put(o, "t");
        putNumber(o, fieldNumber(e, parts[i]));
    }
    keyEnd(o);
}

// A key of the class's fields. A text is written also when empty, the
// message only when its switch is on; most numbers only when not 0. A
// whole value the field still holds is written as it is, in its place.
inline void putFieldKey(TextOut& o, const Entity& e, FieldMask mask, const EntityField& f, const WholeValues& w) {
    if (!(mask & f.bit)) return;
    if (w.any && w.of[static_cast<int>(f.id)]) {
        if (f.id != F::message || e.useMessage == 1) keyWhole(o, f.mapKey, w.of[static_cast<int>(f.id)]);
        return;
    }
    if (f.isText) {
        if (f.id == F::message && e.useMessage != 1) return;
        keyText(o, f.mapKey, fieldText(e, f), f.bytes);
    } else if (f.keyWhenZero || fieldNumber(e, f) != 0) {
        keyFieldNumbers(o, e, f);
    }
}

// Unfolded over the constant list, so each key's name, width and rule are
// constants where it is written, as in a list of keys written out by hand.
template <size_t... K>
void putFieldKeys(TextOut& o, const Entity& e, FieldMask mask, const WholeValues& w, std::index_sequence<K...>) {
    (putFieldKey(o, e, mask, entityField(kKeyOrder[K]), w), ...);
}

void putEntityBlock(TextOut& o, const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    if (!c) return;  // the loader refuses such files; nothing to name it by
    const FieldMask mask = c->fieldMask;
    put(o, "{\n");
    keyStart(o, "classname");
    put(o, c->classname);
    keyEnd(o);
    const int owner = static_cast<int>(&e - entities);
    putFieldKeys(o, e, mask, wholeValuesOf(e, owner), std::make_index_sequence<std::size(kKeyOrder)>());
    putExtraKeys(o, owner);
    // A brush index left behind by an edit or a delete names no brush.
    if ((mask & FieldBrush) && e.brushIndex < static_cast<uint32_t>(editorState.brushCount)) {
        put(o, "  {\n");
        putFaces(o, static_cast<int>(e.brushIndex));
        put(o, "  }\n");
    }
    put(o, "}\n");
}

bool countsInRange() {
    const EditorState& s = editorState;
    return s.brushCount >= 0 && s.brushCount <= MAX_BRUSHES && s.entityCount >= 0 &&
           s.entityCount <= MAX_ENTITIES;
}

}  // namespace

// What alignment and extra keys add: the longer face lines, and each key
// with its quotes, blank and line end (the pool holds each with two NULs).
size_t alignAndKeysBound() {
    size_t n = extraKeys.used;
    for (int o = 0; o < EXTRA_OWNERS; o++) n += 4 * size_t(extraKeyCount(o));
    for (int i = 0; i < editorState.brushCount; i++)
        if (brushes[i].aligned)
            for (const FaceAlign& a : brushAlign[i]) n += isDefaultAlign(a) ? 0 : ALIGN_EXTRA_MAX;
    return n;
}

size_t mapSizeBound() {
    if (!countsInRange()) return WORLD_BLOCK_MAX;
    return WORLD_BLOCK_MAX + BRUSH_MAX * editorState.brushCount +
           (ENTITY_KEYS_MAX + BRUSH_MAX) * editorState.entityCount + alignAndKeysBound();
}

size_t formatMap(char* out, size_t capacity) {
    if (!countsInRange()) return 0;
    TextOut o = {out, out + capacity, false};
    putWorldBlock(o);
    for (int j = 0; j < editorState.entityCount; j++) putEntityBlock(o, entities[j]);
    return o.bad ? 0 : static_cast<size_t>(o.pos - out);
}

bool exportMapFile(const char* path) {
    size_t capacity = mapSizeBound();
    char* buffer = static_cast<char*>(std::malloc(capacity));
    if (!buffer) return false;
    size_t length = formatMap(buffer, capacity);
    bool ok = length > 0 && saveReplacing(path, buffer, length);
    std::free(buffer);
    return ok;
}
