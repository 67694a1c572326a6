// The preview's textures found by name, and its light: the shade table
// that darkens every palette colour to its nearest darker neighbour.
#include <cmath>

#include "core/world.h"
#include "view/preview.h"

namespace {

constexpr int kNameBytes = 16;

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint32_t nameHash(const char* name) {
    uint32_t h = 2166136261u;
    for (int i = 0, n = fieldLength(name, kNameBytes); i < n; i++)
        h = (h ^ static_cast<uint8_t>(lower(name[i]))) * 16777619u;
    return h;
}

bool sameName(const char* a, const char* b) {
    int n = fieldLength(a, kNameBytes);
    if (n != fieldLength(b, kNameBytes)) return false;
    for (int i = 0; i < n; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

void indexTextures(TextureSet& set) {
    size_t size = 16;
    while (size < set.items.size() * 2) size *= 2;
    set.slots.assign(size, -1);
    for (size_t i = 0; i < set.items.size(); i++) {
        // The first of two textures with one name is the one found.
        if (findTexture(set, set.items[i].name)) continue;
        size_t slot = nameHash(set.items[i].name) & (size - 1);
        while (set.slots[slot] >= 0) slot = (slot + 1) & (size - 1);
        set.slots[slot] = static_cast<int>(i);
    }
}

const PreviewTexture* findTexture(const TextureSet& set, const char* name) {
    size_t size = set.slots.size();
    if (size == 0) return nullptr;
    for (size_t slot = nameHash(name) & (size - 1); set.slots[slot] >= 0; slot = (slot + 1) & (size - 1)) {
        const PreviewTexture& t = set.items[static_cast<size_t>(set.slots[slot])];
        if (sameName(t.name, name)) return &t;
    }
    return nullptr;
}

int shadeLevel(double nx, double ny, double nz) {
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0)) return SHADE_LEVELS - 1;
    nx /= length;
    nz /= length;
    double light = 0.75 + 0.25 * nz - 0.1 * nx * nx;  // up 1, down 0.5, along Y 0.75, along X 0.65
    return static_cast<int>(std::lround(light * (SHADE_LEVELS - 1)));
}

void buildShadeTable(const uint8_t palette[256][3], ShadeTable& table) {
    for (int level = 0; level < SHADE_LEVELS; level++) {
        double f = static_cast<double>(level) / (SHADE_LEVELS - 1);
        for (int c = 0; c < 256; c++) {
            if (level == SHADE_LEVELS - 1) {
                table.shade[level][c] = static_cast<uint8_t>(c);
                continue;
            }
            double r = palette[c][0] * f, g = palette[c][1] * f, b = palette[c][2] * f;
            // Colour 0 is the sky's: a face never darkens into it.
            int best = 1;
            double bestDistance = 1e30;
            for (int k = 1; k < 256; k++) {
                double dr = palette[k][0] - r, dg = palette[k][1] - g, db = palette[k][2] - b;
                double d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            table.shade[level][c] = static_cast<uint8_t>(best);
        }
    }
}
