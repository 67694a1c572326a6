// Makes assets/base.wad: a WAD2 file whose first lump is the editor's
// built-in palette and whose further lumps are our own textures, drawn
// here from tileable noise and simple shapes and then fitted to the
// palette, with all four mip levels.
//   gen-wad OUT.wad [--preview OUT.png]
// --preview also writes a contact sheet of the full-size images.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/palette.h"
#include "files/wad.h"
#include "platform/durable_save.h"
#include "platform/grx.h"
#include "platform/screenshot.h"

namespace {

// Channels run nominally from 0 to 1, but shading may push them above 1. Nothing clamps them until
// nearestIndex, so highlights and averages work on the unclamped values.
struct Rgb {
    float r, g, b;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
// t is not clamped here: 0 gives a, 1 gives b, and values outside that range extrapolate.
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Eases from 0 at e0 to 1 at e1. The edges may be given in falling order: smooth(1.2, 0, r) is 1
// at r = 0 and 0 from r = 1.2 outwards. Equal edges would divide by zero.
float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A square image stored row by row. at() does no bounds check, so callers must keep x and y within
// 0..size - 1.
struct Image {
    int size;
    std::vector<Rgb> px;
    Rgb& at(int x, int y) { return px[static_cast<size_t>(y * size + x)]; }
};

// --- Tileable noise: lattices wrap at the texture's edge, so every
// texture repeats seamlessly on a face.

uint32_t hash(int x, int y, int seed) {
    // The casts to unsigned make negative inputs and overflow well defined, as the arithmetic
    // wraps modulo 2^32. The output textures depend on these exact constants, so changing one
    // redraws them all.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Only 24 bits are kept because a float holds them exactly. The result can be 0 but never reaches
// 1.
float hash01(int x, int y, int seed) { return static_cast<float>(hash(x, y, seed) & 0xFFFFFF) / 16777216.0f; }

// The % operator keeps the sign of v, so n is added before the second remainder: wrap(-1, 8) goes
// -1, 7, 7. n must be positive.
int wrap(int v, int n) { return ((v % n) + n) % n; }

// Value noise in 0..1 over u, v in 0..1 with `cells` lattice cells across.
float noise(float u, float v, int cells, int seed) {
    float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Easing the fractions makes the slope zero at lattice points, which hides the cell borders
    // that plain linear blending would show.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // Neighbours are wrapped before hashing, so in the last column the right-hand neighbour is
    // column 0 again. This is what makes the noise meet itself at the edge.
    auto h = [&](int dx, int dy) { return hash01(wrap(x0 + dx, cells), wrap(y0 + dy, cells), seed); };
    float a = h(0, 0) + (h(1, 0) - h(0, 0)) * fx;
    float b = h(0, 1) + (h(1, 1) - h(0, 1)) * fx;
    return a + (b - a) * fy;
}

// Adds octaves of noise, each with twice the cells and half the weight of the one before.
// Whole-number doubling keeps every octave periodic over the same 0..1 span. At least one octave
// is needed, or the final division is 0 / 0.
float fbm(float u, float v, int cells, int octaves, int seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int i = 0; i < octaves; i++) {
        sum += noise(u, v, cells << i, seed + 17 * i) * weight;
        total += weight;
        weight *= 0.5f;
    }
    // Dividing by the weights used keeps the result in 0..1 for any octave count; three octaves
    // weigh 0.5 + 0.25 + 0.125 = 0.875.
    return sum / total;
}

// Distances to the nearest and second-nearest of one jittered point per
// cell of an n x n wrapping grid.
void voronoi(float u, float v, int n, int seed, float& f1, float& f2, int& id) {
    float x = u * static_cast<float>(n), y = v * static_cast<float>(n);
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    f1 = f2 = 1e9f;
    id = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int gx = cx + dx, gy = cy + dy;
            int wx = wrap(gx, n), wy = wrap(gy, n);
            // The position uses the unwrapped cell while the jitter uses the wrapped one, so a
            // point beyond the edge sits exactly where its twin on the opposite side does. The
            // jitter stays within 0.15 to 0.85 of the cell, which keeps points apart.
            float px = static_cast<float>(gx) + 0.15f + 0.7f * hash01(wx, wy, seed);
            float py = static_cast<float>(gy) + 0.15f + 0.7f * hash01(wx, wy, seed + 1);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < f1) {
                // The old nearest point becomes the second nearest, so this must happen before f1
                // is overwritten.
                f2 = f1;
                f1 = d;
                id = wy * n + wx;
            } else if (d < f2) {
                f2 = d;
            }
        }
}

Rgb rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// A raised rim `width` pixels wide inside a box: +1 on the lit top-left
// side, -1 on the bottom-right, 0 elsewhere.
float bevel(int x, int y, int x0, int y0, int x1, int y1, int width) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return 0;
    int left = x - x0, top = y - y0, right = x1 - x, bottom = y1 - y;
    int nearLit = left < top ? left : top;
    int nearDark = right < bottom ? right : bottom;
    // On a tie the lit side wins, so the top-right and bottom-left corner pixels are light.
    if (nearLit < width && nearLit <= nearDark) return 1;
    if (nearDark < width) return -1;
    return 0;
}

// A round rivet head at (cx, cy): lit on its top-left.
bool rivet(Image& img, int x, int y, int cx, int cy, float radius, Rgb base) {
    float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
    float d = std::sqrt(dx * dx + dy * dy);
    if (d > radius) return false;
    // dx + dy is negative towards the top left, which raises the light. The centre gets 0.6,
    // giving 0.45 * 0.4 + 1.5 * 0.6 = 1.08 times the base colour.
    float light = clamp01(0.6f - (dx + dy) / (radius * 2.2f));
    img.at(x, y) = mix(base * 0.45f, base * 1.5f, light);
    return true;
}

// --- The textures.

void bricks(Image& img, int rows, int perRow, Rgb brick, Rgb mortar, int seed) {
    // rows and perRow should divide the size evenly. At 128 pixels, 8 rows of 4 give bricks of 32
    // by 16 pixels, mortar included.
    int n = img.size, bh = n / rows, bw = n / perRow;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            int row = y / bh;
            // Odd rows move by half a brick. Wrapping the shifted x gives the two halves of a
            // brick cut by the texture's edge the same col, and so the same tone.
            int sx = wrap(x + (row % 2) * bw / 2, n);
            int col = sx / bw, lx = sx % bw, ly = y % bh;
            float grit = fbm(u, v, 8, 4, seed);
            // Mortar takes the first two columns and rows of each cell, so a neighbouring brick
            // supplies the joint on the other two sides. The bevel below therefore starts at 2.
            if (lx < 2 || ly < 2) {
                img.at(x, y) = mortar * (0.75f + 0.45f * grit);
                continue;
            }
            float tone = 0.75f + 0.4f * hash01(col, row, seed + 5);
            float edge = bevel(lx, ly, 2, 2, bw - 1, bh - 1, 1);
            float chip = fbm(u, v, 16, 3, seed + 9) > 0.72f ? 0.7f : 1.0f;
            img.at(x, y) = brick * (tone * (0.8f + 0.4f * grit) * chip * (1 + 0.22f * edge));
        }
}

// Draws a 2 by 2 arrangement of bevelled plates with a rivet near each corner. rustMetal uses the
// result as its base coat.
void metalPlate(Image& img, Rgb steel, int seed) {
    int n = img.size, half = n / 2;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float brushed = 0.5f * noise(u, v, 64, seed) + 0.5f * fbm(u * 0.25f, v, 4, 3, seed + 3);
            int px = x % half, py = y % half;
            float edge = bevel(px, py, 0, 0, half - 1, half - 1, 2);
            Rgb c = steel * (0.8f + 0.35f * brushed) * (1 + 0.3f * edge);
            img.at(x, y) = c;
            // At size 64, r is 4 and a plate is 32 wide, so the rivets sit at 5 and 26 in each
            // plate, five pixels in from either side, with a radius of 3.2.
            int r = n / 16;
            for (int cy : {r + 1, half - r - 2})
                for (int cx : {r + 1, half - r - 2})
                    rivet(img, x, y, (x / half) * half + cx, (y / half) * half + cy, static_cast<float>(r) * 0.8f,
                          steel);
        }
}

void woodPlanks(Image& img, Rgb wood, int planks, int seed) {
    int n = img.size, pw = n / planks;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            int plank = x / pw, lx = x % pw;
            // Adding the plank number to the seed gives each plank its own warp, so grain lines do
            // not run on from one board into the next.
            float warp = fbm(u, v, 4, 3, seed + plank);
            float grain = 0.5f + 0.5f * std::sin((static_cast<float>(lx) * 0.55f + warp * 14.0f) * 1.3f +
                                                 static_cast<float>(plank) * 2.0f);
            float streak = noise(u * 8, v, 2, seed + 40);
            float tone = 0.8f + 0.35f * hash01(plank, 0, seed);
            Rgb c = wood * (tone * (0.72f + 0.28f * grain) * (0.85f + 0.3f * streak));
            if (lx == 0) c = c * 0.35f;
            if (lx == 1) c = c * 1.15f;
            // One row per plank is darkened as the joint between two board ends. The remainder is
            // taken on the unsigned hash before the cast, so it is already within 0..n - 1.
            int cut = wrap(static_cast<int>(hash(plank, 1, seed) % n), n);
            if (y == cut) c = c * 0.35f;
            img.at(x, y) = c;
        }
}

void crate(Image& img, Rgb wood, int seed) {
    // The planks fill the whole image first; the loops below then overpaint only the frame and the
    // brace, so the order matters.
    woodPlanks(img, wood, 4, seed);
    int n = img.size, frame = n / 8;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            bool onFrame = x < frame || y < frame || x >= n - frame || y >= n - frame;
            int d = x - y;
            // A diagonal band from top left to bottom right. At size 64 the frame is 8, so d runs
            // from -4 to 4 and the brace is nine pixels wide.
            bool onBrace = d > -frame / 2 - 1 && d < frame / 2 + 1;
            if (!onFrame && !onBrace) continue;
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float grain = fbm(u * 2, v * 2, 8, 3, seed + 7);
            float edge = onFrame ? bevel(x, y, 0, 0, n - 1, n - 1, 2) - bevel(x, y, frame, frame, n - frame - 1, n - frame - 1, 1)
                                 : 0;
            // The outermost pixels of the brace are darkened on both sides to set it off from the
            // planks.
            if (onBrace && !onFrame && (d == -frame / 2 || d == frame / 2)) edge = -1;
            img.at(x, y) = wood * (1.1f * (0.75f + 0.4f * grain) * (1 + 0.25f * edge));
        }
    // Rivets need their own pass after the wood. At size 64 they sit at 4 and 59 on each axis, and
    // the radius of 1.6 covers a 3 by 3 block.
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            for (int cx : {frame / 2, n - frame / 2 - 1})
                for (int cy : {frame / 2, n - frame / 2 - 1}) rivet(img, x, y, cx, cy, 1.6f, rgb(150, 150, 150));
}

void stoneBlocks(Image& img, Rgb stone, int seed) {
    int n = img.size;
    // The sum has to stay 128: a smaller one would leave the bottom rows black, and a larger one
    // would be cut off by the y < n test.
    const int rowHeights[] = {20, 28, 16, 24, 20, 20};  // 128 in all
    int rowTop = 0;
    for (int row = 0; row < 6; row++) {
        int rh = rowHeights[row] * n / 128;
        // Two to four blocks per row, with a separate random shift so that the vertical joints of
        // neighbouring rows seldom line up.
        int blocks = 2 + static_cast<int>(hash(row, 0, seed) % 3);
        int shift = static_cast<int>(hash(row, 1, seed) % n);
        for (int y = rowTop; y < rowTop + rh && y < n; y++)
            for (int x = 0; x < n; x++) {
                float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
                int sx = wrap(x + shift, n);
                // With three blocks at size 128, bw is 42 and two columns are left over. Their lx
                // is 0 and 1, so they fall into the joint instead of forming a sliver of stone.
                int bw = n / blocks, block = sx / bw, lx = sx % bw, ly = y - rowTop;
                float grit = fbm(u, v, 8, 5, seed);
                if (lx < 2 || ly < 2) {
                    img.at(x, y) = stone * (0.25f + 0.2f * grit);
                    continue;
                }
                float tone = 0.8f + 0.3f * hash01(block, row, seed + 2);
                float edge = bevel(lx, ly, 2, 2, bw - 1, rh - 1, 2);
                // Cracks follow the contour where the noise crosses 0.5; the narrow band of 0.012
                // either side keeps them thin.
                float crack = std::fabs(fbm(u, v, 4, 4, seed + 11) - 0.5f) < 0.012f ? 0.6f : 1.0f;
                img.at(x, y) = stone * (tone * (0.7f + 0.5f * grit) * (1 + 0.18f * edge) * crack);
            }
        rowTop += rh;
    }
}

void cobbles(Image& img, Rgb stone, int cells, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float f1, f2;
            int id;
            voronoi(u, v, cells, seed, f1, f2, id);
            // The gap is zero midway between two stones and grows towards their centres. Below
            // 0.03 it is all joint, above 0.12 all stone, with a soft edge between.
            float gap = f2 - f1;
            float grit = fbm(u, v, 8, 4, seed + 3);
            float tone = 0.7f + 0.45f * hash01(id, 0, seed + 4);
            // Brightness falls with distance from the stone's own point, from 1.15 at the point to
            // 0.85 at a distance of 0.6, which makes it look rounded.
            float dome = 1.15f - 0.5f * f1;
            Rgb c = stone * (tone * dome * (0.8f + 0.35f * grit));
            img.at(x, y) = mix(stone * 0.2f, c, smooth(0.03f, 0.12f, gap));
        }
}

void techPanel(Image& img, Rgb metal, Rgb glow, int seed) {
    int n = img.size, q = n / 4;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float grit = fbm(u, v, 16, 3, seed);
            Rgb c = metal * (0.85f + 0.25f * grit);
            float outer = bevel(x, y, 0, 0, n - 1, n - 1, 3);
            float inset = bevel(x, y, q / 2, q / 2, n - q / 2 - 1, q * 2 - 1, 2);
            float lower = bevel(x, y, q / 2, q * 2 + q / 2, n / 2 - 3, n - q / 2 - 1, 2);
            float lower2 = bevel(x, y, n / 2 + 2, q * 2 + q / 2, n - q / 2 - 1, n - q / 2 - 1, 2);
            // The inset is subtracted to look pressed in, while the outer rim and the two lower
            // boxes stand out. At size 128 the inset spans x 16..111 and y 16..63, and the lower
            // boxes y 80..111.
            c = c * (1 + 0.3f * outer - 0.3f * inset + 0.3f * lower + 0.3f * lower2);
            bool inInset = x > q / 2 + 1 && x < n - q / 2 - 2 && y > q / 2 + 1 && y < q * 2 - 2;
            if (inInset) c = c * 0.55f;
            int stripTop = q + q / 4, stripBottom = q + q / 2;
            if (inInset && y >= stripTop && y <= stripBottom) {
                // Brightest on the strip's middle row. At size 128 the strip is y 40..48, so row
                // 44 gives 1 and row 40 gives 1 - 4 / 5 = 0.2, squared to 0.04. The added 1 keeps
                // the end rows just above zero.
                float centre = 1 - std::fabs(static_cast<float>(y) - (stripTop + stripBottom) / 2.0f) /
                                       ((stripBottom - stripTop) / 2.0f + 1);
                c = mix(glow * 0.7f, rgb(210, 250, 255), centre * centre);
            }
            // Slots in the lower right box: y / 3 changes every third row, so three dark rows
            // alternate with three plain ones.
            bool vent = y > q * 2 + q / 2 + 4 && y < n - q / 2 - 4 && x > n / 2 + 8 && x < n - q / 2 - 6 && (y / 3) % 2 == 0;
            if (vent) c = c * 0.35f;
            img.at(x, y) = c;
        }
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            for (int cx : {5, n - 6})
                for (int cy : {5, n - 6}) rivet(img, x, y, cx, cy, 2.2f, metal);
}

void techLight(Image& img, Rgb metal, Rgb glow, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            Rgb c = metal * (0.8f + 0.3f * fbm(u, v, 8, 3, seed));
            c = c * (1 + 0.35f * bevel(x, y, 0, 0, n - 1, n - 1, 3) - 0.35f * bevel(x, y, 8, 8, n - 9, n - 9, 2));
            // The half pixel centres the glow between the two middle pixels. At size 64 a distance
            // of 1 means 20 pixels.
            float dx = (x - n / 2 + 0.5f) / (n / 2 - 12.0f), dy = (y - n / 2 + 0.5f) / (n / 2 - 12.0f);
            float r = std::sqrt(dx * dx + dy * dy);
            if (x >= 10 && x < n - 10 && y >= 10 && y < n - 10) c = mix(glow * 0.5f, rgb(230, 255, 255), smooth(1.2f, 0.0f, r));
            // The grid is laid over the finished glow, since the line above replaces the colour
            // outright.
            if ((x >= 10 && x < n - 10 && y >= 10 && y < n - 10) && (x % 8 == 0 || y % 8 == 0)) c = c * 0.55f;
            img.at(x, y) = c;
        }
}

void water(Image& img, Rgb deep, Rgb light, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float base = fbm(u, v, 4, 4, seed);
            // Shifting u by the base noise bends the ripples. The shift itself repeats across the
            // texture and noise wraps its lattice, so the bending leaves no seam. The folded value
            // peaks where the noise is 0.5.
            float ripple = 1 - std::fabs(2 * fbm(u + 0.3f * base, v, 4, 3, seed + 5) - 1);
            // The power thins the broad peaks into lines: 0.9 becomes about 0.53, but 0.5 only
            // about 0.016.
            ripple = std::pow(ripple, 6.0f);
            img.at(x, y) = mix(deep * (0.6f + 0.6f * base), light, clamp01(ripple * 0.9f));
        }
}

void lava(Image& img, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float f1, f2;
            int id;
            voronoi(u, v, 5, seed, f1, f2, id);
            float heat = fbm(u, v, 4, 4, seed + 2);
            float seam = 1 - smooth(0.0f, 0.18f, f2 - f1);
            // On a seam with average heat this is 1.15, clamped to fully hot; in the middle of a
            // cell it falls to 0.25, so the crust still glows a little.
            float t = clamp01(0.25f + 0.9f * seam + 0.5f * (heat - 0.5f));
            Rgb crust = rgb(50, 12, 4) * (0.6f + 0.8f * heat);
            Rgb hot = mix(rgb(220, 60, 0), rgb(255, 225, 80), clamp01(seam * 1.2f));
            img.at(x, y) = mix(crust, hot, t);
        }
}

void moss(Image& img, Rgb green, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float patch = fbm(u, v, 4, 4, seed);
            // Half as many cells as pixels makes a lattice point every two pixels, giving fine
            // blades rather than patches.
            float blade = noise(u, v, n / 2, seed + 9);
            Rgb earth = rgb(70, 48, 24) * (0.6f + 0.6f * blade);
            Rgb leaf = green * (0.55f + 0.7f * blade * (0.6f + 0.6f * patch));
            img.at(x, y) = mix(earth, leaf, smooth(0.36f, 0.5f, patch + 0.15f * blade));
        }
}

void rustMetal(Image& img, Rgb steel, int seed) {
    metalPlate(img, steel, seed);
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float r = fbm(u, v, 4, 5, seed + 20);
            float drip = noise(u, v * 0.25f, 16, seed + 21);
            float amount = smooth(0.45f, 0.62f, r + 0.25f * (drip - 0.5f));
            Rgb rust = mix(rgb(90, 36, 10), rgb(190, 96, 36), fbm(u, v, 16, 3, seed + 22));
            // Blends over the plate already in the image, so metalPlate must have run first.
            img.at(x, y) = mix(img.at(x, y), rust, amount);
        }
}

void tiles(Image& img, Rgb a, Rgb b, int count, int seed) {
    int n = img.size, t = n / count;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            int tx = x / t, ty = y / t, lx = x % t, ly = y % t;
            float grit = fbm(u, v, 16, 3, seed);
            if (lx < 1 || ly < 1) {
                img.at(x, y) = rgb(150, 146, 136) * (0.7f + 0.3f * grit);
                continue;
            }
            // count should be even: with 8 tiles, columns 7 and 0 differ in parity, so the checker
            // pattern continues where the texture repeats.
            Rgb c = ((tx + ty) % 2 == 0 ? a : b) * (0.85f + 0.2f * hash01(tx, ty, seed) + 0.15f * grit);
            img.at(x, y) = c * (1 + 0.2f * bevel(lx, ly, 1, 1, t - 1, t - 1, 2));
        }
}

void goldTrim(Image& img, int seed) {
    int n = img.size;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            Rgb gold = rgb(190, 146, 30) * (0.85f + 0.3f * fbm(u, v, 8, 3, seed));
            int band = y % (n / 2);
            float edge = bevel(x, band, -1, 0, n, n / 2 - 1, 3);
            Rgb c = gold * (1 + 0.35f * edge);
            int mid = band - n / 4;
            // Two sets of opposite diagonals cross to form diamonds in the middle of each band. At
            // size 64 they repeat every 16 pixels and each line is three pixels wide. wrap is
            // needed because x + mid and x - mid can be negative.
            bool groove = std::abs(mid) < n / 8 &&
                          (std::abs(wrap(x + mid, n / 4) - n / 8) < 2 || std::abs(wrap(x - mid, n / 4) - n / 8) < 2);
            if (groove) c = c * 0.5f;
            img.at(x, y) = c;
        }
}

// Concrete slabs with seams and bolts: every new face gets this one.
void concretePanel(Image& img, int seed) {
    int n = img.size, half = n / 2;
    Rgb concrete = rgb(150, 146, 136);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float u = static_cast<float>(x) / n, v = static_cast<float>(y) / n;
            float grit = fbm(u, v, 8, 4, seed);
            float speck = hash01(x, y, seed + 1) > 0.93f ? 0.8f : 1.0f;
            int px = x % half, py = y % half;
            float tone = 0.9f + 0.15f * hash01(x / half, y / half, seed + 2);
            Rgb c = concrete * (tone * (0.78f + 0.35f * grit) * speck);
            c = c * (1 + 0.22f * bevel(px, py, 0, 0, half - 1, half - 1, 2));
            // The first row and column become the dark seam, replacing the light that the bevel
            // has just put there.
            if (px == 0 || py == 0) c = c * 0.45f;
            img.at(x, y) = c;
            rivet(img, x, y, (x / half) * half + half / 2, (y / half) * half + half / 2, 2.5f, rgb(120, 126, 138));
        }
}

// draw receives an image of the given size, all black, and must paint every pixel. size must be a
// multiple of 8, as the smallest mip averages 8 by 8 squares. The painters are lambdas without
// captures, which convert to plain function pointers.
struct TextureDef {
    const char* name;
    int size;
    void (*draw)(Image&);
};

// The order here is the order of lumps in the file and of images in the preview. The last number
// passed to each painter is its noise seed; changing it redraws that texture.
const TextureDef kTextures[] = {
    {"ecop1_6", 64, [](Image& i) { concretePanel(i, 6); }},
    {"brick_red", 128, [](Image& i) { bricks(i, 8, 4, rgb(150, 56, 38), rgb(150, 146, 136), 11); }},
    {"brick_brown", 64, [](Image& i) { bricks(i, 8, 4, rgb(120, 80, 44), rgb(110, 104, 94), 12); }},
    {"metal_plate", 64, [](Image& i) { metalPlate(i, rgb(110, 118, 132), 13); }},
    {"metal_rust", 64, [](Image& i) { rustMetal(i, rgb(100, 106, 116), 14); }},
    {"wood_planks", 128, [](Image& i) { woodPlanks(i, rgb(150, 100, 50), 6, 15); }},
    {"wood_crate", 64, [](Image& i) { crate(i, rgb(160, 112, 58), 16); }},
    {"stone_blocks", 128, [](Image& i) { stoneBlocks(i, rgb(170, 150, 114), 17); }},
    {"stone_cobble", 64, [](Image& i) { cobbles(i, rgb(130, 126, 116), 5, 18); }},
    {"tech_panel", 128, [](Image& i) { techPanel(i, rgb(84, 94, 122), rgb(0, 160, 230), 19); }},
    {"tech_light", 64, [](Image& i) { techLight(i, rgb(84, 94, 122), rgb(0, 150, 220), 20); }},
    {"*water_blue", 64, [](Image& i) { water(i, rgb(20, 60, 130), rgb(150, 206, 242), 21); }},
    {"*lava_flow", 64, [](Image& i) { lava(i, 22); }},
    {"grass_moss", 64, [](Image& i) { moss(i, rgb(80, 140, 46), 23); }},
    {"tile_teal", 128, [](Image& i) { tiles(i, rgb(30, 130, 120), rgb(200, 190, 160), 8, 24); }},
    {"gold_trim", 64, [](Image& i) { goldTrim(i, 25); }},
};

// --- Fitting to the palette.

// The marker and selection colours stay out of textures, so they remain
// unmistakable wherever a texture is shown next to them.
bool reserved(int i) { return i == 95 || i == 200 || i == 210 || i == 228 || i == 230 || i == 245 || i == 255; }

uint8_t nearestIndex(Rgb c) {
    float r = clamp01(c.r) * 255, g = clamp01(c.g) * 255, b = clamp01(c.b) * 255;
    int best = 0;
    float bestDist = 1e30f;
    for (int i = 0; i < 256; i++) {
        if (reserved(i)) continue;
        float dr = r - kBuiltinPalette[i][0], dg = g - kBuiltinPalette[i][1], db = b - kBuiltinPalette[i][2];
        // Squared distance weighted most towards green and least towards blue. The strict
        // comparison below keeps the lowest index when two entries tie.
        float d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestDist) bestDist = d, best = i;
    }
    return static_cast<uint8_t>(best);
}

// Mip level `level`: each pixel the average of a 2^level square.
void appendMip(Image& img, int level, std::vector<uint8_t>& out) {
    int step = 1 << level, n = img.size / step;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            Rgb sum{0, 0, 0};
            for (int dy = 0; dy < step; dy++)
                for (int dx = 0; dx < step; dx++) sum = sum + img.at(x * step + dx, y * step + dy);
            out.push_back(nearestIndex(sum * (1.0f / static_cast<float>(step * step))));
        }
}

// Least significant byte first, whatever the host's byte order: 0x11223344 is written as 44 33 22
// 11.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putName(std::vector<uint8_t>& out, const char* name) {
    char field[WAD_NAME_BYTES] = {};
    // Longer names are cut to 15 characters. The rest of the field keeps its initial zeros, so the
    // name always ends in a NUL.
    std::strncpy(field, name, 15);
    out.insert(out.end(), field, field + WAD_NAME_BYTES);
}

// Builds one lump: name, width, height, four mip offsets, then the pixels of the four levels.
// Offsets count from the start of the lump, so the lump can be placed anywhere in the file.
std::vector<uint8_t> miptexLump(const TextureDef& def) {
    Image img{def.size, std::vector<Rgb>(static_cast<size_t>(def.size * def.size))};
    def.draw(img);
    std::vector<uint8_t> lump;
    putName(lump, def.name);
    uint32_t n = static_cast<uint32_t>(def.size);
    put32(lump, n);
    put32(lump, n);
    uint32_t offset = MIPTEX_HEADER_BYTES;
    for (int level = 0; level < 4; level++) {
        put32(lump, offset);
        // For size 64 the levels start 0, 4096, 5120 and 5376 bytes after the header. The loop
        // below must append them in this same order.
        offset += (n >> level) * (n >> level);
    }
    for (int level = 0; level < 4; level++) appendMip(img, level, lump);
    return lump;
}

// name is only a pointer, so it must outlive the lump; main passes string literals, which do.
struct Lump {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> data;
};

// Writes the header, the lump data back to back, and the directory last, when all positions are
// known.
std::vector<uint8_t> wadFile(const std::vector<Lump>& lumps) {
    std::vector<uint8_t> out = {'W', 'A', 'D', '2'};
    put32(out, static_cast<uint32_t>(lumps.size()));
    put32(out, 0);  // directory offset, filled in below
    std::vector<uint32_t> positions;
    for (const Lump& l : lumps) {
        positions.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), l.data.begin(), l.data.end());
    }
    uint32_t dir = static_cast<uint32_t>(out.size());
    // The directory offset sits at byte 8, after the four-byte magic and the four-byte count.
    for (int i = 0; i < 4; i++) out[8 + i] = static_cast<uint8_t>(dir >> (8 * i));
    for (size_t i = 0; i < lumps.size(); i++) {
        uint32_t size = static_cast<uint32_t>(lumps[i].data.size());
        put32(out, positions[i]);
        // The size in the file and the unpacked size are equal, as the data is stored
        // uncompressed.
        put32(out, size);
        put32(out, size);
        out.push_back(lumps[i].type);
        out.push_back(0);  // no compression
        out.push_back(0);
        out.push_back(0);
        putName(out, lumps[i].name);
    }
    return out;
}

// All full-size images side by side on the editor's screen, with the
// built-in palette.
bool writePreview(const char* path, const std::vector<Lump>& lumps) {
    grReset();
    for (int i = 0; i < 256; i++) GrSetColor(i, kBuiltinPalette[i][0], kBuiltinPalette[i][1], kBuiltinPalette[i][2]);
    int x0 = 0, y0 = 0, rowHeight = 0;
    // Starts at 1 because lump 0 is the palette and has no image.
    for (size_t l = 1; l < lumps.size(); l++) {
        const std::vector<uint8_t>& d = lumps[l].data;
        // The width follows the 16-byte name, low byte first; its two low bytes are enough for
        // these sizes. The images are square, so n serves as the height too.
        int n = static_cast<int>(d[16] | d[17] << 8);
        // An image that would cross the right edge starts a new row, below the tallest image of
        // the row just finished.
        if (x0 + n > GR_SCREEN_WIDTH) x0 = 0, y0 += rowHeight + 4, rowHeight = 0;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) GrPlot(x0 + x, y0 + y, d[MIPTEX_HEADER_BYTES + static_cast<size_t>(y * n + x)]);
        x0 += n + 4;
        if (n > rowHeight) rowHeight = n;
    }
    return writeScreenshotPng(path);
}

}  // namespace

// Returns 2 for wrong arguments and 1 when a file cannot be written. The WAD is saved before the
// preview, so a failed preview still leaves the new WAD in place.
int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
        std::fprintf(stderr, "usage: gen-wad OUT.wad [--preview OUT.png]\n");
        return 2;
    }
    std::vector<Lump> lumps;
    // 256 colours of three bytes make 768. The palette has to be pushed first, since writePreview
    // skips the first lump.
    lumps.push_back({"palette", WAD_TYPE_PALETTE, std::vector<uint8_t>(&kBuiltinPalette[0][0], &kBuiltinPalette[0][0] + 768)});
    for (const TextureDef& def : kTextures) lumps.push_back({def.name, WAD_TYPE_MIPTEX, miptexLump(def)});
    std::vector<uint8_t> wad = wadFile(lumps);
    if (!saveReplacing(argv[1], wad.data(), wad.size())) {
        std::fprintf(stderr, "gen-wad: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 4 && !writePreview(argv[3], lumps)) {
        std::fprintf(stderr, "gen-wad: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
