// The .map text file for the game's map compiler: the world block with the
// world's keys and every brush no brush entity owns, then every entity with
// the keys its class takes, a brush entity enclosing its brush. Extra keys
// follow the fixed ones; a face's alignment ends its line (" 0 0 0 1.0 1.0"
// at the defaults). LF line
// ends, no blank lines.
#pragma once
#include <cstddef>

// At least the length of the map text of the level as it stands.
size_t mapSizeBound();
// Writes the map text into `out`; returns its length, or 0 when `capacity`
// is too small, never writing past it. A face line needs room for its
// longest form, so a capacity within 112 bytes (192 for an aligned
// face) of the length may be refused; mapSizeBound() never is.
size_t formatMap(char* out, size_t capacity);
// Writes the map file to `path` without ever destroying an existing file.
bool exportMapFile(const char* path);
