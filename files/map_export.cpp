#include "files/map_export.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/world.h"
#include "edit/prompt.h"
#include "entity/classes.h"
#include "files/sink.h"

namespace {

// Longest lines, from the widest values: a face line is 3 points of three
// 6-character numbers, a 16-character name and the tail (106 bytes); the
// keys of an entity, with a 29-character class name, three 11-character
// origin and mangle numbers and an 80-character message, stay under 700.
constexpr size_t WORLD_BLOCK_MAX = 256;
constexpr size_t BRUSH_MAX = 6 * 112 + 8;  // 6 * FACE_LINE_MAX and the braces
constexpr size_t ENTITY_KEYS_MAX = 1024;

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

void keyTriple(TextOut& o, const char* key, int32_t a, int32_t b, int32_t c) {
    keyStart(o, key);
    putNumber(o, a);
    put(o, " ");
    putNumber(o, b);
    put(o, " ");
    putNumber(o, c);
    keyEnd(o);
}

// Target numbers become names: t followed by the number.
void keyTargetName(TextOut& o, const char* key, unsigned value) {
    keyStart(o, key);
    put(o, "t");
    putNumber(o, value);
    keyEnd(o);
}

// The hot path of a full level: room is checked once per face line, then
// the line is built without further checks.
constexpr size_t FACE_LINE_MAX = 112;

char* putCoordinate(char* p, int16_t value) { return std::to_chars(p, p + 8, value).ptr; }

void putFaces(TextOut& o, const Brush& b) {
    for (int f = 0; f < 6; f++) {
        if (static_cast<size_t>(o.end - o.pos) < FACE_LINE_MAX) {
            o.bad = true;
            return;
        }
        char* p = o.pos;
        for (int n = 0; n < 3; n++) {
            int corner = kFacePlanePoints[f][n];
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
        std::memcpy(p, " 0 0 0 1.0 1.0\n", 15);
        o.pos = p + 15;
    }
}

bool ownsBrush(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldBrush);
}

void putWorldBlock(TextOut& o) {
    const WorldSettings& w = worldSettings;
    const int brushCount = editorState.brushCount;
    put(o, "{\n");
    keyNumber(o, "sounds", w.sounds);
    keyNumber(o, "worldtype", w.worldtype);
    keyText(o, "wad", w.wad, sizeof w.wad);
    put(o, "\"classname\" \"worldspawn\"\n");
    keyText(o, "message", w.message, sizeof w.message);
    if (w.light != 0) keyNumber(o, "light", w.light);

    static bool owned[MAX_BRUSHES];
    std::memset(owned, 0, sizeof owned);
    for (int j = 0; j < editorState.entityCount; j++) {
        const Entity& e = entities[j];
        if (ownsBrush(e) && e.brushIndex < static_cast<uint32_t>(brushCount)) owned[e.brushIndex] = true;
    }
    for (int i = 0; i < brushCount; i++) {
        if (owned[i]) continue;
        put(o, "{\n");
        putFaces(o, brushes[i]);
        put(o, "}\n");
    }
    put(o, "}\n");
}

// Keys whose value is written only when it is not 0, in the export's order
// between "angle" and "mangle".
struct NumberKey {
    const char* key;
    FieldMask bit;
    bool isTarget;
    long long (*value)(const Entity&);
};

const NumberKey kNumberKeys[] = {
    {"spawnflags", FieldSpawnflags, false, [](const Entity& e) -> long long { return e.spawnflags; }},
    {"light", FieldLight, false, [](const Entity& e) -> long long { return e.light; }},
    {"style", FieldStyle, false, [](const Entity& e) -> long long { return e.style; }},
    {"killtarget", FieldKilltarget, true, [](const Entity& e) -> long long { return e.killtarget; }},
    {"target", FieldTarget, true, [](const Entity& e) -> long long { return e.target; }},
    {"targetname", FieldTargetname, true, [](const Entity& e) -> long long { return e.targetname; }},
    {"delay", FieldDelay, false, [](const Entity& e) -> long long { return e.delay; }},
    {"speed", FieldSpeed, false, [](const Entity& e) -> long long { return e.speed; }},
    {"sounds", FieldSounds, false, [](const Entity& e) -> long long { return e.sounds; }},
    {"wait", FieldWait, false, [](const Entity& e) -> long long { return e.wait; }},
    {"lip", FieldLip, false, [](const Entity& e) -> long long { return e.lip; }},
    {"height", FieldHeight, false, [](const Entity& e) -> long long { return e.height; }},
    {"dmg", FieldDmg, false, [](const Entity& e) -> long long { return e.dmg; }},
};

void putEntityBlock(TextOut& o, const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    if (!c) return;  // the loader refuses such files; nothing to name it by
    const FieldMask mask = c->fieldMask;
    put(o, "{\n");
    keyStart(o, "classname");
    put(o, c->classname);
    keyEnd(o);
    if (mask & FieldOrigin) keyTriple(o, "origin", e.originX, e.originY, e.originZ);
    if (mask & FieldAngle) keyNumber(o, "angle", e.angle);
    for (const NumberKey& k : kNumberKeys) {
        long long value = k.value(e);
        if (!(mask & k.bit) || value == 0) continue;
        if (k.isTarget) keyTargetName(o, k.key, static_cast<unsigned>(value));
        else keyNumber(o, k.key, value);
    }
    if (mask & FieldMangle) keyTriple(o, "mangle", e.mangleX, e.mangleY, e.mangleZ);
    if (mask & FieldMap) keyText(o, "map", e.map, sizeof e.map);
    if ((mask & FieldMessage) && e.useMessage == 1) keyText(o, "message", e.message, sizeof e.message);
    if ((mask & FieldHealth) && e.health != 0) keyNumber(o, "health", e.health);
    if ((mask & FieldCount) && e.count != 0) keyNumber(o, "count", e.count);
    // A brush index left behind by an edit or a delete names no brush.
    if ((mask & FieldBrush) && e.brushIndex < static_cast<uint32_t>(editorState.brushCount)) {
        put(o, "  {\n");
        putFaces(o, brushes[e.brushIndex]);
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

size_t mapSizeBound() {
    if (!countsInRange()) return WORLD_BLOCK_MAX;
    return WORLD_BLOCK_MAX + BRUSH_MAX * editorState.brushCount +
           (ENTITY_KEYS_MAX + BRUSH_MAX) * editorState.entityCount;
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

void exportMap() {
    if (!promptFileName("Save MAP :", ".map")) return;
    if (!exportMapFile(fileName)) showPromptMessage("Unable to save MAP    ");
}
