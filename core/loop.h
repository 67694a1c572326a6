// The command loop: transform, redraw, one key, act on it, until Ctrl-Q.
#pragma once

// The view angles in whole degrees. They belong to the command loop; they
// are global only so that tests and tools can see and set them.
struct ViewAngles {
    int yaw;
    int pitch;
};
extern ViewAngles viewAngles;

constexpr int KEY_CTRL_L = 12;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_Q = 17;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_Z = 26;
constexpr int SCAN_UP = 72;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_DOWN = 80;

// Runs turns until Ctrl-Q.
void commandLoop();
// Acts on one key (already upper-cased) as one turn of the loop would,
// reading a scan code after a 0. Returns false for Ctrl-Q.
bool handleKey(int key);
