// WAD2 files built byte by byte for the tests of the texture reader and
// browser, and the listings that describe the real files of others.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wadfiles {

inline void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i));
}

inline uint32_t u32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
    return v;
}

// `name` is taken as raw bytes, padded with NULs to 16.
inline std::string name16(const std::string& name) {
    std::string field = name.substr(0, 16);
    field.resize(16, '\0');
    return field;
}

inline std::string miptex(const std::string& name, uint32_t w, uint32_t h, const std::string& pixels,
                          uint32_t mip0 = 40) {
    std::string lump = name16(name);
    put32(lump, w);
    put32(lump, h);
    for (uint32_t off : {mip0, mip0, mip0, mip0}) put32(lump, off);
    return lump + pixels;
}

struct Lump {
    std::string data;
    uint8_t type;
};

// Header, lumps in order, directory at the end. `lumpCount` and
// `dirShift` falsify the header for broken files.
constexpr long kTrueCount = LONG_MIN;
inline std::string wad(const std::vector<Lump>& lumps, long lumpCount = kTrueCount, long dirShift = 0) {
    std::string body;
    std::vector<uint32_t> pos;
    for (const Lump& l : lumps) {
        pos.push_back(static_cast<uint32_t>(12 + body.size()));
        body += l.data;
    }
    std::string out = "WAD2";
    put32(out, static_cast<uint32_t>(lumpCount == kTrueCount ? static_cast<long>(lumps.size()) : lumpCount));
    put32(out, static_cast<uint32_t>(12 + static_cast<long>(body.size()) + dirShift));
    out += body;
    for (size_t i = 0; i < lumps.size(); i++) {
        put32(out, pos[i]);
        put32(out, static_cast<uint32_t>(lumps[i].data.size()));
        put32(out, static_cast<uint32_t>(lumps[i].data.size()));
        out += static_cast<char>(lumps[i].type);
        out += std::string(3, '\0');
        out += name16("lump" + std::to_string(i));
    }
    return out;
}

inline Lump palette() { return {std::string(768, '\x07'), 0x40}; }
inline Lump texture(const std::string& name, uint32_t w = 2, uint32_t h = 2, std::string pixels = "") {
    if (pixels.empty()) pixels = std::string(w * h, static_cast<char>(100 + name.size()));
    return {miptex(name, w, h, pixels), 0x44};
}

// Overwrites the 32-bit field at `at`, to falsify a directory entry.
inline void patch32(std::string& file, size_t at, uint32_t v) {
    std::string field;
    put32(field, v);
    file.replace(at, 4, field);
}

// Lump 1 (after the palette) moved to `pos`.
inline std::string withLumpPosition(std::string file, uint32_t pos) {
    patch32(file, u32(file, 8) + 32, pos);
    return file;
}

// --- Real WAD2 files made by other tools, and their listings.

struct ListedLump {
    long filePos = 0;
    std::string entryName;  // the directory's
    std::string name;       // the miptex header's
    int w = 0, h = 0;
    long mip0 = 0;
    bool miptex = false;
};

inline const std::string kWadFixtures = std::string(BRAXO_FIXTURES_DIR) + "/wad";

inline std::vector<ListedLump> readListing(const std::string& listingName) {
    std::ifstream in(kWadFixtures + "/listings/" + listingName);
    std::vector<ListedLump> lumps;
    std::string line;
    while (std::getline(in, line)) {
        size_t pos = line.find(" filepos=");
        if (line.find('[') == std::string::npos || pos == std::string::npos) continue;
        ListedLump l;
        l.filePos = std::stol(line.substr(pos + 9));
        size_t entry = line.find(" name='");
        if (entry != std::string::npos) l.entryName = line.substr(entry + 7, line.find('\'', entry + 7) - entry - 7);
        size_t tex = line.find("miptex name='");
        if (tex != std::string::npos) {
            size_t nameEnd = line.find('\'', tex + 13);
            l.name = line.substr(tex + 13, nameEnd - tex - 13);
            l.miptex = std::sscanf(line.c_str() + nameEnd + 1, " %dx%d offs=(%ld,", &l.w, &l.h, &l.mip0) == 3;
        }
        lumps.push_back(l);
    }
    return lumps;
}

#define SKIP_WITHOUT_FIXTURES()                                                                   \
    if (!std::filesystem::exists(kWadFixtures)) GTEST_SKIP() << "fixtures not found at " << kWadFixtures; \
    else (void)0

}  // namespace wadfiles
