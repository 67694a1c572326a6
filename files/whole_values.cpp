/*
 * Turns the text of a key into the numbers and strings of an entity or the world, and tells
 * whether a field still holds what such a text gives. For entity numbers, numbersOf does the
 * parsing for both the write in fieldFromWhole and the test in wholeValueHolds, so the two agree
 * on rounding and range. The world's test instead repeats the write on a copy and compares the
 * bytes. fieldFromWholeKey starts from a stored extra key, picks the world or an entity by owner,
 * and writes into the live records.
 */
#include "files/whole_values.h"

#include <cmath>
#include <cstring>

#include "core/extra_keys.h"
#include "files/map_reader.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Both limits are tested before the cast, since casting a double out of range is undefined. The
// negated comparisons also send a NaN to `low`. With limits -32768 and 32767, 40000 gives 32767
// and -2.5 gives -3.
long long nearestWithin(double v, long long low, long long high) {
    if (!(v > static_cast<double>(low))) return low;
    if (!(v < static_cast<double>(high))) return high;
    return static_cast<long long>(std::round(v));
}

// One signed byte gives -128 to 127, two unsigned bytes 0 to 65535. The shifts are done in 64
// bits, so a field must be narrower than 8 bytes.
void fieldRange(const EntityField& f, long long& low, long long& high) {
    const int bits = 8 * f.bytes;
    low = f.isSigned ? -(1ll << (bits - 1)) : 0;
    high = f.isSigned ? (1ll << (bits - 1)) - 1 : (1ll << bits) - 1;
}

// The numbers of the text as the field's parts would hold them.
bool numbersOf(const EntityField& f, const char* text, size_t length, long long out[3]) {
    const char* at = text;
    const char* end = text + length;
    long long low, high;
    // The first part's range serves for all parts of the key.
    fieldRange(f, low, high);
    for (int part = 0; part < f.keyParts && part < 3; part++) {
        const char* word;
        size_t n;
        double v = 0;
        if (!nextValueWord(at, end, word, n)) {
            // A text with too few words is no failure: "10 20" for three parts gives 10, 20, 0.
            out[part] = 0;
            continue;
        }
        if (!parseMapNumber(word, n, v)) return false;
        out[part] = nearestWithin(v, low, high);
    }
    return true;
}

// One byte of the width is kept for the NUL: a field of 16 takes at most 15 characters.
size_t held(size_t length, int width) { return length < size_t(width - 1) ? length : size_t(width - 1); }

// The lengths must agree before the bytes are compared, so a field holding only the start of the
// text does not match.
bool textIs(const char* field, int width, const char* text, size_t length) {
    return size_t(fieldLength(field, width)) == length && std::memcmp(field, text, length) == 0;
}

// A letter and a colon are enough: "c:a.wad" counts as absolute without a slash.
bool absolutePath(const char* text, int length) {
    if (length > 0 && (text[0] == '/' || text[0] == '\\')) return true;
    bool letter = length > 0 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    return letter && length > 1 && text[1] == ':';
}

bool same(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

}  // namespace

// `at` is left just after the word, so repeated calls walk through the text. `word` points into
// that text and has no NUL of its own; use it with `length`.
bool nextValueWord(const char*& at, const char* end, const char*& word, size_t& length) {
    while (at < end && isBlank(*at)) at++;
    word = at;
    while (at < end && !isBlank(*at)) at++;
    length = static_cast<size_t>(at - word);
    return length > 0;
}

bool fieldFromWhole(Entity& e, const EntityField& f, const char* text, size_t length) {
    if (f.isText) {
        const size_t n = held(length, f.bytes);
        std::memcpy(fieldText(e, f), text, n);
        fieldText(e, f)[n] = '\0';
        return true;
    }
    long long v[3];
    // All words are parsed before the first store, so a bad third word leaves the first two parts
    // as they were.
    if (!numbersOf(f, text, length, v)) return false;
    // The parts of one key are neighbours in the field table, so `f` must be the entry of the
    // first part, inside that table and not a copy.
    for (int part = 0; part < f.keyParts && part < 3; part++) storeWrapped(e, (&f)[part], v[part]);
    return true;
}

bool wholeValueHolds(const Entity& e, const EntityField& f, const char* text, size_t length) {
    // The text is cut as fieldFromWhole cuts it, so a text too long for the field still matches
    // its shortened form.
    if (f.isText) return textIs(fieldText(e, f), f.bytes, text, held(length, f.bytes));
    long long v[3];
    if (!numbersOf(f, text, length, v)) return false;
    for (int part = 0; part < f.keyParts && part < 3; part++)
        if (fieldNumber(e, (&f)[part]) != v[part]) return false;
    return true;
}

bool fieldHoldsExactly(const Entity& e, const EntityField& f, const char* text, size_t length) {
    if (f.isText) return textIs(fieldText(e, f), f.bytes, text, length);
    const char* at = text;
    const char* end = text + length;
    for (int part = 0; part < f.keyParts; part++) {
        const char* word;
        size_t n;
        double v = 0;
        if (!nextValueWord(at, end, word, n)) return true;  // the rest are 0, as the game reads them
        // Nothing is rounded or clamped here: "2.5" fails against a field holding 3. The bound of
        // 1e15 comes before the cast and keeps it in range, infinity included.
        if (!parseMapNumber(word, n, v) || v != std::floor(v) || std::fabs(v) > 1e15 ||
            fieldNumber(e, (&f)[part]) != static_cast<long long>(v))
            return false;
    }
    return true;
}

WadName wadNameOf(const char* text, int length) {
    constexpr int width = sizeof WorldSettings{}.wad;
    int first = 0;
    while (first < length && text[first] != ';') first++;
    // A relative path that fits keeps its folders: "id/gfx.wad" stays whole.
    bool asItIs = !absolutePath(text, first) && first <= width - 1;
    int start = asItIs ? 0 : first;
    // Walks back from the end of the first entry to a slash, or to a drive's colon. In
    // "C:\q\gfx.wad;b.wad" the entry is 12 long, `start` stops at 5 and the name is the 7
    // characters "gfx.wad".
    if (!asItIs)
        while (start > 0 && text[start - 1] != '/' && text[start - 1] != '\\' && !(start == 2 && text[1] == ':'))
            start--;
    WadName w = {start, first - start, false, absolutePath(text, first), first};
    if (w.length > width - 1) w.length = -1;
    // A list ended by a ; (or by blanks) names nothing more.
    for (int i = first; i < length; i++) w.more = w.more || (text[i] != ';' && !isBlank(text[i]));
    return w;
}

bool worldFromWhole(WorldSettings& w, const char* key, const char* text, size_t length) {
    if (same(key, "wad")) {
        WadName name = wadNameOf(text, static_cast<int>(length));
        // A name that does not fit empties the field and still counts as success.
        const size_t n = name.length < 0 ? 0 : size_t(name.length);
        std::memcpy(w.wad, text + name.start, n);
        w.wad[n] = '\0';
        return true;
    }
    if (same(key, "message")) {
        const size_t n = held(length, sizeof w.message);
        std::memcpy(w.message, text, n);
        w.message[n] = '\0';
        return true;
    }
    double v = 0;
    if (!parseMapNumber(text, length, v)) return false;
    // The value is brought within 16 bits before the cast, which would otherwise wrap it: 70000
    // becomes 32767 here, and 65535 for light.
    if (same(key, "worldtype")) w.worldtype = static_cast<int16_t>(nearestWithin(v, INT16_MIN, INT16_MAX));
    else if (same(key, "sounds")) w.sounds = static_cast<int16_t>(nearestWithin(v, INT16_MIN, INT16_MAX));
    else if (same(key, "light")) w.light = static_cast<uint16_t>(nearestWithin(v, 0, UINT16_MAX));
    else return false;
    return true;
}

bool worldWholeValueHolds(const WorldSettings& w, const char* key, const char* text, size_t length) {
    // Starting from a copy keeps the other settings equal, and also the bytes behind the new NUL,
    // so leftovers of an older, longer text make no difference.
    WorldSettings derived = w;
    if (!worldFromWhole(derived, key, text, length)) return false;
    return std::memcmp(&derived, &w, sizeof w) == 0;
}

bool fieldFromWholeKey(int owner, int k) {
    // True also means there was nothing to do: no such key, an owner out of range, or a key that
    // is no whole value.
    if (k < 0 || k >= extraKeyCount(owner)) return true;
    const ExtraKey key = extraKeyAt(owner, k);
    const size_t keyLength = std::strlen(key.key), valueLength = std::strlen(key.value);
    if (owner == EXTRA_WORLD)
        return !isWholeValueKey(-1, key.key, keyLength) ||
               worldFromWhole(worldSettings, key.key, key.value, valueLength);
    if (owner < 0 || owner >= MAX_ENTITIES) return true;
    Entity& e = entities[owner];
    if (!isWholeValueKey(e.classIndex, key.key, keyLength)) return true;
    const EntityField* f = fieldByMapKey(key.key, keyLength);
    return !f || fieldFromWhole(e, *f, key.value, valueLength);
}
