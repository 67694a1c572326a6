#include "platform/screenshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// libpng reports errors by longjmp; nothing here needs unwinding, and the
// caller owns the file.
bool writePng(FILE* file, const Picture& pic) {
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
    png_init_io(png, file);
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

// mkstemp makes the file 0600; a screenshot gets the usual permissions.
void setUsualMode(int fd) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// Written beside the target and renamed over it, so a failed write never
// leaves a broken or half-written picture under the name asked for.
bool writePictureFile(const char* path, const Picture& pic) {
    if (!path || !*path) return false;
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    setUsualMode(fd);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = writePng(file, pic);
    ok = std::fflush(file) == 0 && ok;
    ok = !std::ferror(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

bool writeScreenshotPng(const char* path) {
    Picture pic = currentPicture();
    return writePictureFile(path, pic);
}

bool writeRgbPng(const char* path, int width, int height, const uint8_t* rgb) {
    Picture pic{};
    pic.width = width;
    pic.height = height;
    pic.pixels = rgb;
    pic.rgb = true;
    return writePictureFile(path, pic);
}
