// The editor's entry: start-up in its fixed order, then the command loop.
#pragma once

#include "platform/keyboard.h"

// Runs start-up and the command loop until Ctrl-Q or a quit request, and
// returns the program's exit status. The one place where the editor ends.
int editorMain();
// The exit status for a way out: 0 at Ctrl-Q (None) or a closed window,
// 1 when the display failed, 3 when the scripted keys ran out.
int exitStatus(QuitCause cause);
// Start-up step 1: the world settings and view angles at start.
void setStartSettings();
// Enters the 640x480x256 mode, sets up the text style and the palette and
// names every face of every brush slot.
void initGraphics();
