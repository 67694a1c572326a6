/*
 * Decodes WAD2 directory entries and miptex lumps in place, straight from the caller's buffer.
 * Fields are read byte by byte, and offsets from the file pass a bounds test before they become
 * pointers. A lookup by name walks the directory, decodes each miptex header, tests its picture's
 * bounds and only then compares names. Returned pixels point into that buffer, so it must outlive
 * them.
 */
#include "files/wad.h"

#include <algorithm>

#include "core/world.h"
#include "platform/bytes.h"
#include "platform/whole_file.h"

namespace {

// Each byte on its own: 0 outside the file, so a field cut by the end
// keeps the bytes that are there.
uint8_t wadByte(WadBytes wad, long long pos) { return wadInside(wad, pos, 1) ? wad.data[pos] : 0; }

uint32_t wadU32(WadBytes wad, long long pos) {
    uint8_t b[4];
    for (int i = 0; i < 4; i++) b[i] = wadByte(wad, pos + i);
    return loadU32(b);
}

// The sign is kept, so 0xFFFFFFFF becomes -1 and fails the bounds test; the 64-bit result lets
// callers add offsets without 32-bit overflow.
long long wadI32(WadBytes wad, long long pos) { return static_cast<int32_t>(wadU32(wad, pos)); }

// The full-size picture of `lump`, when the lump lies in the file and
// holds its header and every pixel of that picture.
bool miptexPicture(WadBytes wad, const WadLump& lump, const MiptexHeader& header, MiptexPicture& picture) {
    if (lump.type != WAD_TYPE_MIPTEX || lump.compression != 0) return false;
    if (lump.diskSize < MIPTEX_HEADER_BYTES || !wadInside(wad, lump.position, lump.diskSize)) return false;
    if (header.width == 0 || header.height == 0 || header.offset[0] > lump.diskSize) return false;
    // Both sizes are below 2^32, so their product cannot overflow.
    unsigned long long pixels = static_cast<unsigned long long>(header.width) * header.height;
    // The offset test above keeps this subtraction from going negative. With diskSize 1064 and
    // offset 40, a 32x32 picture (1024 bytes) just fits.
    if (pixels > static_cast<unsigned long long>(lump.diskSize - header.offset[0])) return false;
    picture = {header.width, header.height, wad.data + lump.position + header.offset[0]};
    return true;
}

}  // namespace

bool sameTextureName(const char* a, const char* b) {
    int length = fieldLength(a, WAD_NAME_BYTES);
    if (fieldLength(b, WAD_NAME_BYTES) != length) return false;
    for (int i = 0; i < length; i++)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool readWadFile(const char* path, std::vector<uint8_t>& bytes) {
    return readWholeFile(path, bytes, WAD_MAX_BYTES) == ReadStatus::Ok;
}

bool wadInside(WadBytes wad, long long pos, long long n) {
    long long size = static_cast<long long>(wad.size);
    // Subtracting n avoids the overflow that pos + n could meet. If n exceeds the size, the right
    // side is negative and no pos passes; an empty range at the very end does.
    return pos >= 0 && n >= 0 && pos <= size - n;
}

long long wadDirectoryEntries(WadBytes wad) {
    if (!wadInside(wad, 0, WAD_HEADER_BYTES)) return 0;
    long long count = wadI32(wad, 4);
    if (count < 0 || !wadInside(wad, wadI32(wad, 8), count * WAD_ENTRY_BYTES)) return 0;
    return count;
}

bool wadLump(WadBytes wad, long long index, WadLump& lump) {
    if (!wadInside(wad, 0, WAD_HEADER_BYTES) || index < 0 || index >= wadI32(wad, 4)) return false;
    // The index is below a 32-bit count, so this cannot overflow: index 2 with the directory at 12
    // gives 76.
    long long entry = wadI32(wad, 8) + index * WAD_ENTRY_BYTES;
    if (!wadInside(wad, entry, WAD_ENTRY_BYTES)) return false;
    lump = {wadI32(wad, entry), wadI32(wad, entry + 4), wadI32(wad, entry + 8), wadByte(wad, entry + 12),
            wadByte(wad, entry + 13)};
    return true;
}

MiptexHeader wadMiptexHeader(WadBytes wad, long long position) {
    MiptexHeader header;
    for (int i = 0; i < WAD_NAME_BYTES; i++) header.name[i] = static_cast<char>(wadByte(wad, position + i));
    header.width = wadU32(wad, position + 16);
    header.height = wadU32(wad, position + 20);
    for (int level = 0; level < 4; level++) header.offset[level] = wadU32(wad, position + 24 + 4 * level);
    return header;
}

long long wadSpan(WadBytes wad, long long pos, long long count, const uint8_t*& bytes) {
    bytes = nullptr;
    if (count <= 0 || !wadInside(wad, pos, 1)) return 0;
    bytes = wad.data + pos;
    // At least one byte is known to remain here. For size 100, pos 90 and count 640, the result is
    // 10.
    return std::min(count, static_cast<long long>(wad.size) - pos);
}

bool wadMiptexAt(WadBytes wad, long long index, MiptexHeader& header, MiptexPicture& picture) {
    WadLump lump;
    if (!wadLump(wad, index, lump) || lump.type != WAD_TYPE_MIPTEX) return false;
    // The header is filled even if the picture is then refused.
    header = wadMiptexHeader(wad, lump.position);
    return miptexPicture(wad, lump, header, picture);
}

bool findMiptex(WadBytes wad, const char* name, MiptexPicture& picture) {
    long long count = wadDirectoryEntries(wad);
    for (long long i = 0; i < count; i++) {
        MiptexHeader header;
        MiptexPicture found;
        // A matching name with a refused picture is passed over, so a later lump of that name can
        // still be found.
        if (wadMiptexAt(wad, i, header, found) && sameTextureName(header.name, name)) {
            picture = found;
            return true;
        }
    }
    return false;
}
