// The console font loader on any bytes: never reads outside them, and a
// refused image leaves the font it was given untouched.
#include <cstdint>
#include <cstring>

#include "platform/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GrFont font;
    static GrFont before;
    std::memset(&font, 0xA5, sizeof font);
    before = font;
    if (!fontLoadMemory(data, size, &font) && std::memcmp(&font, &before, sizeof font) != 0)
        __builtin_trap();
    return 0;
}
