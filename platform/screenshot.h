// The screen as an indexed PNG (the pixel values are the palette indices),
// and truecolour pictures written the same safe way.
#pragma once
#include <cstdint>

// Writes the 640x480 frame with its palette, or, while the 320x200 mode
// is set, that screen with the DAC widened to 8 bits. Returns false when
// the file cannot be written.
bool writeScreenshotPng(const char* path);

// Writes `width` x `height` pixels of red, green and blue bytes, row after
// row, as a truecolour PNG, the same way; false too for a picture larger
// than a screenshot's bytes (up to 320x320 always fits).
bool writeRgbPng(const char* path, int width, int height, const uint8_t* rgb);
