// Fonts for the drawing layer: the Linux console font format (PSF1 and
// PSF2) with 8x14 cells, and the editor's own glyphs built into the program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/grx.h"

// Fills `out` from a PSF1 or PSF2 image of 8x14 cells held in memory.
// Returns false, leaving `out` untouched, for anything else.
bool fontLoadMemory(const uint8_t* data, size_t size, GrFont* out);
// Reads the file and loads it as above.
bool fontLoadFile(const char* path, GrFont* out);
// The built-in glyphs: the same as the shipped font file.
GrFont* fontBuiltin();
