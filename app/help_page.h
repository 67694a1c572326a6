// The F1 page: every key of a key table, grouped by the modes it works
// in, on a page of its own.
#pragma once

#include "app/key_table.h"

// The page's text, line by line: a heading for each set of modes in the
// order the table first names it, then one line per key (rows with the
// same modes and help joined: "+ =     zoom in"). Returns the number of
// lines written, at most `maxLines`, each cut to `width` characters.
int helpLines(const KeyRow* rows, int count, char (*lines)[48], int maxLines);

// Draws the lines in two columns a screen at a time; any key shows the
// next screen, Escape or the last screen's key goes back to the editor.
void showHelpPage(const KeyRow* rows, int count);
