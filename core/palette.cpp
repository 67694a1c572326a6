/*
 * Fills the first 255 display colours from a texture file, or from the built-in table when that
 * file cannot serve. All the palette bytes are read before any colour is set, so a failed read
 * never leaves a mix of two palettes. The return value tells the caller which source was used.
 */
#include "core/palette.h"

#include <cstdio>

#include "files/bytes.h"
#include "platform/grx.h"

namespace {

constexpr long WAD_HEADER_SIZE = 12;
constexpr long PALETTE_BYTES = 255 * 3;
constexpr int LUMP_TYPE_MIPTEX = 0x44;

// True when the directory, if it lies inside the file, says entry 0 is a
// miptex texture rather than a palette.
bool firstLumpIsTexture(FILE* f, const uint8_t* header, long fileSize) {
    ByteReader r{header, WAD_HEADER_SIZE, 4, false};
    long lumpCount = getI32(r);
    long dirOffset = getI32(r);
    // An offset too near the end to hold a whole 32-byte entry answers false, so the palette bytes
    // are still tried.
    if (lumpCount < 1 || dirOffset < 0 || dirOffset > fileSize - 32) return false;
    uint8_t entry[32];
    if (std::fseek(f, dirOffset, SEEK_SET) != 0 || std::fread(entry, 1, 32, f) != 32) return false;
    return entry[12] == LUMP_TYPE_MIPTEX;
}

PaletteSource useBuiltIn() {
    for (int i = 0; i < 255; i++) GrSetColor(i, kBuiltinPalette[i][0], kBuiltinPalette[i][1], kBuiltinPalette[i][2]);
    return PaletteSource::BuiltIn;
}

}  // namespace

PaletteSource loadPalette(const char* wadName) {
    FILE* f = std::fopen(wadName, "rb");
    if (!f) return useBuiltIn();
    uint8_t header[WAD_HEADER_SIZE];
    uint8_t rgb[PALETTE_BYTES];
    long fileSize = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
    // The size test comes first: it needs 12 + 765 = 777 bytes and also rejects the -1 of a failed
    // seek.
    bool ok = fileSize >= WAD_HEADER_SIZE + PALETTE_BYTES && std::fseek(f, 0, SEEK_SET) == 0 &&
              std::fread(header, 1, WAD_HEADER_SIZE, f) == WAD_HEADER_SIZE &&
              !firstLumpIsTexture(f, header, fileSize) &&
              std::fseek(f, WAD_HEADER_SIZE, SEEK_SET) == 0 &&
              std::fread(rgb, 1, PALETTE_BYTES, f) == PALETTE_BYTES;
    std::fclose(f);
    if (!ok) return useBuiltIn();
    for (int i = 0; i < 255; i++) GrSetColor(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return PaletteSource::WadFile;
}
