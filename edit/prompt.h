// The modal entry fields every operation reads its values through, and
// the helpers that blank the prompt line and the top line.
#pragma once

#include "platform/keyboard.h"

constexpr int PROMPT_X = 405;
constexpr int PROMPT_Y = 460;
constexpr int HEADING_Y = 445;

// The fields end at a quit request as at Escape; a caller that goes on
// after a field checks quitRequested() first and returns at once.

// A number field: an optional leading minus and up to maxDigits digits,
// echoed from (x, y). Returns defaultValue after Escape or with no digit.
int readNumber(int defaultValue, int x, int y, int maxDigits);

// A text field editing `text` (maxLength characters plus NUL) in place,
// echoed from (x, y). Returns 1 when Enter ended it with something typed;
// otherwise 0 with `text` as it was on entry.
int readText(int x, int y, int maxLength, char* text);

// Draws `text` at (PROMPT_X, y).
void drawPrompt(const char* text, int y = PROMPT_Y);
// Draws `prompt` on the prompt line and reads a number or a text in the
// field right behind it, as readNumber and readText do.
int promptNumber(const char* prompt, int defaultValue, int maxDigits);
int promptText(const char* prompt, int maxLength, char* text);

// 29 blanks at (405, y).
void clearPromptLine(int y);
// 80 blanks at (0, 0).
void clearTopLine();

// Draws a 22-character message at the prompt position and waits for one
// key (swallowed), so a refusal or a failure is seen before the redraw.
void showPromptMessage(const char* message22);
