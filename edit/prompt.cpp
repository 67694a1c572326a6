/*
 * Draws prompts and reads numbers, text and yes/no answers key by key, echoing each one as it is
 * typed. The prompt functions draw their label, work out the field's column and hand over to
 * readNumber or readField, which loop until Enter or Escape. Escape in any of them sets one shared
 * flag, which stays set until resumeCommand clears it, so a caller tests commandStopped() after a
 * field before using its value. A separate pair of buffers holds the message that tellUser leaves
 * for a later redraw.
 */
#include "edit/prompt.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/world.h"
#include "platform/keyboard.h"
#include "view/panel.h"

namespace {

// Stays set across fields: while it is set, askThree stops after its first field and askYesNo
// returns false even for Y.
bool cancelled = false;

// Draws exactly one character, so s needs no NUL behind it.
void echo(const char* s, int x, int y) { GrDrawString(s, 1, x, y, &textStyle); }

// A text longer than the cells left to the screen's edge shows its last
// cells' worth, so the end being typed is always seen.
void echoTail(const char* text, int typed, int x, int y, int cells) {
    // Needs typed >= cells. With 12 typed and 10 cells, drawing starts at text + 2.
    GrDrawString(text + typed - cells, cells, x, y, &textStyle);
}

}  // namespace

bool commandCancelled() { return cancelled; }
bool commandStopped() { return cancelled || quitRequested(); }
void cancelCommand() { cancelled = true; }
void resumeCommand() { cancelled = false; }

int readNumber(int defaultValue, int x, int y, int maxDigits) {
    int digits = 0;
    long long value = 0;  // wraps into int like a typed 16-bit value would
    bool negative = false;
    int ex = x;
    int key;
    while ((key = readKey()) != KEY_ENTER && key != KEY_ESCAPE) {
        if (key == KEY_MINUS) {
            // A minus counts only as the first key; after a digit or a second time it is ignored.
            if (digits == 0 && !negative) {
                echo("-", ex, y);
                ex += GR_FONT_WIDTH;
                negative = true;
            }
        } else if (key >= '0' && key <= '9') {
            if (digits < maxDigits) {
                char c = static_cast<char>(key);
                echo(&c, ex, y);
                ex += GR_FONT_WIDTH;
                value = value * 10 + (key - '0');
                digits++;
            }
        } else if (key == KEY_BACKSPACE) {
            // Digits are counted rather than read off the value, so leading zeros use up maxDigits
            // and can be erased one by one.
            if (digits > 0) {
                value /= 10;
                digits--;
                ex -= GR_FONT_WIDTH;
                echo(" ", ex, y);
            }
            // Erasing the last digit takes the minus with it: one Backspace empties "-5".
            if (digits == 0 && negative) {
                ex -= GR_FONT_WIDTH;
                echo(" ", ex, y);
                negative = false;
            }
        }
    }
    if (key == KEY_ESCAPE) cancelled = true;
    // A lone minus has no digits and so gives the default too.
    if (key == KEY_ESCAPE || digits == 0) return defaultValue;
    return static_cast<int>(negative ? -value : value);
}

namespace {

// The text field; the first `typed` characters of `text` stand in it
// already, echoed.
int readField(int x, int y, int maxLength, char* text, int typed) {
    char saved[256];
    // The copy below takes maxLength + 1 bytes, which must fit saved; the caller's buffer must be
    // that large as well.
    if (maxLength > 255) maxLength = 255;
    if (maxLength < 0) maxLength = 0;
    std::memcpy(saved, text, static_cast<size_t>(maxLength) + 1);
    if (typed > maxLength) typed = maxLength;
    const int cells = std::max(1, (GR_SCREEN_WIDTH - x) / GR_FONT_WIDTH);
    if (typed > cells) echoTail(text, typed, x, y, cells);
    else GrDrawString(text, typed, x, y, &textStyle);
    // Throughout the loop ex is the cell behind the last one shown. It stops moving once the text
    // fills the cells, so Backspace finds it right when the text fits again.
    int ex = x + std::min(typed, cells) * GR_FONT_WIDTH;
    for (;;) {
        int key = readKey();
        if (key >= 32 && key <= 126) {
            if (typed < maxLength) {
                text[typed++] = static_cast<char>(key);
                if (typed > cells) {
                    echoTail(text, typed, x, y, cells);
                    continue;
                }
                echo(&text[typed - 1], ex, y);
                ex += GR_FONT_WIDTH;
            }
        } else if (key == KEY_BACKSPACE) {
            if (typed > cells) {
                text[--typed] = '\0';
                echoTail(text, typed, x, y, cells);
            } else if (typed > 0) {
                text[--typed] = '\0';
                ex -= GR_FONT_WIDTH;
                echo(" ", ex, y);
            }
        } else if (key == KEY_ENTER) {
            // Enter on an empty field returns 0 without the cancel mark, which is how a caller
            // tells it from Escape.
            if (typed == 0) break;
            text[typed] = '\0';
            return 1;
        } else if (key == KEY_ESCAPE) {
            cancelled = true;
            break;
        }
    }
    // Typing overwrote the caller's buffer directly, so the old bytes, NUL included, are put back.
    std::memcpy(text, saved, static_cast<size_t>(maxLength) + 1);
    return 0;
}

}  // namespace

int readText(int x, int y, int maxLength, char* text) { return readField(x, y, maxLength, text, 0); }

int editText(int x, int y, int maxLength, char* text) {
    // Text without a NUL counts as maxLength + 1 here, and readField cuts that to maxLength.
    return readField(x, y, maxLength, text, fieldLength(text, maxLength < 0 ? 0 : maxLength + 1));
}

void drawPrompt(const char* text, int y) {
    GrDrawString(text, static_cast<int>(std::strlen(text)), PROMPT_X, y, &textStyle);
}

namespace {
int behind(const char* prompt) { return PROMPT_X + GR_FONT_WIDTH * static_cast<int>(std::strlen(prompt)); }
}  // namespace

int promptNumberAt(const char* prompt, int fieldX, int defaultValue, int maxDigits) {
    // Drawn before the field is read, since a prompt ending in blanks covers the field's column.
    drawPrompt(prompt);
    return readNumber(defaultValue, fieldX, PROMPT_Y, maxDigits);
}

bool askThree(const char* const prompts[3], int values[3]) {
    for (int a = 0; a < 3; a++) {
        // A field ended by Escape stores 0 here, and later entries stay untouched.
        values[a] = promptNumberAt(prompts[a], LONG_FIELD_X, 0, 5);
        if (commandStopped()) return false;
    }
    return true;
}

int promptNumber(const char* prompt, int defaultValue, int maxDigits) {
    return promptNumberAt(prompt, behind(prompt), defaultValue, maxDigits);
}

int promptText(const char* prompt, int maxLength, char* text) {
    drawPrompt(prompt);
    return readText(behind(prompt), PROMPT_Y, maxLength, text);
}

int promptEdit(const char* prompt, int maxLength, char* text) {
    drawPrompt(prompt);
    return editText(behind(prompt), PROMPT_Y, maxLength, text);
}

namespace {
// A whole text row of blanks.
constexpr int kRowCells = GR_SCREEN_WIDTH / GR_FONT_WIDTH;
// The literal must match kRowCells: a longer one does not compile, a shorter one leaves NULs at
// the end of the row.
constexpr char kBlanks[kRowCells + 1] =
    "                                                                                ";
}  // namespace

void clearPromptLine(int y) {
    GrDrawString(kBlanks, (GR_SCREEN_WIDTH - PROMPT_X) / GR_FONT_WIDTH, PROMPT_X, y, &textStyle);
}

void clearTopLine() { GrDrawString(kBlanks, kRowCells, 0, 0, &textStyle); }

void showPromptMessage(const char* message22) {
    drawPrompt(message22);
    readKey();
}

namespace {
char told[TOLD_CHARS + 1];
char toldHeading[TOLD_CHARS + 1];

void drawClipped(const char* text, int y) {
    GrDrawString(text, fieldLength(text, TOLD_CHARS), PROMPT_X, y, &textStyle);
}
}  // namespace

void tellUser(const char* line, const char* above) {
    // Both buffers are replaced on each call, so an earlier heading never stays above a new line.
    setField(told, sizeof told, line ? line : "");
    setField(toldHeading, sizeof toldHeading, above ? above : "");
}

void drawToldMessage() {
    if (toldHeading[0] != '\0') drawClipped(toldHeading, HEADING_Y);
    if (told[0] != '\0') drawClipped(told, PROMPT_Y);
}

void clearToldMessage() { tellUser("", ""); }
const char* toldLine() { return told; }
const char* toldAbove() { return toldHeading; }

bool askYesNo(const char* question) {
    clearPromptLine(PROMPT_Y);
    drawPrompt(question);
    for (;;) {
        int key = std::toupper(readKey());
        // Marking the cancel first lets the next line return for Escape as well; other keys keep
        // waiting.
        if (key == KEY_ESCAPE) cancelCommand();
        if (commandStopped() || key == 'N') return false;
        if (key == 'Y') return true;
    }
}
