/*
 * Sets the first 255 screen colours: loadPalette reads the WAD file, paletteInWad finds the
 * colours in it, and useBuiltIn steps in when either fails.
 */
#include "app/palette.h"

#include <vector>

#include "files/wad.h"
#include "platform/grx.h"

namespace {

constexpr long long PALETTE_BYTES = 255 * 3;

PaletteSource useBuiltIn() {
    for (int i = 0; i < 255; i++) GrSetColor(i, kBuiltinPalette[i][0], kBuiltinPalette[i][1], kBuiltinPalette[i][2]);
    return PaletteSource::BuiltIn;
}

}  // namespace

const uint8_t* paletteInWad(WadBytes wad) {
    if (!wadInside(wad, WAD_HEADER_BYTES, PALETTE_BYTES)) return nullptr;
    WadLump first;
    // A directory that cannot be read does not rule the palette out; only a first entry known to
    // be a miptex does.
    if (wadLump(wad, 0, first) && first.type == WAD_TYPE_MIPTEX) return nullptr;
    return wad.data + WAD_HEADER_BYTES;
}

PaletteSource loadPalette(const char* wadName) {
    std::vector<uint8_t> bytes;
    const uint8_t* rgb = readWadFile(wadName, bytes) ? paletteInWad({bytes.data(), bytes.size()}) : nullptr;
    if (!rgb) return useBuiltIn();
    for (int i = 0; i < 255; i++) GrSetColor(i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return PaletteSource::WadFile;
}
