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
// after a field checks commandStopped() first and returns at once.
//
// Escape at any field cancels the whole command, not just the field: the
// field returns as it would at Escape and the command is marked cancelled;
// the command loop then puts back whatever the command had changed and
// records no undo step. A quit request stops a command the same way but
// keeps what it changed, for the recovery file.
bool commandCancelled();
// Cancelled, or a quit was requested.
bool commandStopped();
// Marks the command cancelled (a Y/N or chooser prompt left at Escape).
void cancelCommand();
// Clears the mark: the loop before every key, and a command for which
// Escape at one field means something else (the texture name opens the
// browser).
void resumeCommand();

// A number field: an optional leading minus and up to maxDigits digits,
// echoed from (x, y). Returns defaultValue after Escape or with no digit.
int readNumber(int defaultValue, int x, int y, int maxDigits);

// A text field editing `text` (maxLength characters plus NUL) in place,
// echoed from (x, y); a text longer than the cells to the screen's edge
// shows its last ones. Returns 1 when Enter ended it with something typed;
// otherwise 0 with `text` as it was on entry.
int readText(int x, int y, int maxLength, char* text);

// The same, but the field starts with `text` in it (up to maxLength of
// it): Backspace edits it, typing goes on behind it, Enter takes it.
int editText(int x, int y, int maxLength, char* text);

// Draws `text` at (PROMPT_X, y).
void drawPrompt(const char* text, int y = PROMPT_Y);
// Draws `prompt` on the prompt line and reads a number or a text in the
// field right behind it, as readNumber and readText do.
int promptNumber(const char* prompt, int defaultValue, int maxDigits);
int promptText(const char* prompt, int maxLength, char* text);
int promptEdit(const char* prompt, int maxLength, char* text);
// Draws `prompt` on the prompt line and reads a number in the field at
// column fieldX.
int promptNumberAt(const char* prompt, int fieldX, int defaultValue, int maxDigits);
// Three numbers of up to 5 digits in turn, each behind its prompt at
// LONG_FIELD_X and offering 0: X, Y and Z (kLongPrompts) or a box's sizes
// (kSizePrompts). False when Escape or a quit request ended a field:
// nothing is to be applied then.
bool askThree(const char* const prompts[3], int values[3]);

// As many blanks as fit from (PROMPT_X, y) to the right edge of the screen.
void clearPromptLine(int y);
// A whole row of blanks at (0, 0).
void clearTopLine();

// A message saying what a command did ("Saved room.brx"), kept until the
// loop has drawn the next screen and read the next key, which then acts as
// usual. `line` goes on the prompt line, `above` (if any) on the heading
// line; each is cut to the width from PROMPT_X to the screen's edge.
constexpr int TOLD_CHARS = (GR_SCREEN_WIDTH - PROMPT_X) / GR_FONT_WIDTH;
void tellUser(const char* line, const char* above = nullptr);
// The loop: draws the message after a redraw, and forgets it once a key
// came.
void drawToldMessage();
void clearToldMessage();
// The message on the prompt line and the heading line, "" without one.
const char* toldLine();
const char* toldAbove();

// Draws `question` on a blanked prompt line and waits for Y or N (either
// case): true for Y. N, Escape (which cancels the command) and a quit
// request give false.
bool askYesNo(const char* question);

// Draws a 22-character message at the prompt position and waits for one
// key (swallowed), so a refusal or a failure is seen before the redraw.
void showPromptMessage(const char* message22);
