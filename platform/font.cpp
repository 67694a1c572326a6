#include "platform/font.h"

#include <cstring>

#include "platform/bytes.h"
#include "platform/whole_file.h"

// The shipped font file, built into the program (assets/embed.list).
extern const unsigned char kFontPC8X14[];
extern const unsigned long kFontPC8X14_size;

namespace {

constexpr size_t kMaxFontFile = 1 << 20;  // far above any 8x14 console font
constexpr long kNoGlyph = -1;

// Where the parts of a checked PSF image lie; the glyphs are known to fit.
struct PsfImage {
    const uint8_t* glyphs;
    uint32_t count;
    const uint8_t* table;  // null when the font has no Unicode table
    size_t tableSize;
    bool utf8Table;  // PSF2 (UTF-8, 0xFF/0xFE); else PSF1 (16-bit, 0xFFFF/0xFFFE)
};

bool parsePsf1(const uint8_t* data, size_t size, PsfImage& img) {
    if (size < 4 || data[0] != 0x36 || data[1] != 0x04) return false;
    uint8_t mode = data[2];
    if (data[3] != GR_FONT_HEIGHT) return false;
    img.count = (mode & 0x01) ? 512 : 256;
    size_t glyphBytes = size_t(img.count) * GR_FONT_HEIGHT;
    if (size - 4 < glyphBytes) return false;
    img.glyphs = data + 4;
    bool hasTable = (mode & 0x06) != 0;
    img.table = hasTable ? data + 4 + glyphBytes : nullptr;
    img.tableSize = hasTable ? size - 4 - glyphBytes : 0;
    img.utf8Table = false;
    return true;
}

bool parsePsf2(const uint8_t* data, size_t size, PsfImage& img) {
    static const uint8_t magic[4] = {0x72, 0xb5, 0x4a, 0x86};
    if (size < 32 || std::memcmp(data, magic, 4) != 0) return false;
    uint32_t version = loadU32(data + 4), headerSize = loadU32(data + 8), flags = loadU32(data + 12);
    uint32_t length = loadU32(data + 16), charSize = loadU32(data + 20);
    uint32_t height = loadU32(data + 24), width = loadU32(data + 28);
    if (version != 0 || headerSize < 32 || headerSize > size) return false;
    if (width != GR_FONT_WIDTH || height != GR_FONT_HEIGHT || charSize != GR_FONT_HEIGHT) return false;
    uint64_t glyphBytes = uint64_t(length) * charSize;
    if (length == 0 || glyphBytes > size - headerSize) return false;
    img.glyphs = data + headerSize;
    img.count = length;
    size_t tableStart = headerSize + static_cast<size_t>(glyphBytes);
    bool hasTable = (flags & 0x01) != 0;
    img.table = hasTable ? data + tableStart : nullptr;
    img.tableSize = hasTable ? size - tableStart : 0;
    img.utf8Table = true;
    return true;
}

// The code point a text byte stands for: ASCII and Latin-1 are the byte
// itself; control bytes stand for none.
bool byteHasCodePoint(uint32_t cp) { return (cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff); }

// One UTF-8 code point from p[0..n); sets used to the bytes taken (at
// least one), returns 0xFFFFFFFF for a malformed sequence.
uint32_t decodeUtf8(const uint8_t* p, size_t n, size_t& used) {
    uint8_t lead = p[0];
    size_t extra = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 9;
    used = 1;
    if (extra == 0) return lead;
    if (extra == 9 || extra >= n) return 0xffffffff;
    uint32_t cp = lead & (0x3f >> extra);
    for (size_t i = 1; i <= extra; i++) {
        if ((p[i] & 0xc0) != 0x80) return 0xffffffff;
        cp = cp << 6 | (p[i] & 0x3f);
    }
    used = extra + 1;
    return cp;
}

// Records that `glyph` shows code point cp, unless an earlier glyph does.
void claim(long glyphForByte[256], uint32_t cp, long glyph) {
    if (cp < 256 && byteHasCodePoint(cp) && glyphForByte[cp] == kNoGlyph) glyphForByte[cp] = glyph;
}

// Each glyph lists single code points, then after the sequence mark the
// multi-character sequences it draws, then the end mark. Only the single
// code points name a glyph for a byte. A table cut short maps what it holds.
void walkUtf8Table(const PsfImage& img, long glyphForByte[256]) {
    size_t pos = 0;
    for (uint32_t glyph = 0; glyph < img.count && pos < img.tableSize; glyph++) {
        bool inSequences = false;
        while (pos < img.tableSize && img.table[pos] != 0xff) {
            if (img.table[pos] == 0xfe) {
                inSequences = true;
                pos++;
                continue;
            }
            size_t used;
            uint32_t cp = decodeUtf8(img.table + pos, img.tableSize - pos, used);
            pos += used;
            if (!inSequences) claim(glyphForByte, cp, glyph);
        }
        pos++;  // the end mark
    }
}

void walkUcs2Table(const PsfImage& img, long glyphForByte[256]) {
    size_t pos = 0;
    for (uint32_t glyph = 0; glyph < img.count && pos + 1 < img.tableSize; glyph++) {
        bool inSequences = false;
        for (; pos + 1 < img.tableSize; pos += 2) {
            uint32_t cp = loadU16(img.table + pos);
            if (cp == 0xffff) break;
            if (cp == 0xfffe) inSequences = true;
            else if (!inSequences) claim(glyphForByte, cp, glyph);
        }
        pos += 2;  // the end mark
    }
}

void mapBytes(const PsfImage& img, long glyphForByte[256]) {
    for (int b = 0; b < 256; b++) glyphForByte[b] = kNoGlyph;
    if (img.table == nullptr) {
        for (uint32_t b = 0; b < 256 && b < img.count; b++) glyphForByte[b] = b;
    } else if (img.utf8Table) {
        walkUtf8Table(img, glyphForByte);
    } else {
        walkUcs2Table(img, glyphForByte);
    }
}

}  // namespace

bool fontLoadMemory(const uint8_t* data, size_t size, GrFont* out) {
    if (data == nullptr || out == nullptr) return false;
    PsfImage img{};
    if (!parsePsf2(data, size, img) && !parsePsf1(data, size, img)) return false;
    long glyphForByte[256];
    mapBytes(img, glyphForByte);
    GrFont font{};  // a byte without a glyph draws a blank cell
    for (int b = 0; b < 256; b++) {
        if (glyphForByte[b] == kNoGlyph) continue;
        std::memcpy(font.glyph[b], img.glyphs + size_t(glyphForByte[b]) * GR_FONT_HEIGHT, GR_FONT_HEIGHT);
    }
    *out = font;
    return true;
}

bool fontLoadFile(const char* path, GrFont* out) {
    static uint8_t buffer[kMaxFontFile];
    if (path == nullptr) return false;
    size_t size = 0;
    if (readWholeFile(path, buffer, kMaxFontFile, size) != ReadStatus::Ok) return false;
    return fontLoadMemory(buffer, size, out);
}

GrFont* fontBuiltin() {
    static GrFont font;
    static bool loaded = fontLoadMemory(kFontPC8X14, kFontPC8X14_size, &font);
    (void)loaded;  // our own file: the font tests prove it loads
    return &font;
}
