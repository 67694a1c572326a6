// PNG files read back with libpng, 8-bit indexed or truecolour, for the
// tests of the screenshots and of the icons.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pngfiles {

// Decodes a whole PNG into memory; ok turns true only once the rows and the trailing chunks have
// been read.
struct ReadPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;  // indices, or red, green and blue bytes
};

inline ReadPng readPng(const std::string& path) {
    ReadPng r;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in the calls below by jumping back here, so this branch releases the
    // read structs and the file itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        r.ok = false;
        return r;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_get_IHDR(png, info, &r.width, &r.height, &r.bitDepth, &r.colorType, nullptr, nullptr, nullptr);
    png_colorp pal = nullptr;
    int count = 0;
    // The entries are copied because pal points into memory that libpng frees with info.
    if (png_get_PLTE(png, info, &pal, &count)) r.palette.assign(pal, pal + count);
    // Zero stands for the other colour types, such as grey or RGBA: their header fields are
    // returned, but ok stays false.
    int channels = r.colorType == PNG_COLOR_TYPE_PALETTE ? 1 : r.colorType == PNG_COLOR_TYPE_RGB ? 3 : 0;
    if (channels && r.bitDepth == 8) {
        size_t row = static_cast<size_t>(r.width) * channels;
        r.pixels.resize(row * r.height);
        // Rows are packed without padding: in a truecolour picture 10 wide, pixel (2, 1) starts at
        // byte (10 + 2) * 3 = 36.
        for (png_uint_32 y = 0; y < r.height; y++) png_read_row(png, r.pixels.data() + y * row, nullptr);
        png_read_end(png, nullptr);
        r.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return r;
}

}  // namespace pngfiles
