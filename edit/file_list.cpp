/*
 * Lists the .brx files of a folder and lets the user pick one with the keyboard on a full-screen
 * page. chooseLevelFile fills the shared `listed` array once through listLevelFiles, then loops:
 * draw the page holding the chosen index, read a key, move the index or finish. The drawing reads
 * the same array, so the index is valid only for the count that scan returned.
 */
#include "edit/file_list.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/world.h"
#include "edit/file_commands.h"
#include "edit/prompt.h"
#include "platform/keyboard.h"
#include "view/panel.h"

namespace {

constexpr int kRowsPerColumn = 30;
constexpr int kColumns = 4;
constexpr int kPerPage = kRowsPerColumn * kColumns;
constexpr int kColumnWidth = 152;
constexpr int kTop = 30;

LevelName listed[FILE_LIST_MAX];

// A name before the extension, and all of it fits a file prompt.
bool isLevelName(const std::string& name) {
    // More than 4 characters, so a bare ".brx" is no level.
    return name.size() > 4 && name.size() <= FILE_FIELD_MAX && hasExtension(name.c_str(), ".brx");
}

void drawPage(int count, int chosen) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, kPanelColor);
    const char* title = "Load which level?  Arrows choose, Enter loads, Esc leaves";
    GrDrawString(title, static_cast<int>(std::strlen(title)), 8, 8, &textStyle);
    // Rounds down to the page's first index: 130 gives 120, so that name is drawn in column 0, row
    // 10.
    int first = chosen / kPerPage * kPerPage;
    for (int i = first; i < count && i < first + kPerPage; i++) {
        int x = 8 + (i - first) / kRowsPerColumn * kColumnWidth;
        int y = kTop + (i - first) % kRowsPerColumn * GR_FONT_HEIGHT;
        if (i == chosen) {
            textStyle.txo_fgcolor = GrWhite();
            textStyle.txo_bgcolor = GrBlack();
        }
        GrDrawString(listed[i].name, fieldLength(listed[i].name, 16), x, y, &textStyle);
        // textStyle is shared, so the highlight must not carry over to the next name.
        textStyle.txo_fgcolor = GrBlack();
        textStyle.txo_bgcolor = kPanelColor;
    }
}

int moved(int chosen, int scan, int count) {
    int to = chosen;
    if (scan == SCAN_DOWN) to++;
    if (scan == SCAN_UP) to--;
    if (scan == SCAN_RIGHT) to += kRowsPerColumn;
    if (scan == SCAN_LEFT) to -= kRowsPerColumn;
    // Needs a count of at least 1. With 20 files, Right from 5 gives 35, held to 19.
    return std::clamp(to, 0, count - 1);
}

}  // namespace

int listLevelFiles(const char* folder, LevelName* names) {
    int count = 0;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end && count < FILE_LIST_MAX; it.increment(error)) {
        // Kept apart from `error`, so an entry whose type cannot be read is skipped without ending
        // the scan.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (isLevelName(name)) setField(names[count++].name, 16, name.c_str());
    }
    std::sort(names, names + count,
              [](const LevelName& a, const LevelName& b) { return std::strcmp(a.name, b.name) < 0; });
    return count;
}

bool chooseLevelFile(char* name, int size) {
    int count = listLevelFiles(".", listed);
    if (count == 0) {
        clearPromptLine(PROMPT_Y);
        showPromptMessage("No .brx files here!   ");
        cancelCommand();
        return false;
    }
    int chosen = 0;
    for (;;) {
        drawPage(count, chosen);
        int key = readKey();
        if (key == KEY_ESCAPE) cancelCommand();
        if (commandStopped()) return false;
        if (key == KEY_ENTER) {
            setField(name, size, listed[chosen].name);
            return true;
        }
        // A key of 0 announces a scan code, which the next read fetches.
        if (key == 0) chosen = moved(chosen, readKey(), count);
    }
}
