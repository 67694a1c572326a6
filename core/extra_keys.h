// The keys an entity or the world holds beyond its fixed fields, in the
// order they were given: sun, fog, light tuning, a mod's own keys. They
// live in one pool shared by the whole level, owner by owner, so a level
// pays for the keys it has, not for 256 full-length keys on each of 1000
// entities (270 MB): each key is its text, a NUL, its value and a NUL.
//
// Owners are the entity slots 0..MAX_ENTITIES-1 and the world
// (EXTRA_WORLD). A slot at or beyond entityCount holds no keys: removing
// an entity takes its keys out with it, so an entity created there starts
// without any.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/world.h"

// Per entity, and for the world.
constexpr int MAX_EXTRA_KEYS = 256;
// A key of up to 31 characters, a value of up to 1023, as fields with their
// NUL.
constexpr int EXTRA_KEY_CHARS = 32;
constexpr int EXTRA_VALUE_CHARS = 1024;
// The whole level's keys and values with their NULs: 16 keys of 500
// characters on every entity, or 64 of 120, fit, and so do the keys any
// map seen so far holds.
constexpr size_t EXTRA_POOL_BYTES = size_t{8} << 20;
constexpr int EXTRA_WORLD = MAX_ENTITIES;
constexpr int EXTRA_OWNERS = MAX_ENTITIES + 1;

struct ExtraKeyStore {
    uint16_t count[EXTRA_OWNERS];
    uint32_t used;  // bytes of text in use
    char text[EXTRA_POOL_BYTES];
};
extern ExtraKeyStore extraKeys;

struct ExtraKey {
    const char* key;    // both NUL-terminated, valid until the next change
    const char* value;
};

enum class KeyRefusal { None, EmptyKey, KeyTooLong, ValueTooLong, Quote, FixedKey, TooManyKeys, PoolFull, Duplicate };
// One short line for the prompt line (22 characters) or an import note.
const char* keyRefusalText(KeyRefusal r);

int extraKeyCount(int owner);
// The k-th key of the owner; k within its count.
ExtraKey extraKeyAt(int owner, int k);
// The key after `key` in its owner's text, without a search from the
// owner's first: a walk over all of an owner's keys is
//   ExtraKey key = extraKeyAt(owner, 0); ... key = extraKeyNext(key);
// for extraKeyCount(owner) keys. Past the owner's last it names the next
// owner's first, so the count ends the walk; past the pool's last, "".
ExtraKey extraKeyNext(const ExtraKey& key);
// The index of the owner's key `key`, -1 when it has none.
int extraKeyFind(int owner, const char* key, size_t length);

// Whether the key and value can be kept: lengths, no quote and no control
// character (the map's syntax could not hold them), not a fixed field of
// the owner (the class of entity `owner`, or the world's).
KeyRefusal extraKeyCheck(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength);
// The owner's fixed fields' keys, classname included; the world's are wad,
// message, worldtype, sounds, light and mapversion, which the export
// writes in its own form.
bool isFixedKey(int owner, const char* key, size_t length);
// The same for an entity of class `classIndex`, or the world for -1.
bool isFixedKeyOfClass(int classIndex, const char* key, size_t length);
// A fixed key whose whole value the owner may hold as a key of its own,
// where its field cannot hold the value exactly: a fraction, a number
// beyond the field's range, a text longer than the field. The map export
// writes it in the field's place while the field still holds what the
// value gave it. Every fixed key but "classname", the target names (the
// export writes its own numbers) and the world's "mapversion".
bool isWholeValueKey(int classIndex, const char* key, size_t length);
// Whether the text holds no quote and no control character, which the
// map's syntax could not hold.
bool extraKeyTextHeld(const char* text, size_t length);
// extraKeyCheck's rules on the text alone, for an owner of that class.
KeyRefusal extraKeyTextCheck(int classIndex, const char* key, size_t keyLength, const char* value, size_t valueLength);

// Each checks as extraKeyCheck does (and the count and the pool) and
// changes nothing when it refuses. A value is set as the value alone is
// checked: the key was checked when it came.
KeyRefusal extraKeyAdd(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength);
KeyRefusal extraKeySetValue(int owner, int k, const char* value, size_t valueLength);
// Adds the key, or sets its value when the owner has it; a whole value's
// key (isWholeValueKey) is taken too. For the map import and a copy.
KeyRefusal extraKeyPut(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength);
void extraKeyDelete(int owner, int k);
// Entity `slot` of `count` taken out: its keys go, the later entities'
// move down with them.
void extraKeysRemoveEntity(int slot, int count);
void extraKeysClear();
bool extraKeysEmpty();

// A load's keys whole, checked already: the text of every key (`used`
// bytes, owners in order), each owner's count and where its keys start
// (EXTRA_OWNERS + 1 of them, the last the end of the text).
void extraKeysLoad(const char* text, uint32_t used, const uint16_t* counts, const uint32_t* starts);

// After the store was written whole (the history's undo and redo): finds
// each owner's keys again.
void extraKeysReindex();
// Where the owner's keys start in the text.
uint32_t extraKeysStart(int owner);
