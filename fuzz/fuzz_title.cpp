// The title picture's decoder on any bytes: never reads past them nor
// writes past the 320x200 screen, and reports no more than it did.
#include <cstdint>
#include <vector>

#include "app/title.h"
#include "platform/vga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the screen's size, so one byte too far is a heap overflow.
    std::vector<uint8_t> screen(VGA_SCREEN_SIZE);
    PcxDecodeResult r = decodePcxPixels(data, size, screen.data());
    if (r.pixels > VGA_SCREEN_SIZE - TITLE_START) __builtin_trap();
    if (r.end > size) __builtin_trap();
    sendPcxPalette(data, size);
    return 0;
}
