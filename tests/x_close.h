// The window manager's close button, as it reaches a program: a
// WM_DELETE_WINDOW message. Apart from the other tests because the X
// headers define names (None, Status, ...) the editor's headers use.
#pragma once
#include <string>

// Sends the message to `window` on `display`; false when it cannot.
bool sendWindowClose(const std::string& display, unsigned long window);
