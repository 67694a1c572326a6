// The F1 page: every key of a key table, grouped by the modes it works
// in, on a page of its own.
#pragma once

#include "app/key_table.h"

// One line of the page and its NUL.
constexpr int HELP_LINE_BYTES = 48;

// The page's text, line by line: a heading for each set of modes in the
// order the table first names it ("Every mode:", "Face, Brush:"), then one
// line per key under it (rows with the same modes and help joined:
// " + =     zoom in"). Returns the number of lines written, at most
// `maxLines`, each cut to 40 characters.
int helpLines(const KeyRow* rows, int count, char (*lines)[HELP_LINE_BYTES], int maxLines);

// The key's name on the page: "A", "Ctrl-S", "Enter", "Up", "F1".
void keyName(int key, char* out, int size);
// The modes' names for a heading: "Every mode", "Move", "Face, Brush".
void modesName(unsigned modes, char* out, int size);

// Draws the lines in two columns a screen at a time; any key shows the
// next screen, Escape or the last screen's key goes back to the editor.
void showHelpPage(const KeyRow* rows, int count);
