// The SDL2 window: the only place that includes SDL. Shows the frame
// integer-scaled in a resizable window titled BRAXO and turns SDL's key
// events into the PC keyboard's bytes.
#pragma once

// Opens the window and makes it the backend. Returns false, with a line
// on stderr, when SDL cannot give a window.
bool sdlOpen();
void sdlClose();
