// Build (F9) and build and play (Ctrl-F9) in the editor, and the point
// file key: the level exported as Ctrl-Z would, the build run on a page
// of its own that shows the step, its time and its last output lines
// until Escape cancels it or it ends, then the result until a key. The
// level in memory is never touched.
#pragma once

#include "edit/build_run.h"
#include "platform/keyboard.h"  // F9, Ctrl-F9 and Ctrl-O

// The build page's rows of text, counted from the top in font rows: the
// step and its time, the last output lines, the result (and below it what
// the editor did with a leak), the hint.
constexpr int BUILD_PAGE_STEP_ROW = 1;
constexpr int BUILD_PAGE_OUTPUT_ROW = 3;
constexpr int BUILD_PAGE_RESULT_ROW = BUILD_PAGE_OUTPUT_ROW + BUILD_SHOWN_LINES + 1;
constexpr int BUILD_PAGE_HINT_ROW = BUILD_PAGE_RESULT_ROW + 2;

// F9 or Ctrl-F9 as its scan code: runs the build and returns true; false
// for any other scan code, which is then not the build's.
bool buildScanKey(int scan);

// Ctrl-O: asks for a point file's name (".pts" added when it has no
// extension) and shows its trail; a failure is shown at the prompt line.
void loadPointFileKey();

// The level's name for the build the next F9 would use: the file last
// saved or loaded, else the name F9 asked for; empty before either.
const char* buildLevelName();
// Forgets the name F9 asked for, as at start.
void resetBuildCommand();
