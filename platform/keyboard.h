// The keyboard and the display behind it. The editor sees only readKey();
// a backend (the SDL window, or the headless display with scripted keys)
// supplies the keys and shows the frames.
#pragma once

struct PlatformBackend {
    // Blocks until a key is there; returns one byte, 0..255, as the PC
    // keyboard read gives it (an extended key is 0, then its scan code).
    int (*waitKey)();
    // Shows the current frame (or the 320x200 screen) if it changed.
    void (*present)();
};

// Selects the backend; null selects the headless one with no keys.
void platformSetBackend(const PlatformBackend* backend);

// Waits for one key and returns it without echo. Shows the screen first
// when it changed, so everything drawn so far is seen while waiting.
int readKey();
