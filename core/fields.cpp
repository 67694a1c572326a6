/*
 * Checks numbers against a field's width and sign before storing them, and finds the field row for
 * a map key with tables built at compile time from kEntityFields.
 */
#include "core/fields.h"

#include <cstring>

// Two signed bytes hold -32768 to 32767, two unsigned ones 0 to 65535.
bool numberFits(const EntityField& f, long long value) {
    if (f.isText) return false;
    const int bits = 8 * f.bytes;
    const long long low = f.isSigned ? -(1ll << (bits - 1)) : 0;
    const long long high = f.isSigned ? (1ll << (bits - 1)) - 1 : (1ll << bits) - 1;
    return value >= low && value <= high;
}

bool storeNumber(Entity& e, const EntityField& f, long long value) {
    // Without this check storeWrapped would keep the low bits, turning 70000 into 4464 in a 16-bit
    // field.
    if (!numberFits(f, value)) return false;
    storeWrapped(e, f, value);
    return true;
}

namespace {

// Each row's key length, 0 for a row without a key, and which bytes begin
// a key: a load looks up every extra key it holds here.
struct KeyLengths {
    uint8_t of[ENTITY_FIELD_COUNT];
    bool starts[256];
};
constexpr KeyLengths keyLengths() {
    KeyLengths l{};
    for (int i = 0; i < ENTITY_FIELD_COUNT; i++) {
        const char* k = kEntityFields[i].mapKey;
        uint8_t n = 0;
        while (k && k[n] != '\0') n++;
        l.of[i] = n;
        if (k) l.starts[static_cast<unsigned char>(k[0])] = true;
    }
    return l;
}
constexpr KeyLengths kKeyLengths = keyLengths();

}  // namespace

// Length 0 is refused first, so a row without a key, whose stored length is 0, never matches and
// its null mapKey is not read.
const EntityField* fieldByMapKey(const char* key, size_t length) {
    if (length == 0 || !kKeyLengths.starts[static_cast<unsigned char>(key[0])]) return nullptr;
    for (int i = 0; i < ENTITY_FIELD_COUNT; i++)
        if (kKeyLengths.of[i] == length && kEntityFields[i].mapKey[0] == key[0] &&
            std::memcmp(kEntityFields[i].mapKey, key, length) == 0)
            return &kEntityFields[i];
    return nullptr;
}
