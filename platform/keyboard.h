// The keyboard and the display behind it. The editor sees only readKey()
// and the quit request; a backend (the SDL window, or the headless display
// with scripted keys) supplies the keys and shows the frames.
#pragma once

// The bytes the keyboard read gives that the editor acts on by code.
constexpr int KEY_CTRL_A = 1;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_CTRL_K = 11;
constexpr int KEY_CTRL_L = 12;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_N = 14;
constexpr int KEY_CTRL_O = 15;
constexpr int KEY_CTRL_Q = 17;
constexpr int KEY_CTRL_R = 18;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_T = 20;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_MINUS = 45;
// Scan codes, each after a 0 byte.
constexpr int SCAN_F9 = 67;
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PGUP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PGDN = 81;
constexpr int SCAN_CTRL_F9 = 102;

struct PlatformBackend {
    // Blocks until a key is there; returns one byte, 0..255, as the PC
    // keyboard read gives it (an extended key is 0, then its scan code).
    int (*waitKey)();
    // Shows the current frame (or the 320x200 screen) if it changed.
    void (*present)();
    // Names the window; null for a backend without one.
    void (*setTitle)(const char* title);
    // A key that is there or comes within waitMs, else -1; null for the
    // scripted keyboard's rule (pollKey below).
    int (*pollKey)(int waitMs);
};

// Selects the backend; null selects the headless one with no keys.
void platformSetBackend(const PlatformBackend* backend);

// The window's title, as the desktop shows it beside the picture (the
// frame does not change): the backend gets it when it differs from the
// last one given. Longer titles are cut at WINDOW_TITLE_MAX characters.
constexpr int WINDOW_TITLE_MAX = 63;
void setWindowTitle(const char* title);
// The title last set ("BRAXO" before any), for tests and tools.
const char* windowTitle();

// Waits for one key and returns it without echo. Shows the screen first
// when it changed, so everything drawn so far is seen while waiting.
// Once a quit is requested it returns KEY_ESCAPE at once, without waiting
// or showing anything, so a field it ends keeps its old value; a reader
// that would not end at Escape checks quitRequested() itself.
int readKey();

// For a wait that must not block, such as a running build: shows the
// screen when it changed, then returns a key that came within `waitMs`,
// or -1 when none did. A window gives any key; the scripted keyboard gives
// only an Escape that is next in line (other keys stay queued for
// readKey) and never runs out here. KEY_ESCAPE once a quit is requested.
int pollKey(int waitMs);

// Why the program is to end, other than by Ctrl-Q in the command loop.
enum class QuitCause {
    None,
    WindowClosed,   // the window's close button
    DisplayFailed,  // the window stopped giving events
    KeysRanOut,     // a scripted run asked for a key after its last one
    Signal,         // SIGTERM, SIGHUP or SIGINT (platform/signals.h)
};

// Asks every key wait to return at once; the command loop then ends and
// the program with it. The first cause is kept. Only sets a flag, so a
// signal handler may call it too; a window's key wait that is already
// blocked sees it when its next event wakes it.
void requestQuit(QuitCause cause);
bool quitRequested();
QuitCause quitCause();
// A new run starts without a request: sdlOpen and headlessStart call it.
void clearQuitRequest();
