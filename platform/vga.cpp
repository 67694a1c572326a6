/*
 * Holds the 320x200 screen, its 6-bit palette and the current mode in globals; every change made
 * here sets vgaDirty, which tells the next present that its copy is old.
 */
#include "platform/vga.h"

#include <cstring>

int vgaMode = VGA_MODE_TEXT;
uint8_t vgaScreen[VGA_SCREEN_SIZE];
uint8_t vgaDac[256][3];
bool vgaDirty = true;

// The DAC takes an index, then components in turn, moving to the next
// entry after every third.
static int dacIndex = 0;
static int dacComponent = 0;

void vgaReset() {
    vgaMode = VGA_MODE_TEXT;
    std::memset(vgaScreen, 0, sizeof vgaScreen);
    std::memset(vgaDac, 0, sizeof vgaDac);
    dacIndex = 0;
    dacComponent = 0;
    vgaDirty = true;
}

void biosSetVideoMode(int mode) {
    vgaMode = mode;
    if (mode == VGA_MODE_320X200) std::memset(vgaScreen, 0, sizeof vgaScreen);
    vgaDirty = true;
}

void outportb(int port, uint8_t value) {
    if (port == VGA_DAC_WRITE_INDEX) {
        dacIndex = value;
        dacComponent = 0;
    } else if (port == VGA_DAC_DATA) {
        vgaDac[dacIndex][dacComponent] = value & 0x3F;
        if (++dacComponent == 3) {
            dacComponent = 0;
            // Past entry 255 the index wraps to 0, so it stays inside the table.
            dacIndex = (dacIndex + 1) & 0xFF;
        }
        vgaDirty = true;
    }
}

void copyToVideoMemory(const uint8_t* data, size_t size) {
    if (size > VGA_SCREEN_SIZE) size = VGA_SCREEN_SIZE;
    std::memcpy(vgaScreen, data, size);
    vgaDirty = true;
}

// Adding 31, half of 63 rounded down, rounds to the nearest: 32 gives 8191 / 63 = 130, and 63
// gives 255.
uint8_t vgaWiden(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }
