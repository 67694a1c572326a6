#include "platform/font.h"

// Placeholder until the font loader lands: no file font, blank glyphs.
bool fontLoadMemory(const uint8_t*, size_t, GrFont*) { return false; }
bool fontLoadFile(const char*, GrFont*) { return false; }
GrFont* fontBuiltin() {
    static GrFont font;
    return &font;
}
