#include "platform/screenshot.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/durable_save.h"
#include "platform/grx.h"
#include "platform/vga.h"

namespace {

struct Picture {
    int width;
    int height;
    const uint8_t* pixels;  // rows of `width` palette indices, or of RGB triples
    bool rgb;
    png_color palette[256];
};

Picture currentPicture() {
    Picture p{};
    if (vgaMode == VGA_MODE_320X200) {
        p.width = VGA_SCREEN_WIDTH;
        p.height = VGA_SCREEN_HEIGHT;
        p.pixels = vgaScreen;
        for (int i = 0; i < 256; i++)
            p.palette[i] = {vgaWiden(vgaDac[i][0]), vgaWiden(vgaDac[i][1]), vgaWiden(vgaDac[i][2])};
    } else {
        p.width = GR_SCREEN_WIDTH;
        p.height = GR_SCREEN_HEIGHT;
        p.pixels = &grFrame[0][0];
        for (int i = 0; i < 256; i++) p.palette[i] = {grPalette[i][0], grPalette[i][1], grPalette[i][2]};
    }
    return p;
}

// The encoded picture, never more than its raw rows with a filter byte
// each, the palette, chunk headers and deflate's block overhead.
constexpr size_t PNG_OVERHEAD_BYTES = 65536;
constexpr size_t PNG_MAX_BYTES = size_t{GR_SCREEN_WIDTH + 1} * GR_SCREEN_HEIGHT + PNG_OVERHEAD_BYTES;
struct PngOut {
    uint8_t bytes[PNG_MAX_BYTES];
    size_t size;
};
PngOut pngOut;

void appendPng(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
    if (n > PNG_MAX_BYTES - out->size) png_error(png, "picture larger than its buffer");
    std::memcpy(out->bytes + out->size, data, n);
    out->size += n;
}

void flushNothing(png_structp) {}

// libpng reports errors by longjmp; nothing here needs unwinding.
bool encodePng(const Picture& pic, PngOut& out) {
    out.size = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPng, flushNothing);
    png_set_IHDR(png, info, pic.width, pic.height, 8, pic.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!pic.rgb) png_set_PLTE(png, info, pic.palette, 256);
    png_write_info(png, info);
    size_t rowBytes = static_cast<size_t>(pic.width) * (pic.rgb ? 3 : 1);
    for (int y = 0; y < pic.height; y++) png_write_row(png, pic.pixels + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Through the write seam, as every save: a failed write never leaves a
// broken or half-written picture under the name asked for.
bool writeScreenshotPng(const char* path) {
    if (!path || !*path) return false;
    return encodePng(currentPicture(), pngOut) && saveReplacing(path, pngOut.bytes, pngOut.size);
}

bool writeRgbPng(const char* path, int width, int height, const uint8_t* rgb) {
    if (!path || !*path || width < 1 || height < 1) return false;
    if ((static_cast<size_t>(width) * 3 + 1) * static_cast<size_t>(height) > PNG_MAX_BYTES - PNG_OVERHEAD_BYTES)
        return false;
    Picture pic{};
    pic.width = width;
    pic.height = height;
    pic.pixels = rgb;
    pic.rgb = true;
    return encodePng(pic, pngOut) && saveReplacing(path, pngOut.bytes, pngOut.size);
}
