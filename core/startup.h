// The editor's entry: start-up in its fixed order, then the command loop.
#pragma once

// Runs start-up and the command loop until Ctrl-Q.
void editorMain();
// Start-up step 1: the world settings and view angles at start.
void setStartSettings();
// Enters the 640x480x256 mode, sets up the text style and the palette and
// names every face of every brush slot.
void initGraphics();
