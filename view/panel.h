// The status panel's place and colours, and the one text style that the
// panel, the prompts and the pages drawn over the view all write with.
#pragma once

#include "platform/grx.h"

// Set up at start-up; a page that writes in other colours puts the
// panel's back before it returns.
extern GrTextOption textStyle;
// The status panel's colour, also the text background: text on the panel
// shows no box of its own.
constexpr int kPanelColor = 25;
// The panel's left edge, and the column every panel line and prompt
// starts at.
constexpr int kPanelLeft = 400;
constexpr int kPanelX = 405;

// Draws `text` from (0, y) in rows of at most a screen's width, one below
// the other (at most `rows`), in the text style.
void drawTextRows(const char* text, int y, int rows);
