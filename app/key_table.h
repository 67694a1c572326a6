// The keys of the command loop as one table: what each key does in which
// modes, what it may change for the undo history, and the line the F1 page
// shows for it. The loop dispatches from this table and the page is drawn
// from it, so the two can never disagree.
#pragma once

#include "core/history.h"
#include "core/world.h"

// An extended key (a 0 byte, then its scan code) as one code.
constexpr int KEY_EXTENDED = 0x100;
constexpr int extendedKey(int scan) { return KEY_EXTENDED | scan; }

constexpr unsigned inMode(EditMode m) { return 1u << static_cast<int>(m); }
constexpr unsigned kAllModes = 0x3F;
constexpr unsigned allModesBut(EditMode m) { return kAllModes & ~inMode(m); }
constexpr int EDIT_MODE_COUNT = 6;

// One key in the modes given. The first row whose key and modes match
// (and whose `when`, if it has one, holds) acts; a key no row names does
// nothing. `act` returns false to end the loop. `touches` names what the
// key may change, for the history (see core/history.h); `help` is the F1
// page's line and the name of the step U and Ctrl-R tell about.
struct KeyRow {
    int key;
    unsigned modes;
    Touches touches;
    bool (*act)();
    const char* help;
    bool (*when)() = nullptr;
};

extern const KeyRow kKeyRows[];
extern const int KEY_ROW_COUNT;

// The row for `key` (upper case; extended keys as extendedKey) in mode
// `mode`, or null.
const KeyRow* keyRowFor(int key, EditMode mode);
