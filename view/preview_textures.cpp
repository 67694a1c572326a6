// The preview's textures found by name, and its light: the shade table
// that darkens every palette colour to its nearest darker neighbour.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/world.h"
#include "files/wad.h"
#include "platform/data_files.h"
#include "view/preview.h"

namespace {

// Any hash that folds case will do: the names are then compared in full.
size_t nameHash(const char* name) {
    uint32_t h = 2166136261u;
    for (int i = 0, n = fieldLength(name, WAD_NAME_BYTES); i < n; i++)
        h = (h ^ (static_cast<uint8_t>(name[i]) | 0x20u)) * 16777619u;
    return h;
}

void insert(TextureSet& set, int item) {
    size_t mask = set.slots.size() - 1;
    size_t slot = nameHash(set.items[static_cast<size_t>(item)].name) & mask;
    while (set.slots[slot] >= 0) slot = (slot + 1) & mask;
    set.slots[slot] = item;
}

}  // namespace

void addTexture(TextureSet& set, const PreviewTexture& texture) {
    if (findTexture(set, texture.name)) return;
    set.items.push_back(texture);
    // At most half full, so every probe ends soon at an empty slot.
    if (set.slots.size() < 2 * set.items.size()) {
        size_t size = 16;
        while (size < 4 * set.items.size()) size *= 2;  // a power of two, for the mask
        set.slots.assign(size, -1);
        for (size_t i = 0; i < set.items.size(); i++) insert(set, static_cast<int>(i));
    } else {
        insert(set, static_cast<int>(set.items.size() - 1));
    }
}

const PreviewTexture* findTexture(const TextureSet& set, const char* name) {
    size_t size = set.slots.size();
    if (size == 0) return nullptr;
    for (size_t slot = nameHash(name) & (size - 1); set.slots[slot] >= 0; slot = (slot + 1) & (size - 1)) {
        const PreviewTexture& t = set.items[static_cast<size_t>(set.slots[slot])];
        if (sameTextureName(t.name, name)) return &t;
    }
    return nullptr;
}

namespace {

// The file's bytes, which the textures' pixels point into, until the next
// load.
std::vector<uint8_t> wadFile;

// Found where the editor finds its palette and the browser its WAD.
bool readTextures(const char* name) {
    return readWadFile(dataFilePath(name).c_str(), wadFile) &&
           wadDirectoryEntries({wadFile.data(), wadFile.size()}) > 0;
}

std::string textureNotice;

}  // namespace

const std::string& previewTextureNotice() { return textureNotice; }

void loadPreviewTextures(TextureSet& set) {
    set = TextureSet{};
    // The name field may come from a project file without its NUL.
    char named[sizeof worldSettings.wad + 1] = {};
    std::memcpy(named, worldSettings.wad, static_cast<size_t>(fieldLength(worldSettings.wad, sizeof worldSettings.wad)));
    textureNotice.clear();
    if (!readTextures(named)) {
        textureNotice = missingFileNotice(named, dataFilePath(named));
        if (!readTextures("base.wad")) wadFile.clear();
        else if (!textureNotice.empty()) textureNotice += "; base.wad shown";
    }
    const WadBytes wad = {wadFile.data(), wadFile.size()};
    // The names the level uses, each once.
    TextureSet used;
    int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    for (int i = 0; i < brushCount; i++)
        for (const char* name : brushes[i].texture) {
            PreviewTexture t{};
            std::memcpy(t.name, name, sizeof t.name);
            addTexture(used, t);
        }
    // One pass over the directory, so that a WAD of millions of lumps costs
    // one reading and not one per name: the first whole picture of each
    // name used is taken. A name with none is left out and draws as the
    // checker.
    long long count = wadDirectoryEntries(wad);
    for (long long i = 0; i < count && set.items.size() < used.items.size(); i++) {
        MiptexHeader header;
        MiptexPicture picture;
        if (!wadMiptexAt(wad, i, header, picture) || !findTexture(used, header.name)) continue;
        if (picture.width > INT32_MAX / picture.height) continue;
        PreviewTexture t{};
        std::memcpy(t.name, header.name, sizeof t.name);
        t.width = static_cast<int>(picture.width);
        t.height = static_cast<int>(picture.height);
        t.pixels = picture.pixels;
        addTexture(set, t);
    }
}

int shadeLevel(double nx, double ny, double nz) {
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0)) return SHADE_LEVELS - 1;
    nx /= length;
    nz /= length;
    double light = 0.75 + 0.25 * nz - 0.1 * nx * nx;  // up 1, down 0.5, along Y 0.75, along X 0.65
    return static_cast<int>(light * (SHADE_LEVELS - 1) + 0.5);  // light is positive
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
