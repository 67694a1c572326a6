// The screen as an indexed PNG: the pixel values are the palette indices.
#pragma once

// Writes the 640x480 frame with its palette, or, while the 320x200 mode
// is set, that screen with the DAC widened to 8 bits. Returns false when
// the file cannot be written.
bool writeScreenshotPng(const char* path);
