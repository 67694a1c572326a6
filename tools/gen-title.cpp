// Draws the title picture and writes it as a 256-colour PCX file:
//   gen-title OUT.pcx        (the committed one is assets/title.pcx)
// Integer arithmetic only, so every machine draws the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/title.h"
#include "platform/durable_save.h"

namespace {

constexpr int W = TITLE_WIDTH;
constexpr int H = TITLE_HEIGHT;

// ---- Palette: ramps of their own for each part of the picture ----

constexpr int SKY = 1;          // 1..63: night sky, top to horizon
constexpr int SKY_LEVELS = 63;
constexpr int FLOOR = 64;       // 64..95: floor, horizon to front
constexpr int FLOOR_LEVELS = 32;
constexpr int GRID = 96;        // 96..127: grid lines, far to near
constexpr int GRID_LEVELS = 32;
constexpr int GOLD = 128;       // 128..175: the letters, dark to light
constexpr int GOLD_LEVELS = 48;
constexpr int OUTLINE = 176;
constexpr int SHADOW = 177;
constexpr int WIRE = 192;       // 192..223: brush wireframes, dim to bright
constexpr int WIRE_LEVELS = 32;
constexpr int SELECT = 224;     // 224..239: the selected face, dim to bright
constexpr int SELECT_LEVELS = 16;
constexpr int GREY = 240;       // 240..255: stars and small text
constexpr int GREY_LEVELS = 16;

struct Rgb {
    int r, g, b;
};

uint8_t palette[256][3];

// Fills `levels` entries from `first` along a polyline of colour stops.
void ramp(int first, int levels, const std::vector<Rgb>& stops) {
    const int spans = static_cast<int>(stops.size()) - 1;
    for (int i = 0; i < levels; i++) {
        int t = i * spans * 256 / (levels - 1);  // 8.8 fixed point along the stops
        int s = t >> 8 < spans ? t >> 8 : spans - 1;
        int f = t - s * 256;
        const Rgb& a = stops[s];
        const Rgb& b = stops[s + 1];
        palette[first + i][0] = static_cast<uint8_t>(a.r + (b.r - a.r) * f / 256);
        palette[first + i][1] = static_cast<uint8_t>(a.g + (b.g - a.g) * f / 256);
        palette[first + i][2] = static_cast<uint8_t>(a.b + (b.b - a.b) * f / 256);
    }
}

void makePalette() {
    ramp(SKY, SKY_LEVELS, {{4, 4, 20}, {18, 10, 52}, {60, 18, 92}, {170, 46, 120}, {250, 120, 130}});
    ramp(FLOOR, FLOOR_LEVELS, {{150, 44, 118}, {60, 16, 80}, {22, 8, 44}, {8, 4, 22}});
    ramp(GRID, GRID_LEVELS, {{140, 42, 118}, {90, 80, 190}, {70, 130, 230}, {80, 220, 255}, {190, 255, 255}});
    ramp(GOLD, GOLD_LEVELS, {{30, 8, 0}, {120, 40, 0}, {220, 120, 10}, {255, 200, 60}, {255, 250, 210}});
    ramp(WIRE, WIRE_LEVELS, {{10, 50, 30}, {40, 200, 110}, {170, 255, 200}, {255, 255, 255}});
    ramp(SELECT, SELECT_LEVELS, {{90, 20, 10}, {255, 90, 40}, {255, 220, 120}});
    ramp(GREY, GREY_LEVELS, {{40, 40, 70}, {150, 150, 190}, {255, 255, 255}});
    palette[OUTLINE][0] = 16, palette[OUTLINE][1] = 4, palette[OUTLINE][2] = 14;
    palette[SHADOW][0] = 6, palette[SHADOW][1] = 2, palette[SHADOW][2] = 16;
}

// ---- The canvas ----

uint8_t image[H][W];

void plot(int x, int y, int colour) {
    if (x >= 0 && x < W && y >= 0 && y < H) image[y][x] = static_cast<uint8_t>(colour);
}

// Bresenham's line; the colour may depend on the row (fading with depth).
template <typename ColourAt>
void line(int x0, int y0, int x1, int y1, ColourAt colourAt) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0, colourAt(x0, y0));
        if (x0 == x1 && y0 == y1) return;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// ---- The scene: a camera above a grid floor, looking at the horizon ----

constexpr int HORIZON = 98;
constexpr int CENTRE_X = W / 2;
constexpr int FOCAL = 140;
constexpr int EYE_HEIGHT = 240;  // the camera above the floor, in world units

struct Point {
    int x, y;
};

// A world point (x right, y up from the floor, z ahead) on the screen.
Point project(int x, int y, int z) {
    return {CENTRE_X + FOCAL * x / z, HORIZON + FOCAL * (EYE_HEIGHT - y) / z};
}

int level(int value, int lo, int hi, int levels) {
    if (value <= lo) return 0;
    if (value >= hi) return levels - 1;
    return (value - lo) * (levels - 1) / (hi - lo);
}

void drawSky() {
    for (int y = 0; y < HORIZON; y++)
        for (int x = 0; x < W; x++) image[y][x] = static_cast<uint8_t>(SKY + level(y, 0, HORIZON - 1, SKY_LEVELS));
    // Stars from a fixed sequence, fewer towards the glow of the horizon.
    uint32_t seed = 12345;
    for (int i = 0; i < 90; i++) {
        seed = seed * 1103515245u + 12345u;
        int x = static_cast<int>(seed >> 8) % W;
        seed = seed * 1103515245u + 12345u;
        int y = static_cast<int>(seed >> 8) % (HORIZON - 30);
        seed = seed * 1103515245u + 12345u;
        int bright = static_cast<int>(seed >> 12) % GREY_LEVELS;
        plot(x, y, GREY + bright * (HORIZON - y) / HORIZON);
    }
}

// Far lines melt into the haze; near ones glow.
int gridColour(int, int y) { return GRID + level(y, HORIZON + 4, H - 1, GRID_LEVELS); }

void drawFloor() {
    for (int y = HORIZON; y < H; y++)
        for (int x = 0; x < W; x++) image[y][x] = static_cast<uint8_t>(FLOOR + level(y, HORIZON, H - 1, FLOOR_LEVELS));
    constexpr int CELL = 100;
    constexpr int NEAR_Z = 300;
    // Beyond these depths the lines would crowd into a moire; the haze
    // of the horizon shows there instead.
    constexpr int ROWS_FAR_Z = 6000;
    constexpr int COLUMNS_FAR_Z = 4000;
    // Rows of the grid, while they stay more than a pixel apart.
    for (int z = CELL * 4; z < ROWS_FAR_Z; z += CELL) {
        int y = project(0, 0, z).y;
        if (y - project(0, 0, z + CELL).y < 3) break;
        line(0, y, W - 1, y, gridColour);
    }
    // Columns of the grid, all running to the vanishing point.
    for (int k = -40; k <= 40; k++) {
        Point a = project(k * CELL, 0, NEAR_Z);
        Point b = project(k * CELL, 0, COLUMNS_FAR_Z);
        line(a.x, a.y, b.x, b.y, gridColour);
    }
    // A bright seam where floor meets sky.
    line(0, HORIZON, W - 1, HORIZON, [](int, int) { return GRID + GRID_LEVELS / 2; });
}

// ---- Brushes: eight corners, drawn as the editor draws them ----

struct Corner {
    int x, y, z;
};

// The twelve edges of a six-sided brush, corners 0..3 below, 4..7 above.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// A box of the given size standing on the floor, turned about its upright
// axis by (cos, sin) in 1/1024ths.
void makeBox(Corner out[8], int cx, int cz, int width, int depth, int height, int cosA, int sinA) {
    const int sx[4] = {-1, 1, 1, -1};
    const int sz[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 8; i++) {
        int x = sx[i % 4] * width / 2;
        int z = sz[i % 4] * depth / 2;
        out[i] = {cx + (x * cosA - z * sinA) / 1024, i < 4 ? 0 : height, cz + (x * sinA + z * cosA) / 1024};
    }
}

int wireColour(int, int y) { return WIRE + WIRE_LEVELS - 1 - level(y, 60, H, WIRE_LEVELS / 2); }

void drawBrush(const Corner c[8], const int selectedFace[4]) {
    Point p[8];
    for (int i = 0; i < 8; i++) p[i] = project(c[i].x, c[i].y, c[i].z);
    for (const auto& e : kBoxEdges) line(p[e[0]].x, p[e[0]].y, p[e[1]].x, p[e[1]].y, wireColour);
    if (selectedFace)
        for (int i = 0; i < 4; i++) {
            Point a = p[selectedFace[i]], b = p[selectedFace[(i + 1) % 4]];
            line(a.x, a.y, b.x, b.y, [](int, int) { return SELECT + SELECT_LEVELS - 3; });
        }
    // Corner markers, as small squares.
    for (const Point& q : p)
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) plot(q.x + dx, q.y + dy, dx || dy ? SELECT + 6 : SELECT + SELECT_LEVELS - 1);
}

void drawBrushes() {
    Corner box[8];
    const int front[4] = {0, 1, 5, 4};
    makeBox(box, -330, 600, 150, 150, 150, 724, 724);  // turned 45 degrees
    drawBrush(box, front);
    Corner slab[8];
    makeBox(slab, 380, 660, 260, 140, 80, 928, 433);  // turned 25 degrees
    drawBrush(slab, nullptr);
    Corner pillar[8];
    makeBox(pillar, 30, 1300, 80, 80, 300, 1024, 0);
    drawBrush(pillar, nullptr);
}

// ---- The name, in block letters with a bevel ----

// Letters on a grid of 9 rows, up to 7 cells wide. '#' is a full cell,
// '.' an empty one; the others are half cells cut along a diagonal: 'r'
// and 'l' lose their top right or top left corner, 'R' and 'L' their
// bottom right or bottom left; 'v' keeps both lower triangles and '^'
// both upper ones, where strokes cross.
constexpr int GLYPH_H = 9;
constexpr const char* kLetters[5][GLYPH_H] = {
    {"#####r.", "######r", "##...##", "##..##R", "#####R.", "##..##r", "##...##", "######R", "#####R."},
    {"#####r.", "######r", "##...##", "##...##", "######R", "####r..", "##L##r.", "##.L##r", "##..L##"},
    {"l##r.", "l####r", "##..##", "######", "######", "##..##", "##..##", "##..##", "##..##"},
    {"##...##", "##r.l##", "L##v##R", ".L###R.", "..###..", ".l###r.", "l##^##r", "##R.L##", "##...##"},
    {"l####r.", "######.", "##..##.", "##..##.", "##..##.", "##..##.", "##..##.", "######.", "L####R."},
};

constexpr int CELL_PX = 6;
constexpr int LETTER_GAP = 6;
constexpr int TITLE_TOP = 5;
constexpr int EXTRUDE = 4;

bool mask[H][W];

bool inMask(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H && mask[y][x]; }

// Whether pixel (u, v) of a cell of kind k is filled.
bool cellFilled(char k, int u, int v) {
    const int n = CELL_PX - 1;
    switch (k) {
        case '#': return true;
        case 'r': return u <= v;
        case 'l': return u + v >= n;
        case 'R': return u + v <= n;
        case 'L': return u >= v;
        case 'v': return u <= v || u + v >= n;
        case '^': return u + v <= n || u >= v;
        default: return false;
    }
}

int glyphWidth(int letter) {
    int w = 0;
    for (const char* row : kLetters[letter]) {
        int n = 0;
        while (row[n]) n++;
        if (n > w) w = n;
    }
    return w;
}

void buildMask() {
    int total = 0;
    for (int i = 0; i < 5; i++) total += glyphWidth(i) * CELL_PX + (i ? LETTER_GAP : 0);
    int left = (W - total - EXTRUDE) / 2;
    for (int i = 0; i < 5; i++) {
        for (int row = 0; row < GLYPH_H; row++) {
            const char* cells = kLetters[i][row];
            for (int col = 0; cells[col]; col++)
                for (int v = 0; v < CELL_PX; v++)
                    for (int u = 0; u < CELL_PX; u++)
                        if (cellFilled(cells[col], u, v))
                            mask[TITLE_TOP + row * CELL_PX + v][left + col * CELL_PX + u] = true;
        }
        left += glyphWidth(i) * CELL_PX + LETTER_GAP;
    }
}

// The letter face: polished metal, light above a dark band at the middle.
int faceColour(int y) {
    const int height = GLYPH_H * CELL_PX;
    int t = (y - TITLE_TOP) * 64 / height;  // 0..63 down the letter
    if (t < 30) return GOLD + 44 - t * 20 / 30;
    if (t < 34) return GOLD + 12;
    return GOLD + 14 + (t - 34) * 22 / 30;
}

void drawTitle() {
    buildMask();
    static bool body[H][W];  // the face and its extrusion down and right
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int k = 0; k <= EXTRUDE && !body[y][x]; k++) body[y][x] = inMask(x - k, y - k);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (mask[y][x]) {
                bool lit = !inMask(x - 1, y - 1) || !inMask(x - 2, y - 2) || !inMask(x, y - 1);
                bool dark = !inMask(x + 1, y + 1) || !inMask(x + 1, y);
                image[y][x] = static_cast<uint8_t>(lit ? GOLD + GOLD_LEVELS - 1 : dark ? GOLD + 20 : faceColour(y));
            } else if (body[y][x]) {
                int k = 1;
                while (k < EXTRUDE && !inMask(x - k, y - k)) k++;
                image[y][x] = static_cast<uint8_t>(GOLD + 9 - k * 2);
            } else {
                bool edge = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        if (x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H && body[y + dy][x + dx]) edge = true;
                if (edge) image[y][x] = OUTLINE;
                else if (y >= 2 && x >= 2 && body[y - 2][x - 2]) image[y][x] = SHADOW;
            }
        }
}

// ---- The subtitle, in a tiny 3x5 font ----

struct TinyGlyph {
    char c;
    const char* rows[5];
};

constexpr TinyGlyph kTinyFont[] = {
    {'L', {"#..", "#..", "#..", "#..", "###"}}, {'E', {"###", "#..", "##.", "#..", "###"}},
    {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {' ', {"...", "...", "...", "...", "..."}},
};

constexpr int TINY_SCALE = 2;
constexpr int TINY_ADVANCE = 4 * TINY_SCALE;

const TinyGlyph* tinyGlyph(char c) {
    for (const TinyGlyph& g : kTinyFont)
        if (g.c == c) return &g;
    return nullptr;
}

int textWidth(const char* text) {
    int n = 0;
    while (text[n]) n++;
    return n * TINY_ADVANCE - TINY_SCALE;
}

void drawTiny(const char* text, int left, int top, int colour) {
    for (int i = 0; text[i]; i++) {
        const TinyGlyph* g = tinyGlyph(text[i]);
        if (!g) continue;
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (g->rows[row][col] == '#')
                    for (int v = 0; v < TINY_SCALE; v++)
                        for (int u = 0; u < TINY_SCALE; u++)
                            plot(left + i * TINY_ADVANCE + col * TINY_SCALE + u, top + row * TINY_SCALE + v, colour);
    }
}

void drawSubtitle() {
    const char* text = "LEVEL EDITOR";
    const int top = TITLE_TOP + GLYPH_H * CELL_PX + EXTRUDE + 8;
    const int left = (W - textWidth(text)) / 2;
    drawTiny(text, left + 1, top + 1, SHADOW);
    drawTiny(text, left, top, GREY + GREY_LEVELS - 1);
    // Thin gold rules either side of it.
    const int mid = top + 5 * TINY_SCALE / 2 - 1;
    auto gold = [](int, int) { return GOLD + 30; };
    line(40, mid, left - 10, mid, gold);
    line(left + textWidth(text) + 9, mid, W - 41, mid, gold);
}

// ---- The file ----

void put16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8 & 0xFF);
}

std::vector<uint8_t> encodePcx() {
    std::vector<uint8_t> out(PCX_HEADER_SIZE, 0);
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel
    put16(out, 8, W - 1);
    put16(out, 10, H - 1);
    put16(out, 12, 150);
    put16(out, 14, 150);
    out[65] = 1;  // colour planes
    put16(out, 66, W);
    put16(out, 68, 1);  // palette type
    for (const auto& row : image) {
        // Runs stop at the end of a row; a value with both top bits set
        // must be written as a run, if only of one.
        for (int x = 0; x < W;) {
            int n = 1;
            while (x + n < W && n < 63 && row[x + n] == row[x]) n++;
            if (n > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
            out.push_back(row[x]);
            x += n;
        }
    }
    out.push_back(12);
    for (const auto& rgb : palette) out.insert(out.end(), rgb, rgb + 3);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-title OUT.pcx\n");
        return 2;
    }
    makePalette();
    drawSky();
    drawFloor();
    drawBrushes();
    drawTitle();
    drawSubtitle();
    std::vector<uint8_t> pcx = encodePcx();
    if (!saveReplacing(argv[1], pcx.data(), pcx.size())) {
        std::fprintf(stderr, "gen-title: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
