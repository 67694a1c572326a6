// gen-font SOURCE.txt OUT: turns the readable glyph source (assets/PC8X14.txt)
// into the PSF2 font file the editor loads (assets/PC8X14).
//
// Source: a line "U+XXXX [note]" opens a glyph, then exactly 14 rows of 8
// characters, '#' a set pixel and '.' a clear one. Outside a glyph, blank
// lines and lines starting with '#' are ignored. Output: PSF2, 8x14 cells,
// the glyphs in code point order, and a Unicode table naming each glyph's
// code point.
//
// Remake the shipped font after editing the glyphs, from the top folder:
//   build/gen-font assets/PC8X14.txt assets/PC8X14
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/durable_save.h"
#include "platform/font.h"
#include "platform/whole_file.h"

namespace {

constexpr size_t kMaxSource = 1 << 20;
constexpr size_t kMaxGlyphs = 512;

struct Glyph {
    uint32_t code;
    uint8_t rows[GR_FONT_HEIGHT];
};

bool fail(const char* source, int line, const char* why) {
    std::fprintf(stderr, "%s:%d: %s\n", source, line, why);
    return false;
}

bool readText(const char* path, std::string& text) {
    text.resize(kMaxSource);
    size_t n = 0;
    ReadStatus status = readWholeFile(path, reinterpret_cast<uint8_t*>(text.data()), text.size(), n);
    text.resize(n);
    return status == ReadStatus::Ok;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// "U+0041 A" -> 0x41; false unless 4 to 6 hex digits of a code point
// other than the table's own marks follow "U+".
bool parseCodeLine(const std::string& line, uint32_t& code) {
    if (line.size() < 6 || line[0] != 'U' || line[1] != '+') return false;
    size_t end = line.find(' ', 2);
    std::string hex = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (hex.size() < 4 || hex.size() > 6) return false;
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    code = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    return code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

bool parseRow(const std::string& line, uint8_t& bits) {
    if (line.size() != GR_FONT_WIDTH) return false;
    bits = 0;
    for (int col = 0; col < GR_FONT_WIDTH; col++) {
        if (line[col] == '#') bits |= 0x80 >> col;
        else if (line[col] != '.') return false;
    }
    return true;
}

bool parseSource(const char* source, const std::string& text, std::vector<Glyph>& glyphs) {
    std::vector<std::string> lines = splitLines(text);
    size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i];
        int lineNo = static_cast<int>(i) + 1;
        i++;
        if (line.empty() || line[0] == '#') continue;
        Glyph glyph{};
        if (!parseCodeLine(line, glyph.code)) return fail(source, lineNo, "expected \"U+XXXX\"");
        for (int row = 0; row < GR_FONT_HEIGHT; row++, i++) {
            if (i >= lines.size() || !parseRow(lines[i], glyph.rows[row]))
                return fail(source, static_cast<int>(i) + 1, "expected a row of 8 '#' or '.'");
        }
        for (const Glyph& other : glyphs)
            if (other.code == glyph.code) return fail(source, lineNo, "code point given twice");
        if (glyphs.size() == kMaxGlyphs) return fail(source, lineNo, "too many glyphs");
        glyphs.push_back(glyph);
    }
    if (glyphs.empty()) return fail(source, 1, "no glyphs");
    return true;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putUtf8(std::vector<uint8_t>& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xc0 | cp >> 6));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xe0 | cp >> 12));
        out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3f)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<uint8_t>(0xf0 | cp >> 18));
        out.push_back(static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3f)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3f)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3f)));
    }
}

std::vector<uint8_t> buildPsf2(std::vector<Glyph> glyphs) {
    std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    std::vector<uint8_t> out = {0x72, 0xb5, 0x4a, 0x86};
    put32(out, 0);                                     // version
    put32(out, 32);                                    // header size
    put32(out, 1);                                     // flags: has a Unicode table
    put32(out, static_cast<uint32_t>(glyphs.size()));  // glyph count
    put32(out, GR_FONT_HEIGHT);                        // bytes per glyph
    put32(out, GR_FONT_HEIGHT);
    put32(out, GR_FONT_WIDTH);
    for (const Glyph& g : glyphs) out.insert(out.end(), g.rows, g.rows + GR_FONT_HEIGHT);
    for (const Glyph& g : glyphs) {
        putUtf8(out, g.code);
        out.push_back(0xff);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen-font SOURCE.txt OUT\n");
        return 2;
    }
    std::string text;
    if (!readText(argv[1], text)) {
        std::fprintf(stderr, "gen-font: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Glyph> glyphs;
    if (!parseSource(argv[1], text, glyphs)) return 1;
    std::vector<uint8_t> psf = buildPsf2(glyphs);
    GrFont check;
    if (!fontLoadMemory(psf.data(), psf.size(), &check)) {
        std::fprintf(stderr, "gen-font: the font built does not load\n");
        return 1;
    }
    // Written beside the target and renamed over it: a failed write keeps
    // the previous font.
    if (!saveReplacing(argv[2], psf.data(), psf.size())) {
        std::fprintf(stderr, "gen-font: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
