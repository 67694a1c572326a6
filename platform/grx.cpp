#include "platform/grx.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/vga.h"

uint8_t grFrame[GR_SCREEN_HEIGHT][GR_SCREEN_WIDTH];
uint8_t grPalette[256][3];
bool grFrameDirty = true;
bool grPaletteDirty = true;
uint64_t grPixelWrites = 0;

void grReset() {
    std::memset(grFrame, 0, sizeof grFrame);
    std::memset(grPalette, 0, sizeof grPalette);
    grFrameDirty = true;
    grPaletteDirty = true;
}

int GrSetMode(int, int, int, int) {
    vgaMode = VGA_MODE_GRAPHICS;
    std::memset(grFrame, 0, sizeof grFrame);
    grFrameDirty = true;
    return 1;
}

GrFont* GrLoadFont(const char* name) {
    static GrFont loaded;
    if (fontLoadFile(name, &loaded)) return &loaded;
    return fontBuiltin();
}

void GrSetColor(int i, int r, int g, int b) {
    if (i < 0 || i > 255) return;
    grPalette[i][0] = static_cast<uint8_t>(r);
    grPalette[i][1] = static_cast<uint8_t>(g);
    grPalette[i][2] = static_cast<uint8_t>(b);
    grPaletteDirty = true;
}

int GrBlack() { return 0; }
int GrWhite() { return 255; }

static inline bool onScreen(long long x, long long y) {
    return x >= 0 && x < GR_SCREEN_WIDTH && y >= 0 && y < GR_SCREEN_HEIGHT;
}

void GrPlot(int x, int y, int color) {
    if (!onScreen(x, y)) return;
    grFrame[y][x] = static_cast<uint8_t>(color);
    grPixelWrites++;
    grFrameDirty = true;
}

// Lines follow the error form of the 256-colour drivers: start at the end
// with the smaller y, step the major axis (a diagonal is y-major), and
// pixel k lies round(k*m/M) minor steps away, a half rounding towards the
// start. Clipping picks the range of k whose pixels are on the screen, so
// a line lights the same pixels wherever its ends lie.
namespace {

using Wide = __int128;

Wide floorDiv(Wide a, Wide d) {  // d > 0
    Wide q = a / d;
    if (a % d != 0 && a < 0) q--;
    return q;
}

Wide ceilDiv(Wide a, Wide d) {  // d > 0
    Wide q = a / d;
    if (a % d != 0 && a > 0) q++;
    return q;
}

struct LineSteps {
    long long major, minor;   // start position on each axis
    int majorStep, minorStep;  // -1, 0 or 1
    long long majorLimit, minorLimit;
    long long M, m, half;
};

// The first k whose minor offset is at least v.
Wide firstWithOffset(const LineSteps& s, Wide v) {
    return ceilDiv(v * s.M - s.M + 1 + s.half, s.m);
}

// The k range [lo, hi] of pixels whose coordinate start + step*off lies in
// [0, limit - 1], where off grows by one per k (major axis).
void clipMajor(const LineSteps& s, Wide& lo, Wide& hi) {
    if (s.majorStep > 0) {
        lo = std::max<Wide>(lo, -s.major);
        hi = std::min<Wide>(hi, s.majorLimit - 1 - s.major);
    } else {
        lo = std::max<Wide>(lo, s.major - (s.majorLimit - 1));
        hi = std::min<Wide>(hi, s.major);
    }
}

bool clipMinor(const LineSteps& s, Wide& lo, Wide& hi) {
    if (s.m == 0) return s.minor >= 0 && s.minor < s.minorLimit;
    Wide vLo, vHi;  // allowed minor offsets
    if (s.minorStep > 0) {
        vLo = -s.minor;
        vHi = s.minorLimit - 1 - s.minor;
    } else {
        vLo = s.minor - (s.minorLimit - 1);
        vHi = s.minor;
    }
    if (vHi < 0 || vLo > s.m) return false;
    lo = std::max(lo, firstWithOffset(s, vLo));
    hi = std::min(hi, firstWithOffset(s, vHi + 1) - 1);
    return true;
}

void plotRun(const LineSteps& s, long long kLo, long long kHi, uint8_t color) {
    Wide off0 = floorDiv(Wide(kLo) * s.m - s.half + s.M - 1, s.M);
    long long e = static_cast<long long>(s.half - Wide(kLo) * s.m + off0 * s.M);
    long long maj = s.major + s.majorStep * kLo;
    long long min = s.minor + s.minorStep * static_cast<long long>(off0);
    bool yMajor = s.majorLimit == GR_SCREEN_HEIGHT;
    grPixelWrites += static_cast<uint64_t>(kHi - kLo + 1);
    for (long long k = kLo; k <= kHi; k++) {
        if (yMajor) grFrame[maj][min] = color;
        else grFrame[min][maj] = color;
        e -= s.m;
        if (e < 0) {
            e += s.M;
            min += s.minorStep;
        }
        maj += s.majorStep;
    }
}

// 2^32 / M rounded up, for every major length a line on the screen can
// have. For 0 <= n <= M*M + M and M < 640, floor(n * r / 2^32) equals
// floor(n / M): the excess n * (r*M - 2^32) / 2^32 stays below 1/M.
constexpr auto kReciprocals = [] {
    struct Table {
        uint64_t r[GR_SCREEN_WIDTH];
    } t{};
    for (uint64_t M = 1; M < GR_SCREEN_WIDTH; M++) t.r[M] = ((uint64_t(1) << 32) + M - 1) / M;
    return t;
}();

// Both ends on the screen, so every pixel is. The error form's pixel k
// lies j(k) = ceil((k*m - floor(M/2)) / M) minor steps away, and
// k*m - floor(M/2) + M - 1 >= 0, so j(k) is an integer quotient, taken
// through the reciprocal. Pixels then depend on k alone, not on the pixel
// before them: no branch to mispredict and no chain through the error.
void lineOnScreen(int ax, int ay, int bx, int by, uint8_t color) {
    uint8_t* frame = &grFrame[0][0];
    int dx = bx - ax, dy = by - ay;  // dy >= 0
    int adx = dx < 0 ? -dx : dx;
    int sx = dx < 0 ? -1 : 1;
    bool yMajor = dy >= adx;
    int M = yMajor ? dy : adx, m = yMajor ? adx : dy;
    int majorStep = yMajor ? GR_SCREEN_WIDTH : sx;
    int minorStep = yMajor ? sx : GR_SCREEN_WIDTH;
    grPixelWrites += static_cast<uint64_t>(M) + 1;
    uint64_t r = kReciprocals.r[M];  // 0 for a single pixel: j stays 0
    uint64_t n = static_cast<uint64_t>(M - 1 - M / 2) * r;
    uint64_t step = static_cast<uint64_t>(m) * r;
    int o = ay * GR_SCREEN_WIDTH + ax;
    for (int k = 0; k <= M; k++) {
        frame[o + static_cast<int>(n >> 32) * minorStep] = color;
        n += step;
        o += majorStep;
    }
}

// A line with an end off the screen, out of line so that the on-screen
// path stays a leaf without its frame.
[[gnu::noinline]] void lineClipped(int x1, int y1, int x2, int y2, uint8_t color) {
    long long ax = x1, ay = y1, bx = x2, by = y2;
    if (by < ay) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (std::max(ax, bx) < 0 || std::min(ax, bx) >= GR_SCREEN_WIDTH || by < 0 ||
        ay >= GR_SCREEN_HEIGHT)
        return;
    long long dx = bx - ax, dy = by - ay;
    long long adx = dx < 0 ? -dx : dx;
    int sx = dx < 0 ? -1 : (dx > 0 ? 1 : 0);
    LineSteps s;
    if (dy >= adx) {
        s = {ay, ax, 1, sx, GR_SCREEN_HEIGHT, GR_SCREEN_WIDTH, dy, adx, dy / 2};
    } else {
        s = {ax, ay, sx, dy > 0 ? 1 : 0, GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT, adx, dy, adx / 2};
    }
    grFrameDirty = true;
    if (s.M == 0) {
        grFrame[ay][ax] = color;
        grPixelWrites++;
        return;
    }
    Wide lo = 0, hi = s.M;
    clipMajor(s, lo, hi);
    if (!clipMinor(s, lo, hi) || lo > hi) return;
    plotRun(s, static_cast<long long>(lo), static_cast<long long>(hi), color);
}

}  // namespace

void GrLine(int x1, int y1, int x2, int y2, int color) {
    if (static_cast<unsigned>(x1) < GR_SCREEN_WIDTH && static_cast<unsigned>(x2) < GR_SCREEN_WIDTH &&
        static_cast<unsigned>(y1) < GR_SCREEN_HEIGHT && static_cast<unsigned>(y2) < GR_SCREEN_HEIGHT) {
        grFrameDirty = true;
        bool swap = y2 < y1;
        lineOnScreen(swap ? x2 : x1, swap ? y2 : y1, swap ? x1 : x2, swap ? y1 : y2,
                     static_cast<uint8_t>(color));
        return;
    }
    lineClipped(x1, y1, x2, y2, static_cast<uint8_t>(color));
}

// A row of w pixels on the screen. Markers are 5 and 9 wide, where a call
// to memset costs more than the stores: two overlapping word stores
// cover any width from 4 to 16.
static inline void fillRow(uint8_t* p, size_t w, uint8_t c) {
    if (w >= 4 && w <= 8) {
        uint32_t v = c * 0x01010101u;
        std::memcpy(p, &v, 4);
        std::memcpy(p + w - 4, &v, 4);
    } else if (w > 8 && w <= 16) {
        uint64_t v = c * 0x0101010101010101ull;
        std::memcpy(p, &v, 8);
        std::memcpy(p + w - 8, &v, 8);
    } else if (w < 4) {
        for (size_t i = 0; i < w; i++) p[i] = c;
    } else {
        std::memset(p, c, w);
    }
}

static void hLine(long long x1, long long x2, long long y, uint8_t color) {
    if (y < 0 || y >= GR_SCREEN_HEIGHT) return;
    x1 = std::max(x1, 0LL);
    x2 = std::min(x2, GR_SCREEN_WIDTH - 1LL);
    if (x1 > x2) return;
    std::memset(&grFrame[y][x1], color, static_cast<size_t>(x2 - x1 + 1));
    grPixelWrites += static_cast<uint64_t>(x2 - x1 + 1);
}

static void vLine(long long x, long long y1, long long y2, uint8_t color) {
    if (x < 0 || x >= GR_SCREEN_WIDTH) return;
    y1 = std::max(y1, 0LL);
    y2 = std::min(y2, GR_SCREEN_HEIGHT - 1LL);
    if (y1 > y2) return;
    for (long long y = y1; y <= y2; y++) grFrame[y][x] = color;
    grPixelWrites += static_cast<uint64_t>(y2 - y1 + 1);
}

// A corner or entity marker wholly on the screen: 16 pixels in four word
// stores and ten byte stores, with nothing to decide.
static void marker5(uint8_t* p, uint8_t c) {
    uint32_t v = c * 0x01010101u;
    std::memcpy(p, &v, 4);
    p[4] = c;
    for (int row = 1; row < 4; row++) {
        p[row * GR_SCREEN_WIDTH] = c;
        p[row * GR_SCREEN_WIDTH + 4] = c;
    }
    std::memcpy(p + 4 * GR_SCREEN_WIDTH, &v, 4);
    p[4 * GR_SCREEN_WIDTH + 4] = c;
    grPixelWrites += 16;
}

void GrBox(int x1, int y1, int x2, int y2, int color) {
    grFrameDirty = true;
    if (x2 - 4LL == x1 && y2 - 4LL == y1 && static_cast<unsigned>(x1) < GR_SCREEN_WIDTH - 4 &&
        static_cast<unsigned>(y1) < GR_SCREEN_HEIGHT - 4) {
        marker5(&grFrame[y1][x1], static_cast<uint8_t>(color));
        return;
    }
    long long l = std::min(x1, x2), r = std::max(x1, x2);
    long long t = std::min(y1, y2), b = std::max(y1, y2);
    uint8_t c = static_cast<uint8_t>(color);
    if (l >= 0 && r < GR_SCREEN_WIDTH && t >= 0 && b < GR_SCREEN_HEIGHT) {
        // Wholly on the screen, as nearly every marker is: no cutting.
        size_t w = static_cast<size_t>(r - l + 1);
        fillRow(&grFrame[t][l], w, c);
        if (b != t) fillRow(&grFrame[b][l], w, c);
        for (long long y = t + 1; y < b; y++) grFrame[y][l] = c;
        if (r != l)
            for (long long y = t + 1; y < b; y++) grFrame[y][r] = c;
        uint64_t sides = b - t > 1 ? static_cast<uint64_t>(b - t - 1) : 0;
        grPixelWrites += (b != t ? 2 * w : w) + (r != l ? 2 * sides : sides);
        return;
    }
    hLine(l, r, t, c);
    if (b != t) hLine(l, r, b, c);
    if (b - t >= 2) {
        vLine(l, t + 1, b - 1, c);
        if (r != l) vLine(r, t + 1, b - 1, c);
    }
}

void GrFilledBox(int x1, int y1, int x2, int y2, int color) {
    long long l = std::min(x1, x2), r = std::max(x1, x2);
    long long t = std::max<long long>(std::min(y1, y2), 0);
    long long b = std::min<long long>(std::max(y1, y2), GR_SCREEN_HEIGHT - 1);
    grFrameDirty = true;
    for (long long y = t; y <= b; y++) hLine(l, r, y, static_cast<uint8_t>(color));
}

void GrDrawFrame(const uint8_t (*pixels)[GR_SCREEN_WIDTH]) {
    std::memcpy(grFrame, pixels, sizeof grFrame);
    grPixelWrites += sizeof grFrame;
    grFrameDirty = true;
}

void GrDrawString(const void* text, int length, int x, int y, const GrTextOption* option) {
    if (length <= 0 || option == nullptr) return;
    const GrFont* font = option->txo_font ? option->txo_font : fontBuiltin();
    const uint8_t* bytes = static_cast<const uint8_t*>(text);
    uint8_t fg = static_cast<uint8_t>(option->txo_fgcolor);
    uint8_t bg = static_cast<uint8_t>(option->txo_bgcolor);
    grFrameDirty = true;
    // The rows and, per cell, the columns that fall on the screen.
    long long rowLo = std::max<long long>(0, -static_cast<long long>(y));
    long long rowHi = std::min<long long>(GR_FONT_HEIGHT, GR_SCREEN_HEIGHT - static_cast<long long>(y));
    if (rowLo >= rowHi) return;
    for (int i = 0; i < length; i++) {
        long long cellX = x + 8LL * i;
        if (cellX >= GR_SCREEN_WIDTH) break;
        if (cellX + GR_FONT_WIDTH <= 0) continue;
        int colLo = static_cast<int>(std::max<long long>(0, -cellX));
        int colHi = static_cast<int>(std::min<long long>(GR_FONT_WIDTH, GR_SCREEN_WIDTH - cellX));
        const uint8_t* glyph = font->glyph[bytes[i]];
        for (long long row = rowLo; row < rowHi; row++) {
            uint8_t* line = grFrame[y + row];
            for (int col = colLo; col < colHi; col++)
                line[cellX + col] = (glyph[row] & (0x80 >> col)) ? fg : bg;
        }
        grPixelWrites += static_cast<uint64_t>((rowHi - rowLo) * (colHi - colLo));
    }
}
