// The stored fields of an entity, one row each: where the field lives in the
// record, which class bit makes it apply, and how the prompts, the panel and
// the map file name it. The project file stores the rows in table order (the
// record's order); create and edit, the panel and the map export each keep
// their own order as a list of rows. Reading a map looks keys up here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/classes.h"
#include "core/world.h"

// One name per row, in table order; the names are the record's members.
enum class EntityFieldId : uint8_t {
    classIndex,
    originX,
    originY,
    originZ,
    angle,
    spawnflags,
    light,
    style,
    killtarget,
    target,
    targetname,
    delay,
    map,
    speed,
    sounds,
    wait,
    lip,
    height,
    dmg,
    mangleX,
    mangleY,
    mangleZ,
    useMessage,
    message,
    brushIndex,
    health,
    count,
};
constexpr int ENTITY_FIELD_COUNT = static_cast<int>(EntityFieldId::count) + 1;

struct EntityField {
    EntityFieldId id;
    const char* member;
    // Where the member lives in Entity and how it is typed there: a number
    // of 2 or 4 bytes, signed or not, or a text of `bytes` characters.
    uint16_t offset;
    uint8_t bytes;
    bool isSigned;
    bool isText;
    // The class bit that makes the field apply; 0 for one every entity has.
    FieldMask bit;
    // What create and edit ask, null when they ask nothing of their own; a
    // number's field takes `digits` digits, a text one character less than
    // its width.
    const char* prompt;
    uint8_t digits;
    // The panel line's label, null when the panel shows no line.
    const char* panelLabel;
    // The map file's key, null when the field has none. "origin" and
    // "mangle" hold three numbers: the key sits on the first of three rows
    // that follow each other, with keyParts 3.
    const char* mapKey;
    uint8_t keyParts;
    // A number key also written when its value is 0.
    bool keyWhenZero;
    // Written to the map as the letter t followed by the number.
    bool isTargetName;
};

// The member's name, place, width and sign, all from the record itself.
#define ENTITY_MEMBER(m)                                                                  \
    EntityFieldId::m, #m, static_cast<uint16_t>(offsetof(Entity, m)), sizeof(Entity::m), \
        std::is_signed_v<decltype(Entity::m)>, std::is_array_v<decltype(Entity::m)>

inline constexpr EntityField kEntityFields[ENTITY_FIELD_COUNT] = {
    // member, class bit, prompt and its digits, panel label, map key and its parts, written when 0, t name
    {ENTITY_MEMBER(classIndex), 0,               nullptr,                0, nullptr,    nullptr,      1, false, false},
    {ENTITY_MEMBER(originX),    FieldOrigin,     "Origin X: ",           5, "Org X: ",  "origin",     3, true,  false},
    {ENTITY_MEMBER(originY),    FieldOrigin,     "Origin Y: ",           5, "Org Y: ",  nullptr,      1, true,  false},
    {ENTITY_MEMBER(originZ),    FieldOrigin,     "Origin Z: ",           5, "Org Z: ",  nullptr,      1, true,  false},
    {ENTITY_MEMBER(angle),      FieldAngle,      "Angle: ",              3, "Angle: ",  "angle",      1, true,  false},
    {ENTITY_MEMBER(spawnflags), FieldSpawnflags, "Spawnflags: ",         5, "Spawn: ",  "spawnflags", 1, false, false},
    {ENTITY_MEMBER(light),      FieldLight,      "Light: ",              5, "Light: ",  "light",      1, false, false},
    {ENTITY_MEMBER(style),      FieldStyle,      "Style: ",              5, "Style: ",  "style",      1, false, false},
    {ENTITY_MEMBER(killtarget), FieldKilltarget, "Killtarget: ",         5, "KTarg: ",  "killtarget", 1, false, true},
    {ENTITY_MEMBER(target),     FieldTarget,     "Target: ",             5, "Targ : t", "target",     1, false, true},
    {ENTITY_MEMBER(targetname), FieldTargetname, "Targetname: ",         5, "TName: t", "targetname", 1, false, true},
    {ENTITY_MEMBER(delay),      FieldDelay,      "Delay: ",              5, nullptr,    "delay",      1, false, false},
    {ENTITY_MEMBER(map),        FieldMap,        "Map: ",                0, "Map  : ",  "map",        1, false, false},
    {ENTITY_MEMBER(speed),      FieldSpeed,      "Speed: ",              5, "Speed: ",  "speed",      1, false, false},
    {ENTITY_MEMBER(sounds),     FieldSounds,     "Sound: ",              5, "Snds : ",  "sounds",     1, false, false},
    {ENTITY_MEMBER(wait),       FieldWait,       "Wait: ",               5, "Wait : ",  "wait",       1, false, false},
    {ENTITY_MEMBER(lip),        FieldLip,        "Lip: ",                5, "Lip  : ",  "lip",        1, false, false},
    {ENTITY_MEMBER(height),     FieldHeight,     "Height: ",             5, "Height:",  "height",     1, false, false},
    {ENTITY_MEMBER(dmg),        FieldDmg,        "Damage: ",             5, "DMG  : ",  "dmg",        1, false, false},
    {ENTITY_MEMBER(mangleX),    FieldMangle,     "Mangle X: ",           5, "MangX: ",  "mangle",     3, true,  false},
    {ENTITY_MEMBER(mangleY),    FieldMangle,     "Mangle Y: ",           5, "MangY: ",  nullptr,      1, true,  false},
    {ENTITY_MEMBER(mangleZ),    FieldMangle,     "Mangle Z: ",           5, "MangZ: ",  nullptr,      1, true,  false},
    {ENTITY_MEMBER(useMessage), FieldMessage,    "Use Message? (Y/N)",   0, nullptr,    nullptr,      1, false, false},
    {ENTITY_MEMBER(message),    FieldMessage,    "Enter message (top):", 0, nullptr,    "message",    1, false, false},
    {ENTITY_MEMBER(brushIndex), FieldBrush,      "Attaches to brush: ",  5, "Brush: ",  nullptr,      1, false, false},
    {ENTITY_MEMBER(health),     FieldHealth,     "Health: ",             5, nullptr,    "health",     1, false, false},
    {ENTITY_MEMBER(count),      FieldCount,      "Count: ",              5, nullptr,    "count",      1, false, false},
};
// useMessage is the message's switch: 1 when the message goes to the map.

#undef ENTITY_MEMBER

constexpr const EntityField& entityField(EntityFieldId id) { return kEntityFields[static_cast<int>(id)]; }

// The rows cover the record in its order, each once, and leave out only the
// view scratch, which nothing stores.
constexpr bool fieldTableMatchesRecord() {
    size_t next = 0;
    for (int i = 0; i < ENTITY_FIELD_COUNT; i++) {
        const EntityField& f = kEntityFields[i];
        if (static_cast<int>(f.id) != i) return false;
        if (f.offset == offsetof(Entity, viewX)) return false;
        if (next == offsetof(Entity, viewX)) next = offsetof(Entity, viewY) + sizeof(Entity::viewY);
        if (!f.isText && f.bytes != 2 && f.bytes != 4) return false;
        // Only the padding that aligns a number may lie between two rows.
        size_t align = f.isText ? 1 : f.bytes;
        if (f.offset != (next + align - 1) / align * align) return false;
        next = f.offset + f.bytes;
    }
    return next + alignof(Entity) > sizeof(Entity);
}
static_assert(fieldTableMatchesRecord(), "the field table must list the record's stored members in order");

// ---- Reading and storing a field of a record ------------------------------
// Inline, so that a loop over the constant table (the project file's) comes
// down to loads and stores at fixed offsets.

// The member's bytes in the record. Copied through memcpy, so a number is
// read and written as the type the record gives it.
inline unsigned char* fieldBytes(Entity& e, const EntityField& f) {
    return reinterpret_cast<unsigned char*>(&e) + f.offset;
}

inline const unsigned char* fieldBytes(const Entity& e, const EntityField& f) {
    return reinterpret_cast<const unsigned char*>(&e) + f.offset;
}

template <typename T>
T loadField(const Entity& e, const EntityField& f) {
    T v;
    std::memcpy(&v, fieldBytes(e, f), sizeof v);
    return v;
}

// A number field's value, signed or unsigned as the record types it.
inline long long fieldNumber(const Entity& e, const EntityField& f) {
    if (f.bytes == 2 && f.isSigned) return loadField<int16_t>(e, f);
    if (f.bytes == 2) return loadField<uint16_t>(e, f);
    if (f.isSigned) return loadField<int32_t>(e, f);
    return loadField<uint32_t>(e, f);
}

// Stores the value's low `bytes` bytes, as a number typed at a prompt is
// stored: a 16-bit field keeps the low 16 bits of -1 or 70000. Signed and
// unsigned fields of one width hold the same bits.
inline void storeWrapped(Entity& e, const EntityField& f, long long value) {
    if (f.bytes == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(fieldBytes(e, f), &v, sizeof v);
    } else {
        uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(fieldBytes(e, f), &v, sizeof v);
    }
}

// A text field's characters: `bytes` of them, ended by a NUL within them
// or not at all.
inline char* fieldText(Entity& e, const EntityField& f) { return reinterpret_cast<char*>(fieldBytes(e, f)); }

inline const char* fieldText(const Entity& e, const EntityField& f) {
    return reinterpret_cast<const char*>(fieldBytes(e, f));
}

// Whether a number field's width and sign hold the value; never a text's.
bool numberFits(const EntityField& f, long long value);

// Stores the value when it fits and says whether it did; the field keeps
// its old value when it does not.
bool storeNumber(Entity& e, const EntityField& f, long long value);

// The row that holds a map key (the first of three for "origin" and
// "mangle"), or null when no field has that key. The key is compared
// exactly, over its `length` characters.
const EntityField* fieldByMapKey(const char* key, size_t length);
