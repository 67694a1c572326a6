// The drawing layer: the only code allowed to touch the 640x480 frame of
// palette indices and the 256-entry palette. Every primitive clips itself
// to the screen pixel by pixel, for any int coordinates.
#pragma once
#include <cstdint>

constexpr int GR_SCREEN_WIDTH = 640;
constexpr int GR_SCREEN_HEIGHT = 480;

enum GrGraphicsModeType { GR_width_height_color_graphics = 1 };

// A bitmap font of 8-pixel-wide cells: one byte per glyph row, the top
// bit the leftmost pixel. Byte text draws glyph[byte].
constexpr int GR_FONT_WIDTH = 8;
constexpr int GR_FONT_HEIGHT = 14;
struct GrFont {
    uint8_t glyph[256][GR_FONT_HEIGHT];
};

// Field order as the drawing calls expect them; all-zero values of the
// last four mean byte text, left to right, top-left aligned.
struct GrTextOption {
    GrFont* txo_font;
    int txo_fgcolor;
    int txo_bgcolor;
    int txo_chrtype;
    int txo_direct;
    int txo_xalign;
    int txo_yalign;
};

// The frame and the palette. Only this layer writes them; the display
// reads them to present, and marks them clean.
extern uint8_t grFrame[GR_SCREEN_HEIGHT][GR_SCREEN_WIDTH];
extern uint8_t grPalette[256][3];  // 8-bit red, green, blue
extern bool grFrameDirty;
extern bool grPaletteDirty;
// Every pixel store the primitives have made since start, overdraw
// included; each call adds its count once. The benchmarks measure the
// drawing against this many plain stores.
extern uint64_t grPixelWrites;

// Enters the 640x480 256-colour mode: clears the frame to 0. Returns 1.
int GrSetMode(int mode, int width, int height, int colors);
// Loads a PSF1 or PSF2 font of 8x14 cells; on failure returns the built-in
// font, so text always shows. Never returns null.
GrFont* GrLoadFont(const char* name);
// Stores the 8-bit components as given for 0 <= i <= 255; ignores other i.
void GrSetColor(int i, int r, int g, int b);
int GrBlack();  // always 0
int GrWhite();  // always 255

void GrPlot(int x, int y, int color);
// The pixels of the whole line that fall on the screen; the same pixels
// whichever end comes first.
void GrLine(int x1, int y1, int x2, int y2, int color);
// The one-pixel outline, each pixel once; corners in any order.
void GrBox(int x1, int y1, int x2, int y2, int color);
void GrFilledBox(int x1, int y1, int x2, int y2, int color);
// Puts a whole 640x480 picture of palette indices, rows from the top, on
// the screen.
void GrDrawFrame(const uint8_t (*pixels)[GR_SCREEN_WIDTH]);
// `length` characters of `text` (no NUL needed; 0 or less draws nothing),
// every 8x14 cell painted whole, (x, y) the first cell's top-left corner.
void GrDrawString(const void* text, int length, int x, int y, const GrTextOption* option);

// Clears the frame and the palette to zero, as at program start.
void grReset();
