// The modal entry fields every operation reads its values through, and
// the helpers that blank the prompt line and the top line.
#pragma once

#include "core/world.h"
#include "platform/keyboard.h"
#include "view/panel.h"

constexpr int PROMPT_X = kPanelX;
constexpr int PROMPT_Y = 460;
constexpr int HEADING_Y = 445;
// The coordinate prompts ("X? :      ", "X?    :      ") place their number
// fields at one of these fixed columns, inside the blanks that end them,
// rather than behind their texts.
constexpr int SHORT_FIELD_X = 440;
constexpr int LONG_FIELD_X = 460;
// X, Y and Z in turn, short (fields at SHORT_FIELD_X) and long (at
// LONG_FIELD_X).
inline constexpr const char* kShortPrompts[3] = {"X? :      ", "Y? :      ", "Z? :      "};
inline constexpr const char* kLongPrompts[3] = {"X?    :      ", "Y?    :      ", "Z?    :      "};
// The size of a box after its corner, at LONG_FIELD_X.
inline constexpr const char* kSizePrompts[3] = {"Width?:      ", "Depth?:      ", "Height:      "};

// The fields end at a quit request as at Escape; a caller that goes on
// after a field checks quitRequested() first and returns at once.

// A number field: an optional leading minus and up to maxDigits digits,
// echoed from (x, y). Returns defaultValue after Escape or with no digit.
int readNumber(int defaultValue, int x, int y, int maxDigits);

// A text field editing `text` (maxLength characters plus NUL) in place,
// echoed from (x, y); a text longer than the cells to the screen's edge
// shows its last ones. Returns 1 when Enter ended it with something typed;
// otherwise 0 with `text` as it was on entry.
int readText(int x, int y, int maxLength, char* text);

// Draws `text` at (PROMPT_X, y).
void drawPrompt(const char* text, int y = PROMPT_Y);
// Draws `prompt` on the prompt line and reads a number or a text in the
// field right behind it, as readNumber and readText do.
int promptNumber(const char* prompt, int defaultValue, int maxDigits);
int promptText(const char* prompt, int maxLength, char* text);
// Draws `prompt` on the prompt line and reads a number in the field at
// column fieldX.
int promptNumberAt(const char* prompt, int fieldX, int defaultValue, int maxDigits);

// As many blanks as fit from (PROMPT_X, y) to the right edge of the screen.
void clearPromptLine(int y);
// A whole row of blanks at (0, 0).
void clearTopLine();

// Draws a 22-character message at the prompt position and waits for one
// key (swallowed), so a refusal or a failure is seen before the redraw.
void showPromptMessage(const char* message22);
