// The SDL2 window: with its X11 watch (platform/sdl_x11.h), the only place
// that includes SDL. Shows the frame integer-scaled in a resizable window
// with the editor's title (setWindowTitle), or full screen after
// Alt+Enter, and turns SDL's key events into the PC keyboard's bytes.
#pragma once
#include <cstdint>

// Opens the window and makes it the backend. Returns false, with a line
// on stderr, when SDL cannot give a window. Closing the window later
// requests a quit (QuitCause::WindowClosed), wherever the editor waits for
// a key; the window failing to give events, or its X server going away,
// requests one too, with a line on stderr (QuitCause::DisplayFailed).
bool sdlOpen();
// The size the window opens at: the frame at the largest whole-number
// scale that fits the desktop's usable area (`usableWidth` x
// `usableHeight`, what the desktop leaves free of its panels), at least 1.
int windowScaleFor(int usableWidth, int usableHeight);
// Closes the window and gives the headless backend back.
void sdlClose();

// What the window shows, 640x480 ARGB8888 pixels, for checks of the
// display; false when the window is not at its unscaled size.
bool sdlReadPixels(uint32_t* out);
