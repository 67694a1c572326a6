// The WAD2 texture file, read from its bytes in memory: the header, the
// directory, each lump's bounds, miptex headers and their pictures. Nothing
// here touches the file system or the screen; every read stays inside the
// bytes given, whatever sizes and offsets they hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int WAD_HEADER_BYTES = 12;
constexpr int WAD_ENTRY_BYTES = 32;
constexpr int WAD_NAME_BYTES = 16;
constexpr int MIPTEX_HEADER_BYTES = 40;
constexpr uint8_t WAD_TYPE_PALETTE = 0x40;
constexpr uint8_t WAD_TYPE_MIPTEX = 0x44;

// Far beyond any texture file, and small enough to always fit in memory:
// a larger file is refused like one that cannot be read.
constexpr size_t WAD_MAX_BYTES = 256u << 20;

// A WAD file's bytes, not owned.
struct WadBytes {
    const uint8_t* data;
    size_t size;
};

// One directory entry, as the file gives it: the position and sizes may
// point anywhere.
struct WadLump {
    long long position;
    long long diskSize;  // the bytes it takes in the file
    long long size;      // once expanded
    uint8_t type;
    uint8_t compression;  // 0: stored as it is
};

// A miptex header as far as it lies in the file: bytes beyond the end read
// as 0, so a name cut short by the end keeps what the file holds.
struct MiptexHeader {
    char name[WAD_NAME_BYTES];
    uint32_t width;
    uint32_t height;
    uint32_t offset[4];  // of each mip level, from the lump's start
};

// A full-size miptex picture, found whole inside its lump and the file.
struct MiptexPicture {
    uint32_t width;
    uint32_t height;
    const uint8_t* pixels;  // width * height bytes, row after row
};

// Reads `path` whole (at most WAD_MAX_BYTES) into `bytes`; false when it
// cannot be read or is larger.
bool readWadFile(const char* path, std::vector<uint8_t>& bytes);

// True when the `n` bytes at `pos` all lie in the file.
bool wadInside(WadBytes wad, long long pos, long long n);

// The number of directory entries when the header and the whole directory
// lie in the file, else 0.
long long wadDirectoryEntries(WadBytes wad);

// Directory entry `index`, when the header says there is one and its 32
// bytes lie in the file (the rest of the directory need not).
bool wadLump(WadBytes wad, long long index, WadLump& lump);

// The miptex header at `position`, however little of it lies in the file.
MiptexHeader wadMiptexHeader(WadBytes wad, long long position);

// How many of the `count` bytes from `pos` lie in the file without a gap
// (0 when `pos` is outside); `bytes` points at them.
long long wadSpan(WadBytes wad, long long pos, long long count, const uint8_t*& bytes);

// Texture names compared as map compilers compare them: ignoring case, up
// to the NUL or 16 bytes.
bool sameTextureName(const char* a, const char* b);

// Lump `index` when it is a miptex whose header and full-size picture lie
// whole inside it and it inside the file: that header and picture.
bool wadMiptexAt(WadBytes wad, long long index, MiptexHeader& header, MiptexPicture& picture);

// The first miptex lump whose own name is `name`, compared as map compilers
// compare texture names: ignoring case, up to the NUL or 16 bytes. False
// when there is none whose header and full-size picture lie whole inside
// its lump and the lump inside the file.
bool findMiptex(WadBytes wad, const char* name, MiptexPicture& picture);
