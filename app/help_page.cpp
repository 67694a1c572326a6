/*
 * Turns a key table into lines of text and shows them in two columns, a screen at a time.
 * helpLines makes the text: it groups rows with equal mode sets, takes headings from modesName and
 * key names from keyName, and joins neighbouring rows that differ only in their key. showHelpPage
 * draws the finished lines and waits for a key after each screen.
 */
#include "app/help_page.h"

#include <cstdio>
#include <cstring>

#include "core/world.h"
#include "platform/grx.h"
#include "platform/keyboard.h"
#include "view/panel.h"

namespace {

constexpr int kLineChars = 40;
constexpr int kMaxLines = 256;
// A blank, seven characters of key and a blank make 9, which leaves 40 - 9 = 31 characters for the
// help text.
constexpr int kKeyColumn = 9;
constexpr int kTop = 22;
constexpr int kRowsPerColumn = (GR_SCREEN_HEIGHT - kTop - GR_FONT_HEIGHT) / GR_FONT_HEIGHT;
constexpr int kColumnX[2] = {8, GR_SCREEN_WIDTH / 2 + 4};

// Indexed by mode bit: modesName prints entry m when bit m is set.
const char* const kModeNames[EDIT_MODE_COUNT] = {"Move", "Vertex", "Linedef", "Face", "Brush", "Entity"};

// Only equal mode sets match, not overlapping ones, so a row for all modes and one for Face alone
// get separate headings.
bool seenBefore(const KeyRow* rows, int i) {
    for (int k = 0; k < i; k++)
        if (rows[k].modes == rows[i].modes) return true;
    return false;
}

// A row that repeats the one before it in all but the key joins its line.
bool joinsPrevious(const KeyRow* rows, int i, int first) {
    // Testing `first` before the rest keeps row 0 from reading in front of the table.
    return i > first && std::strcmp(rows[i].help, rows[i - 1].help) == 0 && rows[i].modes == rows[i - 1].modes;
}

}  // namespace

void keyName(int key, char* out, int size) {
    struct Named {
        int key;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {KEY_ENTER, "Enter"},
        {KEY_ESCAPE, "Esc"},
        {KEY_BACKSPACE, "Backspace"},
        {' ', "Space"},
        {extendedKey(SCAN_UP), "Up"},
        {extendedKey(SCAN_DOWN), "Down"},
        {extendedKey(SCAN_LEFT), "Left"},
        {extendedKey(SCAN_RIGHT), "Right"},
        {extendedKey(SCAN_HOME), "Home"},
        {extendedKey(SCAN_PGUP), "PgUp"},
        {extendedKey(SCAN_PGDN), "PgDn"},
    };
    // Named keys come first, as a later branch could take them too: Space would print as a bare
    // blank.
    for (const Named& n : kNames)
        if (n.key == key) {
            std::snprintf(out, static_cast<size_t>(size), "%s", n.name);
            return;
        }
    int scan = key & 0xFF;
    // Scan codes of function keys run in tens: 59 gives F1, 84 Shift-F1, 94 Ctrl-F1.
    if ((key & KEY_EXTENDED) && scan >= 59 && scan <= 68) std::snprintf(out, static_cast<size_t>(size), "F%d", scan - 58);
    else if ((key & KEY_EXTENDED) && scan >= 84 && scan <= 93) std::snprintf(out, static_cast<size_t>(size), "Shift-F%d", scan - 83);
    else if ((key & KEY_EXTENDED) && scan >= 94 && scan <= 103) std::snprintf(out, static_cast<size_t>(size), "Ctrl-F%d", scan - 93);
    else if (key & KEY_EXTENDED) std::snprintf(out, static_cast<size_t>(size), "Key %d", scan);
    else if (key >= 1 && key <= 26) std::snprintf(out, static_cast<size_t>(size), "Ctrl-%c", 'A' + key - 1);
    else std::snprintf(out, static_cast<size_t>(size), "%c", key);
}

void modesName(unsigned modes, char* out, int size) {
    if (modes == kAllModes) {
        std::snprintf(out, static_cast<size_t>(size), "Every mode");
        return;
    }
    int n = 0;
    out[0] = '\0';
    for (int m = 0; m < EDIT_MODE_COUNT; m++) {
        if (!(modes & (1u << m))) continue;
        // snprintf returns the length it wanted, not what fitted, so n reaching `size` means the
        // text was cut and the loop must stop.
        n += std::snprintf(out + n, static_cast<size_t>(size > n ? size - n : 0), "%s%s", n ? ", " : "", kModeNames[m]);
        if (n >= size) return;
    }
}

int helpLines(const KeyRow* rows, int count, char (*lines)[HELP_LINE_BYTES], int maxLines) {
    int n = 0;
    for (int group = 0; group < count && n < maxLines; group++) {
        if (seenBefore(rows, group)) continue;
        char heading[HELP_LINE_BYTES];
        modesName(rows[group].modes, heading, sizeof heading);
        std::snprintf(lines[n++], HELP_LINE_BYTES, "%.*s:", kLineChars - 1, heading);
        for (int i = group; i < count && n < maxLines; i++) {
            // A joined row was already written on the line of the row it follows.
            if (rows[i].modes != rows[group].modes || joinsPrevious(rows, i, group)) continue;
            char keys[HELP_LINE_BYTES];
            keyName(rows[i].key, keys, sizeof keys);
            for (int j = i + 1; j < count && joinsPrevious(rows, j, group); j++) {
                char more[16];
                keyName(rows[j].key, more, sizeof more);
                // The bound is the room left without the NUL, which strncat adds itself.
                std::strncat(keys, " ", sizeof keys - std::strlen(keys) - 1);
                std::strncat(keys, more, sizeof keys - std::strlen(keys) - 1);
            }
            // Seven is a minimum width: a longer key list pushes the help text right, and the
            // buffer size cuts the end.
            std::snprintf(lines[n++], HELP_LINE_BYTES, " %-*s %.*s", kKeyColumn - 2, keys, kLineChars - kKeyColumn, rows[i].help);
        }
    }
    return n;
}

void showHelpPage(const KeyRow* rows, int count) {
    static char lines[kMaxLines][HELP_LINE_BYTES];
    const int n = helpLines(rows, count, lines, kMaxLines);
    const int perScreen = 2 * kRowsPerColumn;
    for (int first = 0; first < n; first += perScreen) {
        GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, kPanelColor);
        const char* title = first + perScreen < n ? "Keys (any key: more, Esc: back)" : "Keys (any key: back)";
        GrDrawString(title, static_cast<int>(std::strlen(title)), kColumnX[0], 4, &textStyle);
        for (int i = first; i < n && i < first + perScreen; i++) {
            int column = (i - first) / kRowsPerColumn, row = (i - first) % kRowsPerColumn;
            GrDrawString(lines[i], fieldLength(lines[i], kLineChars), kColumnX[column], kTop + row * GR_FONT_HEIGHT,
                         &textStyle);
        }
        int key = readKey();
        // An extended key arrives as 0 and a scan code; reading both makes it count as one key.
        if (key == 0) readKey();
        if (key == KEY_ESCAPE || quitRequested()) return;
    }
}
