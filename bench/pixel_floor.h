// The pixel floors: a number of single-byte stores into the frame from a
// precomputed list of addresses, each with its colour, measured beside
// the drawing that makes as many stores.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/grx.h"

struct WriteList {
    std::vector<uint32_t> address;
    std::vector<uint8_t> color;
    size_t writes = 0, lit = 0;
};

// Plain locals, so the byte stores cannot be taken to change them.
inline void writeAll(const uint32_t* address, const uint8_t* color, size_t count) {
    uint8_t* out = &grFrame[0][0];
    for (size_t i = 0; i < count; i++) out[address[i]] = color[i];
}
