// The fixed table of entity classes. An entity stores only its row's index
// (also in the project file), so rows are never inserted, removed or moved.
#pragma once
#include <cstdint>

// Which fields of an Entity apply to a class; each bit is tested alone.
using FieldMask = uint32_t;
constexpr FieldMask FieldBrush = 0x1;
constexpr FieldMask FieldOrigin = 0x2;
constexpr FieldMask FieldAngle = 0x4;
constexpr FieldMask FieldSpawnflags = 0x8;
constexpr FieldMask FieldLight = 0x10;
constexpr FieldMask FieldStyle = 0x20;
constexpr FieldMask FieldKilltarget = 0x40;
constexpr FieldMask FieldTarget = 0x80;
constexpr FieldMask FieldTargetname = 0x100;
constexpr FieldMask FieldDelay = 0x200;
constexpr FieldMask FieldSpeed = 0x400;
constexpr FieldMask FieldSounds = 0x800;
constexpr FieldMask FieldWait = 0x1000;
constexpr FieldMask FieldLip = 0x2000;
constexpr FieldMask FieldHeight = 0x4000;
constexpr FieldMask FieldDmg = 0x8000;
constexpr FieldMask FieldMangle = 0x10000;
constexpr FieldMask FieldMap = 0x20000;
constexpr FieldMask FieldMessage = 0x40000;
constexpr FieldMask FieldHealth = 0x80000;
constexpr FieldMask FieldCount = 0x100000;

struct EntityClass {
    const char* classname;
    FieldMask fieldMask;
};

constexpr int ENTITY_CLASS_COUNT = 92;
extern const EntityClass kEntityClasses[ENTITY_CLASS_COUNT];

// The class of an entity's stored index, or null when the index names none.
inline const EntityClass* entityClassAt(unsigned index) {
    return index < ENTITY_CLASS_COUNT ? &kEntityClasses[index] : nullptr;
}

// The index of the class named `name` (`length` bytes, no NUL needed),
// compared exactly as the game does; -1 when no class has that name.
int entityClassIndex(const char* name, int length);
