/*
 * Unpacks the built-in PCX picture into a zeroed screen-sized buffer, copies that to video memory
 * in one go and waits for a key. The palette and the pixels are taken from the same bytes
 * separately, each behind the same size check.
 */
#include "app/title.h"

#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/vga.h"

void* (*titleAllocate)(size_t count, size_t size) = std::calloc;

namespace {

constexpr uint8_t RUN_FLAG = 0xC0;
constexpr uint8_t RUN_COUNT_MASK = 0x3F;
constexpr size_t ROW_GAP = VGA_SCREEN_WIDTH - TITLE_WIDTH;

// At least 128 + 769 = 897 bytes, which also keeps the subtractions from the size from wrapping
// below zero.
bool holdsHeaderAndPalette(size_t size) { return size >= PCX_HEADER_SIZE + PCX_PALETTE_TAIL; }

}  // namespace

PcxDecodeResult decodePcxPixels(const uint8_t* data, size_t size, uint8_t* screen) {
    if (!holdsHeaderAndPalette(size)) return {0, 0};
    const size_t marker = size - PCX_PALETTE_TAIL;
    size_t pos = PCX_HEADER_SIZE;
    size_t p = TITLE_START;
    int column = 0;
    size_t pixels = 0;
    // Once p is past the buffer no later pixel can land in it, so reading stops.
    while (pos < marker && p < VGA_SCREEN_SIZE) {
        uint8_t value = data[pos];
        size_t count = 1;
        // Bytes 0xC5 0x07 place five pixels of 7; a count of zero places none but still uses up
        // both bytes.
        if (value >= RUN_FLAG) {
            // The value byte of a run just before the marker is the marker
            // itself, still inside the file.
            count = value & RUN_COUNT_MASK;
            value = data[pos + 1];
            pos += 2;
        } else {
            pos += 1;
        }
        // A run may cross a row end, so column carries over between runs and p is checked at every
        // pixel.
        for (; count > 0 && p < VGA_SCREEN_SIZE; count--) {
            screen[p++] = value;
            pixels++;
            if (++column == TITLE_WIDTH) {
                // The bottom row ends at 199 * 320 + 314 = 63994; the gap of 6 brings p to exactly
                // 64000, which stops both loops.
                p += ROW_GAP;
                column = 0;
            }
        }
    }
    return {pixels, pos};
}

void sendPcxPalette(const uint8_t* data, size_t size) {
    if (!holdsHeaderAndPalette(size)) return;
    const uint8_t* rgb = data + size - 768;
    for (int i = 0; i < 256; i++) {
        outportb(VGA_DAC_WRITE_INDEX, static_cast<uint8_t>(i));
        // 255 becomes 63, the DAC's brightest level.
        for (int k = 0; k < 3; k++) outportb(VGA_DAC_DATA, rgb[i * 3 + k] / 4);
    }
}

void showPcxImage(const uint8_t* data, size_t size) {
    biosSetVideoMode(VGA_MODE_320X200);
    // The buffer must come zeroed, since decoding leaves the border untouched, and must suit
    // std::free.
    auto* screen = static_cast<uint8_t*>(titleAllocate(VGA_SCREEN_SIZE, 1));
    if (screen) {
        sendPcxPalette(data, size);
        decodePcxPixels(data, size, screen);
        copyToVideoMemory(screen, VGA_SCREEN_SIZE);
        std::free(screen);
    }
    readKey();
    if (quitRequested()) return;
    biosSetVideoMode(VGA_MODE_TEXT);
}

void showTitleImage() { showPcxImage(kTitleImage, kTitleImage_size); }
