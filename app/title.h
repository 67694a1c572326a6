// The title picture shown in the 320x200 mode at start until a key.
#pragma once
#include <cstddef>
#include <cstdint>

// The title picture: a complete 256-colour PCX file built into the program.
extern const unsigned char kTitleImage[];
extern const unsigned long kTitleImage_size;

constexpr int TITLE_WIDTH = 314;
constexpr int TITLE_HEIGHT = 176;
// The picture's first pixel lands at row 17, column 0 of the 320x200 screen.
constexpr size_t TITLE_START = 17 * 320;
constexpr size_t PCX_HEADER_SIZE = 128;
// The palette marker byte 12 and the 768-byte palette close the file.
constexpr size_t PCX_PALETTE_TAIL = 1 + 768;

// How far decoding went: the pixels placed in the screen buffer and the
// offset in the file where reading stopped.
struct PcxDecodeResult {
    size_t pixels;
    size_t end;
};

// Decodes the run-length pixel data, from byte 128 up to the marker 769
// bytes before the end, into a 64000-byte screen buffer from TITLE_START,
// each 314-pixel image row at the start of the next 320-byte screen row.
// Never writes outside the buffer nor reads past the marker, whatever the
// file holds; a file too short to hold a header and palette decodes to
// nothing.
PcxDecodeResult decodePcxPixels(const uint8_t* data, size_t size, uint8_t* screen);

// Sends the file's 256-entry palette to the DAC, each 8-bit component cut
// to 6 bits. A file too short to hold a header and palette sends nothing.
void sendPcxPalette(const uint8_t* data, size_t size);

// The whole showing: mode 0x13, palette, picture, one key, text mode 3.
// When the work buffer cannot be had, the picture is left out and the key
// wait and text mode still follow.
void showPcxImage(const uint8_t* data, size_t size);
void showTitleImage();

// How the work buffer is obtained (std::calloc); tests put a failing one in.
extern void* (*titleAllocate)(size_t count, size_t size);
