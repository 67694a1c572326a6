/*
 * Keeps the keys and values of all owners packed in one text pool, with a count and a start offset
 * per owner, and checks what goes in. Lookups walk the NULs from an owner's start; every edit goes
 * through splice, which shifts the later text and the later owners' starts, while the caller
 * adjusts the count. Counts, used size and starts must agree, so code that writes the store
 * directly has to call extraKeysReindex before the next lookup. An edit moves text, so pointers
 * handed out earlier go stale.
 */
#include "core/extra_keys.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "core/classes.h"
#include "core/fields.h"

ExtraKeyStore extraKeys;

namespace {

// Where each owner's keys start; owner EXTRA_OWNERS is the end of the text.
uint32_t start[EXTRA_OWNERS + 1];

bool validOwner(int owner) { return owner >= 0 && owner < EXTRA_OWNERS; }

// The text of key k of the owner: its key, then its value.
char* keyText(int owner, int k) {
    char* p = extraKeys.text + start[owner];
    for (int i = 0; i < k; i++) {
        p += std::strlen(p) + 1;
        p += std::strlen(p) + 1;
    }
    return p;
}

size_t entryBytes(const char* entry) {
    size_t key = std::strlen(entry) + 1;
    return key + std::strlen(entry + key) + 1;
}

// Replaces `oldBytes` of text at `at` by `newBytes` from `from`, moving
// what follows; the owner's start and those after it move with it.
void splice(int owner, uint32_t at, size_t oldBytes, const char* from, size_t newBytes) {
    char* p = extraKeys.text + at;
    // The tail moves before the new bytes are copied, since they may land on it. `from` must
    // therefore lie outside the pool, or this move could overwrite it.
    std::memmove(p + newBytes, p + oldBytes, extraKeys.used - at - oldBytes);
    if (newBytes > 0) std::memcpy(p, from, newBytes);
    extraKeys.used = static_cast<uint32_t>(extraKeys.used - oldBytes + newBytes);
    // The owner's own start stays, as the change lies within its text. Later starts are at least
    // at + oldBytes, so the subtraction cannot go below zero: a start of 100 with 8 bytes out and
    // 5 in becomes 97.
    for (int o = owner + 1; o <= EXTRA_OWNERS; o++) start[o] = static_cast<uint32_t>(start[o] - oldBytes + newBytes);
}

bool same(const char* a, size_t aLength, const char* b) {
    // Comparing lengths first keeps memcmp inside b, and lets a come without a NUL.
    return std::strlen(b) == aLength && std::memcmp(a, b, aLength) == 0;
}

constexpr std::string_view kWorldFixedKeys[] = {"wad", "message", "worldtype", "sounds", "light", "mapversion"};

// Which bytes begin a fixed key of some owner: a load asks about every key
// it holds, and most begin with none of them.
struct FixedStarts {
    bool of[256];
};
// A marked byte proves nothing yet, but an unmarked one proves that neither the world nor any
// class has a fixed key beginning with it.
constexpr FixedStarts fixedStarts() {
    FixedStarts s{};
    s.of[static_cast<unsigned char>('c')] = true;  // classname
    for (std::string_view k : kWorldFixedKeys) s.of[static_cast<unsigned char>(k[0])] = true;
    for (const EntityField& f : kEntityFields)
        if (f.mapKey && f.mapKey[0] != '\0') s.of[static_cast<unsigned char>(f.mapKey[0])] = true;
    return s;
}
constexpr FixedStarts kFixedStarts = fixedStarts();

// Bytes from 0x80 up pass, so the parameter must be unsigned. A NUL is refused as a control
// character, which keeps the pool's separators unambiguous.
bool heldByte(unsigned char c) { return c != '"' && c >= 0x20 && c != 0x7F; }

}  // namespace

// Eight bytes at a time while they are plain (a load checks every value of
// the level here): a byte below 0x20, a quote or a DEL in a word shows as
// its top bit in one of the masks.
bool extraKeyTextHeld(const char* text, size_t length) {
    constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, sizeof w);
        const uint64_t quote = w ^ (ones * '"'), del = w ^ (ones * 0x7F);
        // A byte below 0x20 borrows into its top bit: 0x1F less 0x20 gives 0xFF, while 'A' (0x41)
        // gives 0x21. Masking with ~w drops bytes of 0x80 and above, whose top bit is set anyway.
        const uint64_t low = (w - ones * 0x20) & ~w;
        const uint64_t found = (((quote - ones) & ~quote) | ((del - ones) & ~del) | low) & tops;
        if (found != 0) break;
    }
    // Rereads the word that stopped the fast loop, or takes the last bytes that do not fill a
    // word.
    for (; i < length; i++)
        if (!heldByte(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Each refusal is padded with spaces to the same 22 characters; None gives an empty text. Quote
// also stands for control characters.
const char* keyRefusalText(KeyRefusal r) {
    switch (r) {
    case KeyRefusal::None: return "";
    case KeyRefusal::EmptyKey: return "No key given!         ";
    case KeyRefusal::KeyTooLong: return "Key too long!         ";
    case KeyRefusal::ValueTooLong: return "Value too long!       ";
    case KeyRefusal::Quote: return "No quotes in keys!    ";
    case KeyRefusal::FixedKey: return "Key is a fixed field! ";
    case KeyRefusal::TooManyKeys: return "Too many keys!        ";
    case KeyRefusal::PoolFull: return "No room for keys!     ";
    case KeyRefusal::Duplicate: return "Key already there!    ";
    }
    return "";
}

int extraKeyCount(int owner) { return validOwner(owner) ? extraKeys.count[owner] : 0; }

// A bad owner or index gives two empty strings, never null.
ExtraKey extraKeyAt(int owner, int k) {
    if (!validOwner(owner) || k < 0 || k >= extraKeys.count[owner]) return {"", ""};
    const char* p = keyText(owner, k);
    return {p, p + std::strlen(p) + 1};
}

ExtraKey extraKeyNext(const ExtraKey& key) {
    const char* p = key.value + std::strlen(key.value) + 1;
    // Past the last key of the pool there is nothing to read.
    const std::less<const char*> before;
    // std::less orders pointers even when they belong to different objects, as they do when the
    // pair passed in is the empty one from extraKeyAt.
    if (before(p, extraKeys.text) || !before(p, extraKeys.text + extraKeys.used)) return {"", ""};
    return {p, p + std::strlen(p) + 1};
}

// Walks the owner's text once; calling extraKeyAt for each k would start again from the first key
// every time.
int extraKeyFind(int owner, const char* key, size_t length) {
    if (!validOwner(owner)) return -1;
    const char* p = extraKeys.text + start[owner];
    for (int k = 0; k < extraKeys.count[owner]; k++) {
        if (same(key, length, p)) return k;
        p += entryBytes(p);
    }
    return -1;
}

// What is fixed depends on the class: "light" is fixed only where the class has FieldLight, and
// elsewhere it can be kept as an extra key. A class index beyond the table leaves only "classname"
// fixed.
bool isFixedKeyOfClass(int classIndex, const char* key, size_t length) {
    if (length == 0 || !kFixedStarts.of[static_cast<unsigned char>(key[0])]) return false;
    const std::string_view k(key, length);
    if (k == "classname") return true;
    if (classIndex < 0) {
        for (std::string_view fixed : kWorldFixedKeys)
            if (k == fixed) return true;
        return false;
    }
    const EntityClass* c = entityClassAt(static_cast<unsigned>(classIndex));
    const EntityField* f = fieldByMapKey(key, length);
    return c && f && (c->fieldMask & f->bit) != 0;
}

bool isWholeValueKey(int classIndex, const char* key, size_t length) {
    if (!isFixedKeyOfClass(classIndex, key, length)) return false;
    const std::string_view k(key, length);
    if (k == "classname" || (classIndex < 0 && k == "mapversion")) return false;
    const EntityField* f = classIndex < 0 ? nullptr : fieldByMapKey(key, length);
    // No row here means the world, whose remaining fixed keys all qualify.
    return !f || !f->isTargetName;
}

namespace {
int classOf(int owner) {
    if (owner == EXTRA_WORLD) return -1;
    return owner >= 0 && owner < MAX_ENTITIES ? entities[owner].classIndex : -1;
}
}  // namespace

bool isFixedKey(int owner, const char* key, size_t length) { return isFixedKeyOfClass(classOf(owner), key, length); }

// The first rule broken decides the answer. Lengths exclude the NUL, so a key of 31 characters
// passes and one of 32 is refused.
KeyRefusal extraKeyTextCheck(int classIndex, const char* key, size_t keyLength, const char* value, size_t valueLength) {
    if (keyLength == 0) return KeyRefusal::EmptyKey;
    if (keyLength >= EXTRA_KEY_CHARS) return KeyRefusal::KeyTooLong;
    if (valueLength >= EXTRA_VALUE_CHARS) return KeyRefusal::ValueTooLong;
    if (!extraKeyTextHeld(key, keyLength) || !extraKeyTextHeld(value, valueLength)) return KeyRefusal::Quote;
    if (isFixedKeyOfClass(classIndex, key, keyLength)) return KeyRefusal::FixedKey;
    return KeyRefusal::None;
}

KeyRefusal extraKeyCheck(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength) {
    return extraKeyTextCheck(classOf(owner), key, keyLength, value, valueLength);
}

namespace {
// A checked key after the owner's last, when the count and the pool allow.
KeyRefusal append(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength) {
    if (extraKeys.count[owner] >= MAX_EXTRA_KEYS) return KeyRefusal::TooManyKeys;
    // The 2 is for both NULs: "sun" with "300" takes 8 bytes.
    const size_t bytes = keyLength + valueLength + 2;
    if (EXTRA_POOL_BYTES - extraKeys.used < bytes) return KeyRefusal::PoolFull;
    // The longest entry, 31 + 1023 + 2 = 1056 bytes, fills this exactly. Building it here also
    // lets key and value point into the pool that splice is about to move.
    char entry[EXTRA_KEY_CHARS + EXTRA_VALUE_CHARS];
    std::memcpy(entry, key, keyLength);
    entry[keyLength] = '\0';
    std::memcpy(entry + keyLength + 1, value, valueLength);
    entry[keyLength + 1 + valueLength] = '\0';
    splice(owner, start[owner + 1], 0, entry, bytes);
    extraKeys.count[owner]++;
    return KeyRefusal::None;
}
}  // namespace

KeyRefusal extraKeyAdd(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength) {
    if (!validOwner(owner)) return KeyRefusal::TooManyKeys;
    KeyRefusal r = extraKeyCheck(owner, key, keyLength, value, valueLength);
    if (r != KeyRefusal::None) return r;
    if (extraKeyFind(owner, key, keyLength) >= 0) return KeyRefusal::Duplicate;
    return append(owner, key, keyLength, value, valueLength);
}

// An owner or index out of range changes nothing and still returns None.
KeyRefusal extraKeySetValue(int owner, int k, const char* value, size_t valueLength) {
    if (!validOwner(owner) || k < 0 || k >= extraKeys.count[owner]) return KeyRefusal::None;
    char* entry = keyText(owner, k);
    const size_t keyLength = std::strlen(entry);
    if (valueLength >= EXTRA_VALUE_CHARS) return KeyRefusal::ValueTooLong;
    if (!extraKeyTextHeld(value, valueLength)) return KeyRefusal::Quote;
    const size_t oldValue = std::strlen(entry + keyLength + 1);
    // Only growth needs room: "300" to "1000" needs one more byte.
    if (valueLength > oldValue && EXTRA_POOL_BYTES - extraKeys.used < valueLength - oldValue) return KeyRefusal::PoolFull;
    const uint32_t at = static_cast<uint32_t>(entry + keyLength + 1 - extraKeys.text);
    char held[EXTRA_VALUE_CHARS];
    std::memcpy(held, value, valueLength);
    held[valueLength] = '\0';
    // Replaces the value and its NUL; the key before it stays where it is.
    splice(owner, at, oldValue + 1, held, valueLength + 1);
    return KeyRefusal::None;
}

KeyRefusal extraKeyPut(int owner, const char* key, size_t keyLength, const char* value, size_t valueLength) {
    if (!validOwner(owner)) return KeyRefusal::TooManyKeys;
    const int at = extraKeyFind(owner, key, keyLength);
    if (at >= 0) return extraKeySetValue(owner, at, value, valueLength);
    // "classname" and target names take this path too, and extraKeyAdd refuses them as fixed.
    if (!isWholeValueKey(classOf(owner), key, keyLength))
        return extraKeyAdd(owner, key, keyLength, value, valueLength);
    // The rules of extraKeyAdd but the fixed field's.
    if (valueLength >= EXTRA_VALUE_CHARS) return KeyRefusal::ValueTooLong;
    if (!extraKeyTextHeld(value, valueLength)) return KeyRefusal::Quote;
    // The key was not found above and matches a known fixed key, so it is neither a duplicate nor
    // too long.
    return append(owner, key, keyLength, value, valueLength);
}

void extraKeyDelete(int owner, int k) {
    if (!validOwner(owner) || k < 0 || k >= extraKeys.count[owner]) return;
    char* entry = keyText(owner, k);
    splice(owner, static_cast<uint32_t>(entry - extraKeys.text), entryBytes(entry), nullptr, 0);
    extraKeys.count[owner]--;
}

void extraKeysRemoveEntity(int slot, int count) {
    if (slot < 0 || slot >= MAX_ENTITIES || count > MAX_ENTITIES || slot >= count) return;
    splice(slot, start[slot], start[slot + 1] - start[slot], nullptr, 0);
    // Removing slot 2 of 5 moves the counts of 3 and 4 down and clears 4. The world's count lies
    // beyond them and stays. The text is already in the new order, so only the starts need finding
    // again.
    std::memmove(&extraKeys.count[slot], &extraKeys.count[slot + 1], sizeof(uint16_t) * size_t(count - 1 - slot));
    extraKeys.count[count - 1] = 0;
    extraKeysReindex();
}

void extraKeysClear() {
    std::memset(extraKeys.count, 0, sizeof extraKeys.count);
    extraKeys.used = 0;
    std::memset(start, 0, sizeof start);
}

// Copies without checking: `used` must not exceed EXTRA_POOL_BYTES, and the starts must agree with
// the counts and the text.
void extraKeysLoad(const char* text, uint32_t used, const uint16_t* counts, const uint32_t* starts) {
    std::memcpy(extraKeys.text, text, used);
    extraKeys.used = used;
    std::memcpy(extraKeys.count, counts, sizeof extraKeys.count);
    std::memcpy(start, starts, sizeof start);
}

bool extraKeysEmpty() { return extraKeys.used == 0; }

// The undo, the redo and an entity removal find every key again here: two
// NULs a key, counted inline.
void extraKeysReindex() {
    const char* text = extraKeys.text;
    const uint32_t used = extraKeys.used;
    uint32_t at = 0;
    for (int o = 0; o < EXTRA_OWNERS; o++) {
        start[o] = at;
        for (int k = 0; k < extraKeys.count[o] && at < used; k++) {
            while (text[at] != '\0') at++;
            at++;
            while (text[at] != '\0') at++;
            at++;
        }
    }
    start[EXTRA_OWNERS] = at;
}

// Any owner out of range gives the end of the text, so the start of owner + 1 ends an owner's
// keys, the world's included.
uint32_t extraKeysStart(int owner) { return validOwner(owner) ? start[owner] : start[EXTRA_OWNERS]; }
