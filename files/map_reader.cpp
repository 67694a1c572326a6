#include "files/map_reader.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// What a byte is to the reader. Bytes from 128 up are text (names and
// messages in any 8-bit encoding); control bytes other than the white
// space ones make the file binary.
enum : unsigned char { TEXT = 0, BLANK = 1, BAD = 2 };

struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of() {
        for (int c = 0; c < 32; c++) of[c] = BAD;
        of[127] = BAD;
        const char blanks[] = " \t\n\v\f\r";
        for (int i = 0; blanks[i]; i++) of[static_cast<unsigned char>(blanks[i])] = BLANK;
    }
};
constexpr ByteClasses kBytes;

inline unsigned char classOf(char c) { return kBytes.of[static_cast<unsigned char>(c)]; }

constexpr int END_OF_TEXT = -1;

bool fail(MapReader& r, int line, const char* format, const char* detail = "") {
    std::snprintf(r.error, sizeof r.error, format, detail);
    r.line = line;
    r.done = true;
    return false;
}

// Skips white space and // comments, counting lines; returns the next byte
// or END_OF_TEXT. A comment stops short of a binary byte, so the caller
// meets it.
int skipToToken(MapReader& r) {
    const char* p = r.pos;
    const char* end = r.end;
    for (;;) {
        while (p < end && *p == ' ') p++;
        if (p == end) break;
        char c = *p;
        if (c == '\n') {
            r.line++;
            p++;
        } else if (classOf(c) == BLANK) {
            p++;
        } else if (c == '/' && end - p >= 2 && p[1] == '/') {
            while (p < end && *p != '\n' && classOf(*p) != BAD) p++;
        } else {
            r.pos = p;
            return static_cast<unsigned char>(c);
        }
    }
    r.pos = p;
    return END_OF_TEXT;
}

inline bool startsToken(char c) { return classOf(c) == TEXT && c != '/'; }

// The same, at once when the reader stands on a token or one blank before
// it, as between the numbers of a plane line.
inline int peek(MapReader& r) {
    if (r.end - r.pos >= 2) {
        if (startsToken(*r.pos)) return static_cast<unsigned char>(*r.pos);
        if (*r.pos == ' ' && startsToken(r.pos[1])) return static_cast<unsigned char>(*++r.pos);
    }
    return skipToToken(r);
}

// The token at the reader, for a message, cut short.
const char* found(MapReader& r, int next) {
    static char text[48];
    if (next == END_OF_TEXT) return "the end of the file";
    // A quoted token shows its own quotes.
    bool quoted = *r.pos == '"';
    int n = 0;
    if (!quoted) text[n++] = '"';
    for (const char* p = r.pos; p < r.end && n < 40 && classOf(*p) == TEXT; p++) text[n++] = *p;
    if (!quoted) text[n++] = '"';
    text[n] = '\0';
    return text;
}

// A syntax error at the token the reader stands on, in the middle of a
// plane line or a key line. When that token starts a later line, the line
// of the last token ended too early, so that line is named.
bool expected(MapReader& r, int next, const char* what) {
    char message[160];
    bool lineEnded = next != END_OF_TEXT && r.line > r.lastTokenLine;
    std::snprintf(message, sizeof message, "expected %s, found %s", what,
                  lineEnded ? "the end of the line" : found(r, next));
    return fail(r, next == END_OF_TEXT || lineEnded ? r.lastTokenLine : r.line, "%s", message);
}

bool notText(MapReader& r) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(*r.pos));
    return fail(r, r.line, "not a text file: byte %s", byte);
}

// Reads the next byte as a token of its own when it is `symbol`.
bool take(MapReader& r, char symbol, const char* what) {
    int next = peek(r);
    if (next == static_cast<unsigned char>(symbol)) {
        r.pos++;
        r.lastTokenLine = r.line;
        return true;
    }
    if (next != END_OF_TEXT && classOf(static_cast<char>(next)) == BAD) return notText(r);
    return expected(r, next, what);
}

bool isDelimiter(char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '"'; }

// Whether a number beyond a double's range lies below it: the power of ten
// of its first nonzero digit is negative. `s` holds only digits, a point,
// an exponent mark and signs.
bool belowTheRange(const char* s, size_t n) {
    long long beforePoint = 0, firstNonzero = -1, digit = 0;
    bool point = false;
    size_t i = 0;
    for (; i < n && s[i] != 'e' && s[i] != 'E'; i++) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        if (firstNonzero < 0 && s[i] != '0') firstNonzero = digit;
        if (!point) beforePoint++;
        digit++;
    }
    if (firstNonzero < 0) return true;
    long long exponent = 0;
    bool negative = i + 1 < n && s[i + 1] == '-';
    for (i += 1 + (i + 1 < n && (s[i + 1] == '-' || s[i + 1] == '+')); i < n; i++)
        if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    return beforePoint - firstNonzero - 1 + (negative ? -exponent : exponent) < 0;
}

}  // namespace

bool parseMapNumber(const char* s, size_t n, double& out) {
    if (n > 0 && (*s == '+' || *s == '-')) {
        bool negative = *s == '-';
        if (n == 1 || s[1] == '+' || s[1] == '-' || !parseMapNumber(s + 1, n - 1, out)) return false;
        if (negative) out = -out;
        return true;
    }
    // Up to 15 digits with a point anywhere: both the digits and the power
    // of ten are exact, so their quotient is the nearest double, as
    // from_chars gives it.
    static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    long long digits = 0;
    int count = 0, afterPoint = 0;
    bool point = false;
    size_t i = 0;
    for (; i < n && count < 15; i++) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            count++;
            afterPoint += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (i == n && count > 0) {
        out = static_cast<double>(digits) / kPowersOfTen[afterPoint];
        return true;
    }
    for (size_t k = 0; k < n; k++)
        if (!std::strchr("0123456789.eE+-", s[k])) return false;
    auto done = std::from_chars(s, s + n, out, std::chars_format::general);
    if (done.ptr != s + n) return false;
    // Too small for a double: 0, as a map compiler reads it.
    if (done.ec == std::errc::result_out_of_range && belowTheRange(s, n)) {
        out = 0;
        return true;
    }
    return done.ec == std::errc() && std::isfinite(out);
}

namespace {

// Whether a byte ends a number token: white space, a bracket, a quote or
// the start of a binary byte.
struct NumberEnds {
    bool at[256];
    constexpr NumberEnds() : at() {
        for (int c = 0; c < 256; c++) at[c] = kBytes.of[c] != TEXT;
        for (char c : "()[]\"") at[static_cast<unsigned char>(c)] = true;
    }
};
constexpr NumberEnds kNumberEnds;

inline bool endsNumber(char c) { return kNumberEnds.at[static_cast<unsigned char>(c)]; }

// The digits that begin the 8 bytes at p, their count (8 when all are)
// and value, without a branch per digit: a map is mostly short numbers of
// every length, on which a loop mispredicts its end each time.
inline int leadingDigits(const char* p, uint64_t& value) {
    constexpr uint64_t ONES = 0x0101010101010101;
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // A byte is a digit when its high half is 3 both before and after
    // adding 6; a carry out of a non-digit byte only spoils later bytes.
    uint64_t notDigit = ((w & 0xF0 * ONES) ^ 0x30 * ONES) | (((w + 0x06 * ONES) & 0xF0 * ONES) ^ 0x30 * ONES);
    int count = notDigit ? std::countr_zero(notDigit) / 8 : 8;
    if (count == 0) return 0;
    // The digits to the top bytes, zeros before them; then pairs, fours,
    // eights, as in the well-known eight-digit conversion.
    uint64_t d = (w - 0x30 * ONES) << (8 * (8 - count));
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFF;
    value = d;
    return count;
}

// A number token runs to white space or a bracket. Whole numbers, the
// most of any map, are taken on the way; any other goes to the full parse.
bool readNumber(MapReader& r, double& out, const char* what) {
    int next = peek(r);
    if (next == END_OF_TEXT || endsNumber(static_cast<char>(next))) {
        if (next != END_OF_TEXT && classOf(static_cast<char>(next)) == BAD) return notText(r);
        return expected(r, next, what);
    }
    const char* start = r.pos;
    const char* p = start + (*start == '-');
    if (r.end - p > 8) {
        uint64_t value;
        int count = leadingDigits(p, value);
        if (count > 0 && count < 8 && endsNumber(p[count])) {
            out = *start == '-' ? -static_cast<double>(value) : static_cast<double>(value);
            r.pos = p + count;
            r.lastTokenLine = r.line;
            return true;
        }
    }
    long long whole = 0;
    const char* digits = p;
    while (p < r.end && p - digits < 15 && *p >= '0' && *p <= '9') whole = whole * 10 + (*p++ - '0');
    if (p > digits && (p == r.end || endsNumber(*p))) {
        out = static_cast<double>(*start == '-' ? -whole : whole);
    } else {
        while (p < r.end && !endsNumber(*p)) p++;
        if (!parseMapNumber(start, static_cast<size_t>(p - start), out)) return expected(r, next, what);
    }
    r.pos = p;
    r.lastTokenLine = r.line;
    return true;
}

bool readNumbers(MapReader& r, double* out, int count, const char* what) {
    for (int i = 0; i < count; i++)
        if (!readNumber(r, out[i], what)) return false;
    return true;
}

// Whether the next token, on any line, is a number; only looks.
bool numberFollows(MapReader& r) {
    int next = peek(r);
    if (next == END_OF_TEXT || endsNumber(static_cast<char>(next))) return false;
    const char* p = r.pos;
    while (p < r.end && !endsNumber(*p)) p++;
    double ignored;
    return parseMapNumber(r.pos, static_cast<size_t>(p - r.pos), ignored);
}

// A texture name is a word: any bytes up to white space. Names of masked
// textures begin with a brace.
bool readTexture(MapReader& r, MapPlane& plane) {
    const char* what = "a texture name after the three points";
    int next = peek(r);
    if (next == END_OF_TEXT) return expected(r, next, what);
    if (classOf(static_cast<char>(next)) == BAD) return notText(r);
    if (isDelimiter(static_cast<char>(next))) return expected(r, next, what);
    const char* start = r.pos;
    while (r.pos < r.end && classOf(*r.pos) == TEXT) r.pos++;
    plane.texture = start;
    plane.textureLength = static_cast<int>(r.pos - start);
    if (plane.textureLength == 1 && (*start == '{' || *start == '}')) {
        r.pos = start;
        return expected(r, next, what);
    }
    r.lastTokenLine = r.line;
    return true;
}

bool readPoint(MapReader& r, double* point) {
    return take(r, '(', "( to open a plane point") &&
           readNumbers(r, point, 3, "a number: three for each plane point") &&
           take(r, ')', ") to close the plane point");
}

// The texture's placement: five numbers, or the two Valve 220 axes and
// three. Then any further numbers on the plane.
bool readTextureNumbers(MapReader& r, MapPlane& plane) {
    double ignored[4];
    plane.valve = peek(r) == '[';
    if (plane.valve) {
        const char* axis = "a number: four for each texture axis";
        for (int a = 0; a < 2; a++)
            if (!take(r, '[', "[ to open the second texture axis") || !readNumbers(r, plane.axis[a], 4, axis) ||
                !take(r, ']', "] to close the texture axis"))
                return false;
        plane.placement[0] = plane.axis[0][3];
        plane.placement[1] = plane.axis[1][3];
        if (!readNumbers(r, plane.placement + 2, 3, "3 numbers after the texture axes: rotation, x and y scale"))
            return false;
    } else {
        if (!readNumbers(r, plane.placement, 5,
                         "5 numbers after the texture name: x and y offset, rotation, x and y scale"))
            return false;
    }
    while (numberFollows(r)) readNumber(r, ignored[0], "");
    return true;
}

bool readPlane(MapReader& r, MapItem& item) {
    item.plane.line = r.line;
    for (double* point : item.plane.point)
        if (!readPoint(r, point)) return false;
    return readTexture(r, item.plane) && readTextureNumbers(r, item.plane);
}

// A quoted text on one line; no escapes, as the compilers read it.
bool readQuoted(MapReader& r, const char*& text, int& length) {
    const char* start = ++r.pos;
    while (r.pos < r.end && *r.pos != '"' && *r.pos != '\n' && classOf(*r.pos) != BAD) r.pos++;
    if (r.pos == r.end || *r.pos != '"') {
        if (r.pos < r.end && classOf(*r.pos) == BAD) return notText(r);
        return fail(r, r.line, "expected \" to close the quoted text on this line");
    }
    text = start;
    length = static_cast<int>(r.pos - start);
    r.pos++;
    r.lastTokenLine = r.line;
    return true;
}

bool readKey(MapReader& r, MapItem& item) {
    item.line = r.line;
    if (!readQuoted(r, item.key, item.keyLength)) return false;
    int next = peek(r);
    if (next != '"' || r.line > r.lastTokenLine) {
        if (next != END_OF_TEXT && classOf(static_cast<char>(next)) == BAD) return notText(r);
        return expected(r, next, "a quoted value after the key on its line");
    }
    return readQuoted(r, item.value, item.valueLength);
}

MapItem item(MapItemKind kind, int line) {
    MapItem it{};
    it.kind = kind;
    it.line = line;
    return it;
}

MapItem open(MapReader& r, MapItemKind kind) {
    r.openLine[++r.depth] = r.line;
    r.pos++;
    r.lastTokenLine = r.line;
    return item(kind, r.line);
}

MapItem close(MapReader& r, MapItemKind kind) {
    r.depth--;
    r.pos++;
    r.lastTokenLine = r.line;
    return item(kind, r.line);
}

MapItem errorItem(MapReader& r) {
    MapItem it = item(MapItemKind::Error, r.line);
    it.error = r.error;
    return it;
}

MapItem unclosed(MapReader& r, const char* what) {
    char message[96];
    std::snprintf(message, sizeof message, "expected } to close the %s opened on this line, found the end of the file",
                  what);
    fail(r, r.openLine[r.depth], "%s", message);
    return errorItem(r);
}

// A token that cannot start an item here: named on its own line.
MapItem failedAt(MapReader& r, int next, const char* what) {
    if (next != END_OF_TEXT && classOf(static_cast<char>(next)) == BAD) {
        notText(r);
    } else {
        char message[160];
        std::snprintf(message, sizeof message, "expected %s, found %s", what, found(r, next));
        fail(r, r.line, "%s", message);
    }
    return errorItem(r);
}

bool startsName(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The braced block of a form, from its opening brace to the one that
// closes it, over quoted texts and comments: false at the end of the text
// or a binary byte.
bool skipBlock(MapReader& r, const char* name, int nameLength, int line) {
    const char* p = r.pos;
    const char* end = r.end;
    int depth = 0;
    while (p < end) {
        char c = *p;
        if (c == '\n') {
            r.line++;
        } else if (classOf(c) == BAD) {
            r.pos = p;
            return notText(r);
        } else if (c == '/' && end - p >= 2 && p[1] == '/') {
            while (p < end && *p != '\n' && classOf(*p) != BAD) p++;
            continue;
        } else if (c == '"') {
            p++;
            while (p < end && *p != '"' && *p != '\n' && classOf(*p) != BAD) p++;
            if (p < end && *p == '"') p++;
            continue;
        } else if (c == '{') {
            depth++;
        } else if (c == '}' && --depth == 0) {
            r.pos = p + 1;
            r.lastTokenLine = r.line;
            return true;
        }
        p++;
    }
    r.pos = p;
    char message[120];
    std::snprintf(message, sizeof message,
                  "expected } to close the %.*s opened on this line, found the end of the file",
                  nameLength > 40 ? 40 : nameLength, name);
    return fail(r, line, "%s", message);
}

// A brush just opened whose first token is a name followed by a brace is
// a form of its own, read over to the brush's closing brace.
MapItem brushOrForm(MapReader& r) {
    MapItem start = open(r, MapItemKind::BrushStart);
    int next = peek(r);
    if (next == END_OF_TEXT || !startsName(next)) return start;
    const char* name = r.pos;
    const int nameLine = r.line;
    const char* p = name;
    while (p < r.end && classOf(*p) == TEXT && !isDelimiter(*p) && *p != '{' && *p != '}') p++;
    const int nameLength = static_cast<int>(p - name);
    r.pos = p;
    if (peek(r) != '{') {
        r.pos = name;
        r.line = nameLine;
        return failedAt(r, next, "a plane line or } to close the brush");
    }
    if (!skipBlock(r, name, nameLength, nameLine)) return errorItem(r);
    char what[80];
    std::snprintf(what, sizeof what, "} to close the brush after its %.*s", nameLength > 40 ? 40 : nameLength, name);
    if (!take(r, '}', what)) return errorItem(r);
    r.depth--;
    MapItem it = item(MapItemKind::Form, start.line);
    it.key = name;
    it.keyLength = nameLength;
    return it;
}

}  // namespace

void startMapReader(MapReader& r, const char* text, size_t size) {
    r = MapReader{};
    r.pos = text;
    r.end = text + size;
    r.line = 1;
    r.lastTokenLine = 1;
    // A byte order mark, as some editors on Windows write one.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) r.pos += 3;
}

MapItem nextMapItem(MapReader& r) {
    if (r.done) return r.error[0] ? errorItem(r) : item(MapItemKind::End, r.line);
    int next = peek(r);
    switch (r.depth) {
    case 0:
        if (next == END_OF_TEXT) {
            r.done = true;
            return item(MapItemKind::End, r.line);
        }
        if (next == '{') return open(r, MapItemKind::EntityStart);
        return failedAt(r, next, "{ to open an entity");
    case 1:
        if (next == END_OF_TEXT) return unclosed(r, "entity");
        if (next == '{') return brushOrForm(r);
        if (next == '}') return close(r, MapItemKind::EntityEnd);
        if (next == '"') {
            MapItem it = item(MapItemKind::Key, r.line);
            if (readKey(r, it)) return it;
            return errorItem(r);
        }
        return failedAt(r, next, "a \"key\" \"value\" line, { to open a brush or } to close the entity");
    default:
        if (next == END_OF_TEXT) return unclosed(r, "brush");
        if (next == '}') return close(r, MapItemKind::BrushEnd);
        if (next == '(') {
            MapItem it = item(MapItemKind::Plane, r.line);
            if (readPlane(r, it)) return it;
            return errorItem(r);
        }
        return failedAt(r, next, "a plane line or } to close the brush");
    }
}
