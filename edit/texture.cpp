#include "edit/texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/world.h"
#include "edit/prompt.h"
#include "files/wad.h"
#include "platform/data_files.h"
#include "platform/keyboard.h"
#include "view/panel.h"

namespace {

constexpr int NAME_X = 260;
constexpr int NAME_Y = 5;

// The directory entry the browser shows; kept between calls, also when
// the WAD file changes.
int browseLump = 1;

// The number of directory entries, or 0 when the file holds no texture the
// browser could show: fewer than two lumps, or a directory that does not
// lie whole inside the file.
int textureLumpCount(WadBytes wad) {
    long long count = wadDirectoryEntries(wad);
    return count < 2 ? 0 : static_cast<int>(count);
}

// Where lump `lump` starts; the directory is known to lie in the file.
long long lumpPosition(WadBytes wad, int lump) {
    WadLump entry{};
    wadLump(wad, lump, entry);
    return entry.position;
}

// Only the part of the image that lies both inside the file and on the
// screen is visited, so even 4-gigapixel sizes cost one screenful.
void drawImage(WadBytes wad, long long lumpPos, const MiptexHeader& header) {
    long long width = header.width;
    long long start = lumpPos + header.offset[0];
    long long rows = std::min<long long>(header.height, GR_SCREEN_HEIGHT);
    long long cols = std::min<long long>(width, GR_SCREEN_WIDTH);
    for (long long y = 0; y < rows; y++) {
        const uint8_t* row;
        long long drawn = wadSpan(wad, start + y * width, cols, row);
        for (long long x = 0; x < drawn; x++) GrPlot(static_cast<int>(x), static_cast<int>(y), row[x]);
    }
}

// Shows lump browseLump and leaves its name in textureName.
void showLump(WadBytes wad, char* textureName) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, 0);
    long long lumpPos = lumpPosition(wad, browseLump);
    MiptexHeader header = wadMiptexHeader(wad, lumpPos);
    const char* name = header.name;
    std::memcpy(textureName, name, WAD_NAME_BYTES);
    // A name filling all 16 bytes has no room for its NUL in the field.
    if (fieldLength(name, WAD_NAME_BYTES) == WAD_NAME_BYTES) textureName[WAD_NAME_BYTES - 1] = '\0';
    textStyle.txo_fgcolor = GrWhite();
    textStyle.txo_bgcolor = GrBlack();
    GrDrawString(name, fieldLength(name, WAD_NAME_BYTES), NAME_X, NAME_Y, &textStyle);
    drawImage(wad, lumpPos, header);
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
    std::vector<uint8_t> bytes;
    WadBytes wad = {bytes.data(), 0};
    if (readWadFile(wadName, bytes)) wad = {bytes.data(), bytes.size()};
    int lumpCount = textureLumpCount(wad);
    if (lumpCount == 0) {
        // Where the file was looked for, the first time it is missing.
        const std::string notice = missingFileNotice(wadName, wadName);
        if (!notice.empty()) drawTextRows(notice.c_str(), 0, 3);
        showPromptMessage("No textures in WAD!   ");
        return 0;
    }
    char saved[WAD_NAME_BYTES];
    std::memcpy(saved, textureName, WAD_NAME_BYTES);
    if (browseLump > lumpCount - 1) browseLump = lumpCount - 1;
    int key;
    do {
        showLump(wad, textureName);
        key = browseKey(lumpCount - 1);
    } while (key != KEY_ENTER && key != KEY_ESCAPE && !quitRequested());
    // A lump whose name lies outside the file has none to give a face.
    bool taken = key == KEY_ENTER && textureName[0] != '\0';
    if (!taken) std::memcpy(textureName, saved, WAD_NAME_BYTES);
    textStyle.txo_fgcolor = GrBlack();
    textStyle.txo_bgcolor = kPanelColor;
    return taken ? 1 : 0;
}

bool askTexture(char* name) {
    // The WAD name field may come from a project file without its NUL.
    char wadName[sizeof worldSettings.wad + 1] = {};
    std::memcpy(wadName, worldSettings.wad, static_cast<size_t>(fieldLength(worldSettings.wad, sizeof worldSettings.wad)));
    bool typed = promptText("Texture: ", WAD_NAME_BYTES - 1, name) == 1;
    if (quitRequested()) return false;
    // Escape here opens the browser, as Enter on nothing does.
    resumeCommand();
    return typed || browseTextures(dataFilePath(wadName).c_str(), name) == 1;
}

void setTexture() {
    if (!currentBrushInUse()) return;
    EditorState& s = editorState;
    Brush& b = brushes[s.currentBrush];
    bool brushMode = s.mode == EditMode::Brush;
    bool named = askTexture(b.texture[brushMode ? 0 : s.currentFace]);
    if (brushMode && named)
        for (int face = 1; face < 6; face++) std::memcpy(b.texture[face], b.texture[0], WAD_NAME_BYTES);
}
