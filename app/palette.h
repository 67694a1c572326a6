// The editor's 256 colours: read from the WAD file's first lump at start,
// or our own palette when that file cannot give one.
#pragma once
#include <cstdint>

#include "files/wad.h"

extern const uint8_t kBuiltinPalette[256][3];

// Where the palette of start-up comes from.
enum class PaletteSource { WadFile, BuiltIn };

// The 255 colours at byte 12 of a WAD file, or null when it is shorter
// than 12 + 765 bytes or its directory says entry 0 is a miptex texture
// (type 0x44), whose bytes would give a garbage screen.
const uint8_t* paletteInWad(WadBytes wad);

// Sets entries 0..254 from the WAD file, or from the built-in palette when
// the file cannot be read or gives none. Entry 255 is left alone.
PaletteSource loadPalette(const char* wadName);
