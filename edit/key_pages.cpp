#include "edit/key_pages.h"

#include <cstdio>
#include <cstring>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/world.h"
#include "edit/prompt.h"
#include "files/whole_values.h"
#include "platform/keyboard.h"
#include "view/panel.h"

namespace {

constexpr int kRowCells = GR_SCREEN_WIDTH / GR_FONT_WIDTH;
constexpr int LIST_Y = 30;
constexpr int ROW_HEIGHT = 15;
constexpr int LIST_ROWS = 27;
constexpr int LEGEND_Y = HEADING_Y;
constexpr int EDIT_Y = PROMPT_Y;

void row(const char* text, int y) {
    char line[kRowCells + 1];
    std::snprintf(line, sizeof line, "%-*.*s", kRowCells, kRowCells, text);
    GrDrawString(line, kRowCells, 0, y, &textStyle);
}

void drawPage(int owner, const char* title, int current, int top) {
    GrFilledBox(0, 0, GR_SCREEN_WIDTH - 1, GR_SCREEN_HEIGHT - 1, kPanelColor);
    row(title, 0);
    const int count = extraKeyCount(owner);
    if (count == 0) row("  No keys.", LIST_Y);
    for (int i = 0; i < LIST_ROWS && top + i < count; i++) {
        ExtraKey k = extraKeyAt(owner, top + i);
        char line[kRowCells + 8];
        std::snprintf(line, sizeof line, "%c %s = \"%s\"", top + i == current ? '>' : ' ', k.key, k.value);
        row(line, LIST_Y + ROW_HEIGHT * i);
    }
    row("Up/Down: key  Enter: value  A: add  !: delete  Esc: leave", LEGEND_Y);
}

// A text of up to maxLength characters on the page's edit line behind
// `label`, starting from what `text` holds; the line shows its end as it
// grows. Enter takes it (1); Escape gives `text` back as it was (0).
int readLong(const char* label, char* text, int maxLength) {
    static char saved[EXTRA_VALUE_CHARS];
    std::memcpy(saved, text, static_cast<size_t>(maxLength) + 1);
    int n = static_cast<int>(std::strlen(text));
    const int labelCells = static_cast<int>(std::strlen(label));
    const int room = kRowCells - labelCells - 1;
    for (;;) {
        char line[kRowCells + 1];
        const int from = n > room ? n - room : 0;
        std::snprintf(line, sizeof line, "%s%s_", label, text + from);
        row(line, EDIT_Y);
        const int key = readKey();
        if (quitRequested() || key == KEY_ESCAPE) break;
        if (key == KEY_ENTER) return 1;
        if (key == 0) {
            readKey();
        } else if (key == KEY_BACKSPACE) {
            if (n > 0) text[--n] = '\0';
        } else if (key >= 32 && key <= 126 && key != '"' && n < maxLength) {
            text[n++] = static_cast<char>(key);
            text[n] = '\0';
        }
    }
    std::memcpy(text, saved, static_cast<size_t>(maxLength) + 1);
    return 0;
}

// A refusal is seen on the page before it is drawn again.
void refused(KeyRefusal r) {
    if (r != KeyRefusal::None) showPromptMessage(keyRefusalText(r));
}

void editValue(int owner, int current) {
    static char value[EXTRA_VALUE_CHARS], was[EXTRA_VALUE_CHARS];
    std::snprintf(value, sizeof value, "%s", extraKeyAt(owner, current).value);
    std::memcpy(was, value, sizeof was);
    if (readLong("Value: ", value, EXTRA_VALUE_CHARS - 1) == 0 || quitRequested()) return;
    const KeyRefusal r = extraKeySetValue(owner, current, value, std::strlen(value));
    refused(r);
    // A field's whole value: the field follows, so the value typed is
    // written. A word its number field cannot take would be kept but never
    // written: it is refused, and the value stays as it was.
    if (r == KeyRefusal::None && !fieldFromWholeKey(owner, current)) {
        extraKeySetValue(owner, current, was, std::strlen(was));
        showPromptMessage("Not a number!         ");
    }
}

// The key is checked before its value is asked, so a fixed field's name
// or one already there is refused at once.
void addKey(int owner) {
    char key[EXTRA_KEY_CHARS] = {};
    if (readLong("Key: ", key, EXTRA_KEY_CHARS - 1) == 0 || quitRequested() || key[0] == '\0') return;
    const size_t keyLength = std::strlen(key);
    KeyRefusal r = extraKeyCheck(owner, key, keyLength, "", 0);
    if (r == KeyRefusal::None && extraKeyFind(owner, key, keyLength) >= 0) r = KeyRefusal::Duplicate;
    if (r == KeyRefusal::None && extraKeyCount(owner) >= MAX_EXTRA_KEYS) r = KeyRefusal::TooManyKeys;
    if (r != KeyRefusal::None) return refused(r);
    static char value[EXTRA_VALUE_CHARS];
    value[0] = '\0';
    if (readLong("Value: ", value, EXTRA_VALUE_CHARS - 1) == 0 || quitRequested()) return;
    refused(extraKeyAdd(owner, key, keyLength, value, std::strlen(value)));
}

void keyPage(int owner, const char* title) {
    int current = 0, top = 0;
    for (;;) {
        const int count = extraKeyCount(owner);
        if (current >= count) current = count > 0 ? count - 1 : 0;
        if (current < top) top = current;
        if (current >= top + LIST_ROWS) top = current - LIST_ROWS + 1;
        drawPage(owner, title, current, top);
        int key = readKey();
        if (quitRequested() || key == KEY_ESCAPE) return;
        if (key == 0) {
            const int scan = readKey();
            if (scan == SCAN_UP && current > 0) current--;
            if (scan == SCAN_DOWN && current < count - 1) current++;
        } else if (key == KEY_ENTER) {
            if (count > 0) editValue(owner, current);
        } else if (key == 'A' || key == 'a') {
            addKey(owner);
            if (extraKeyCount(owner) > count) current = extraKeyCount(owner) - 1;
        } else if (key == '!') {
            extraKeyDelete(owner, current);
        }
        if (quitRequested()) return;
    }
}

}  // namespace

void editEntityKeys() {
    const EditorState& s = editorState;
    if (s.currentEntity < 0 || s.currentEntity >= s.entityCount || s.entityCount > MAX_ENTITIES) return;
    const EntityClass* c = entityClassAt(entities[s.currentEntity].classIndex);
    char title[kRowCells + 1];
    std::snprintf(title, sizeof title, "Keys of entity %d (%s)", s.currentEntity, c ? c->classname : "?");
    keyPage(s.currentEntity, title);
}

void editWorldKeys() { keyPage(EXTRA_WORLD, "Keys of the world (worldspawn)"); }
