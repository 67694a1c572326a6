// Draws the program's icon from the title picture built into it: the
// gold B of the title on its night sky, as the 320x200 screen shows it,
// resampled to a square of SIZE pixels and written as a truecolour PNG:
//   gen-icon SIZE OUT.png     (the committed ones are assets/icon-48.png
//                              and assets/icon-256.png)
// Integer arithmetic only, so every machine draws the same pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/title.h"
#include "platform/screenshot.h"
#include "platform/vga.h"

namespace {

// The square of the 320x200 screen around the B. The R begins at column
// 88, so the columns from there on repeat column 87, which is sky.
constexpr int WINDOW_X = 29;
constexpr int WINDOW_Y = 18;
constexpr int WINDOW = 66;
constexpr int SKY_UNTIL = 87;

struct Rgb {
    int r, g, b;
};

// The window as the screen shows it: the title's pixels through its palette.
std::vector<Rgb> titleWindow() {
    static uint8_t screen[VGA_SCREEN_WIDTH * VGA_SCREEN_HEIGHT];
    vgaReset();
    sendPcxPalette(kTitleImage, kTitleImage_size);
    decodePcxPixels(kTitleImage, kTitleImage_size, screen);
    std::vector<Rgb> window(WINDOW * WINDOW);
    for (int y = 0; y < WINDOW; y++)
        for (int x = 0; x < WINDOW; x++) {
            int sx = WINDOW_X + x < SKY_UNTIL ? WINDOW_X + x : SKY_UNTIL;
            const uint8_t* c = vgaDac[screen[(WINDOW_Y + y) * VGA_SCREEN_WIDTH + sx]];
            window[y * WINDOW + x] = {vgaWiden(c[0]), vgaWiden(c[1]), vgaWiden(c[2])};
        }
    return window;
}

// How much of source cell k (of `from` cells) lies under target cell i
// (of `to` cells), both spans measured in 1/(from*to) of the whole.
int overlap(int k, int i, int from, int to) {
    int lo = k * to > i * from ? k * to : i * from;
    int hi = (k + 1) * to < (i + 1) * from ? (k + 1) * to : (i + 1) * from;
    return hi > lo ? hi - lo : 0;
}

// Each target pixel the average of the source area it covers, rounded:
// sharp when enlarged by a whole factor, smooth when made smaller.
std::vector<uint8_t> resample(const std::vector<Rgb>& src, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            long long sum[3] = {0, 0, 0}, weight = 0;
            for (int sy = y * WINDOW / size; sy < WINDOW && sy <= (y + 1) * WINDOW / size; sy++)
                for (int sx = x * WINDOW / size; sx < WINDOW && sx <= (x + 1) * WINDOW / size; sx++) {
                    long long w = static_cast<long long>(overlap(sy, y, WINDOW, size)) * overlap(sx, x, WINDOW, size);
                    const Rgb& c = src[sy * WINDOW + sx];
                    sum[0] += w * c.r, sum[1] += w * c.g, sum[2] += w * c.b;
                    weight += w;
                }
            for (int k = 0; k < 3; k++)
                out[(static_cast<size_t>(y) * size + x) * 3 + k] = static_cast<uint8_t>((sum[k] + weight / 2) / weight);
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 256) {
        std::fprintf(stderr, "usage: gen-icon SIZE OUT.png   (SIZE 1..256)\n");
        return 2;
    }
    std::vector<uint8_t> pixels = resample(titleWindow(), size);
    if (!writeRgbPng(argv[2], size, size, pixels.data())) {
        std::fprintf(stderr, "gen-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
