#include "core/fields.h"

#include <cstring>

bool numberFits(const EntityField& f, long long value) {
    if (f.isText) return false;
    const int bits = 8 * f.bytes;
    const long long low = f.isSigned ? -(1ll << (bits - 1)) : 0;
    const long long high = f.isSigned ? (1ll << (bits - 1)) - 1 : (1ll << bits) - 1;
    return value >= low && value <= high;
}

bool storeNumber(Entity& e, const EntityField& f, long long value) {
    if (!numberFits(f, value)) return false;
    storeWrapped(e, f, value);
    return true;
}

const EntityField* fieldByMapKey(const char* key, size_t length) {
    for (const EntityField& f : kEntityFields)
        if (f.mapKey && std::strlen(f.mapKey) == length && std::memcmp(f.mapKey, key, length) == 0) return &f;
    return nullptr;
}
