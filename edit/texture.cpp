#include "edit/texture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/world.h"
#include "edit/prompt.h"
#include "platform/keyboard.h"

namespace {


constexpr int NAME_BYTES = 16;
constexpr int WAD_HEADER_BYTES = 12;
constexpr int DIR_ENTRY_BYTES = 32;
constexpr int NAME_X = 260;
constexpr int NAME_Y = 5;
constexpr int TEXTURE_PROMPT_X = 477;  // behind "Texture: "

// The directory entry the browser shows; kept between calls, also when
// the WAD file changes.
int browseLump = 1;

// The WAD file as read into memory. Every read goes through at(), which
// gives 0 outside the bytes really there, so no size or offset in the
// file can lead a read astray.
struct WadBytes {
    std::vector<uint8_t> data;
    long long size() const { return static_cast<long long>(data.size()); }
    bool inside(long long pos, long long n) const { return pos >= 0 && n >= 0 && pos <= size() - n; }
    uint8_t at(long long pos) const { return inside(pos, 1) ? data[static_cast<size_t>(pos)] : 0; }
    uint32_t u32(long long pos) const {
        return at(pos) | at(pos + 1) << 8 | at(pos + 2) << 16 | static_cast<uint32_t>(at(pos + 3)) << 24;
    }
    int32_t i32(long long pos) const { return static_cast<int32_t>(u32(pos)); }
};

// Far beyond any texture file, and small enough to always fit in memory:
// a larger file is refused like one that cannot be read.
constexpr size_t MAX_WAD_BYTES = 256u << 20;

bool readWadFile(const char* name, WadBytes& wad) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    bool tooLarge = false;
    while (!tooLarge && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        tooLarge = wad.data.size() + n > MAX_WAD_BYTES;
        if (!tooLarge) wad.data.insert(wad.data.end(), buf, buf + n);
    }
    bool ok = !std::ferror(f) && !tooLarge;
    std::fclose(f);
    return ok;
}

// The number of directory entries, or 0 when the file holds no texture the
// browser could show: too short for a header, fewer than two lumps, or a
// directory that does not lie whole inside the file.
int textureLumpCount(const WadBytes& wad) {
    if (!wad.inside(0, WAD_HEADER_BYTES)) return 0;
    long long lumpCount = wad.i32(4);
    long long dirOffset = wad.i32(8);
    if (lumpCount < 2 || !wad.inside(dirOffset, lumpCount * DIR_ENTRY_BYTES)) return 0;
    return static_cast<int>(lumpCount);
}

long long lumpPosition(const WadBytes& wad, int lump) {
    return wad.i32(wad.i32(8) + static_cast<long long>(DIR_ENTRY_BYTES) * lump);
}

// The texture's 16-byte name as the file holds it; bytes outside the file
// count as NUL.
void readName(const WadBytes& wad, long long lumpPos, char name[NAME_BYTES]) {
    for (int i = 0; i < NAME_BYTES; i++) name[i] = static_cast<char>(wad.at(lumpPos + i));
}

// Only the part of the image that lies both inside the file and on the
// screen is visited, so even 4-gigapixel sizes cost one screenful.
void drawImage(const WadBytes& wad, long long lumpPos) {
    long long width = wad.u32(lumpPos + 16);
    long long height = wad.u32(lumpPos + 20);
    long long start = lumpPos + wad.u32(lumpPos + 24);
    long long rows = height < GR_SCREEN_HEIGHT ? height : GR_SCREEN_HEIGHT;
    long long cols = width < GR_SCREEN_WIDTH ? width : GR_SCREEN_WIDTH;
    for (long long y = 0; y < rows; y++) {
        long long rowStart = start + y * width;
        for (long long x = 0; x < cols; x++) {
            if (!wad.inside(rowStart + x, 1)) break;
            GrPlot(static_cast<int>(x), static_cast<int>(y), wad.at(rowStart + x));
        }
    }
}

// Shows lump browseLump and leaves its name in textureName.
void showLump(const WadBytes& wad, char* textureName) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, 0);
    long long lumpPos = lumpPosition(wad, browseLump);
    char name[NAME_BYTES];
    readName(wad, lumpPos, name);
    std::memcpy(textureName, name, NAME_BYTES);
    // A name filling all 16 bytes has no room for its NUL in the field.
    if (fieldLength(name, NAME_BYTES) == NAME_BYTES) textureName[NAME_BYTES - 1] = '\0';
    textStyle.txo_fgcolor = GrWhite();
    textStyle.txo_bgcolor = GrBlack();
    GrDrawString(name, fieldLength(name, NAME_BYTES), NAME_X, NAME_Y, &textStyle);
    drawImage(wad, lumpPos);
}

// Reads one key; an arrow moves browseLump within 1..lastLump. Returns the
// key, 0 for any extended key.
int browseKey(int lastLump) {
    int key = readKey();
    if (key != 0) return key;
    int scan = readKey();
    if (scan == SCAN_RIGHT && browseLump < lastLump) browseLump++;
    if (scan == SCAN_LEFT && browseLump > 1) browseLump--;
    return 0;
}

}  // namespace

void resetTextureBrowser() { browseLump = 1; }

int browseTextures(const char* wadName, char* textureName) {
    WadBytes wad;
    int lumpCount = readWadFile(wadName, wad) ? textureLumpCount(wad) : 0;
    if (lumpCount == 0) {
        showPromptMessage("No textures in WAD!   ");
        return 0;
    }
    char saved[NAME_BYTES];
    std::memcpy(saved, textureName, NAME_BYTES);
    if (browseLump > lumpCount - 1) browseLump = lumpCount - 1;
    int key;
    do {
        showLump(wad, textureName);
        key = browseKey(lumpCount - 1);
    } while (key != KEY_ENTER && key != KEY_ESCAPE && !quitRequested());
    // A lump whose name lies outside the file has none to give a face.
    bool taken = key == KEY_ENTER && textureName[0] != '\0';
    if (!taken) std::memcpy(textureName, saved, NAME_BYTES);
    textStyle.txo_fgcolor = GrBlack();
    textStyle.txo_bgcolor = kPanelColor;
    return taken ? 1 : 0;
}

void setTexture() {
    EditorState& s = editorState;
    Brush& b = brushes[s.currentBrush];
    // The WAD name field may come from a project file without its NUL.
    char wadName[sizeof worldSettings.wad + 1] = {};
    std::memcpy(wadName, worldSettings.wad, static_cast<size_t>(fieldLength(worldSettings.wad, sizeof worldSettings.wad)));
    GrDrawString("Texture: ", 9, PROMPT_X, PROMPT_Y, &textStyle);
    bool brushMode = s.mode == EditMode::Brush;
    char* name = b.texture[brushMode ? 0 : s.currentFace];
    bool typed = readText(TEXTURE_PROMPT_X, PROMPT_Y, NAME_BYTES - 1, name) == 1;
    if (quitRequested()) return;
    bool named = typed || browseTextures(wadName, name) == 1;
    if (brushMode && named)
        for (int face = 1; face < 6; face++) std::memcpy(b.texture[face], b.texture[0], NAME_BYTES);
}
