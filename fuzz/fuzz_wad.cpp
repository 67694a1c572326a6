// The texture file reader on any bytes, straight from memory: the palette
// of start-up, the directory, every lump's miptex header, the rows the
// browser would draw of the first ones, and the lookup by name, which must
// give back a picture inside the input.
#include <cstddef>
#include <cstdint>

#include "app/palette.h"
#include "files/wad.h"

namespace {

// The browser draws at most one screenful of any picture.
constexpr long long SCREEN_ROWS = 480, SCREEN_COLS = 640;
// As many lumps as a user steps through, drawn; each lookup scans the
// whole directory, so a few of them reach every branch.
constexpr long long DRAWN = 16, LOOKUPS = 8;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

unsigned visitRows(WadBytes wad, long long position, const MiptexHeader& header) {
    unsigned sum = 0;
    long long rows = header.height < SCREEN_ROWS ? header.height : SCREEN_ROWS;
    for (long long y = 0; y < rows; y++) {
        const uint8_t* row;
        long long n = wadSpan(wad, position + header.offset[0] + y * header.width, SCREEN_COLS, row);
        check(n >= 0 && n <= SCREEN_COLS);
        check(n == 0 || (row >= wad.data && size_t(row - wad.data) + size_t(n) <= wad.size));
        // The sanitizer checks that both ends are real bytes of the input.
        if (n > 0) sum += row[0] + row[n - 1];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WadBytes wad = {data, size};
    volatile unsigned sink = 0;
    if (const uint8_t* rgb = paletteInWad(wad)) sink = sink + rgb[764];
    long long count = wadDirectoryEntries(wad);
    check(count * WAD_ENTRY_BYTES <= static_cast<long long>(size));
    for (long long i = 0; i < count; i++) {
        WadLump lump;
        check(wadLump(wad, i, lump));
        MiptexHeader header = wadMiptexHeader(wad, lump.position);
        if (i < DRAWN) sink = sink + visitRows(wad, lump.position, header);
        if (i >= LOOKUPS) continue;
        MiptexPicture picture;
        if (!findMiptex(wad, header.name, picture)) continue;
        size_t pixels = size_t(picture.width) * picture.height;
        check(picture.pixels >= data && pixels > 0 && pixels <= size &&
              size_t(picture.pixels - data) <= size - pixels);
        sink = sink + picture.pixels[pixels - 1];
    }
    return 0;
}
