// The command loop: transform, redraw, one key, act on it, until Ctrl-Q or
// a quit request.
#pragma once

// The view angles in whole degrees. They belong to the command loop; they
// are global only so that tests and tools can see and set them.
struct ViewAngles {
    int yaw;
    int pitch;
};
extern ViewAngles viewAngles;
// The view at start and after every reset.
constexpr ViewAngles kStartView = {-150, -120};

// Runs turns until Ctrl-Q or a quit request; a request met inside an
// operation ends the loop as soon as the operation returns, without the
// redraw. Between turns it writes the recovery file every few changes.
void commandLoop();
// Acts on one key (already upper-cased) as one turn of the loop would,
// reading a scan code after a 0. Returns false for Ctrl-Q.
bool handleKey(int key);
