// The editor's entry: start-up in its fixed order, then the command loop.
#pragma once

#include "platform/keyboard.h"

// Runs start-up and the command loop until Ctrl-Q or a quit request, keeps
// changes no save has kept in the recovery file, and returns the
// program's exit status. The one place where the editor ends; the quit
// signals are caught while it runs.
int editorMain();
// The exit status for a way out: 0 at Ctrl-Q (None) or a closed window,
// 1 when the display failed, 3 when the scripted keys ran out, 128 plus
// the signal's number after a quit signal, as a shell reports a program
// that signal ended.
int exitStatus(QuitCause cause);
// Start-up step 1: the world settings and view angles at start.
void setStartSettings();
// Enters the 640x480x256 mode, sets up the text style and the palette and
// names every face of every brush slot.
void initGraphics();
// Puts the whole editor back to a program that has just started: the
// level model (resetWorld), the text style and the file names.
void resetEditor();
