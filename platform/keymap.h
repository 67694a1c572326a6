// SDL2 key events turned into the PC keyboard's bytes, and the keyboard
// buffer that holds them until readKey takes them. Pure: no window, no
// event queue, so every rule can be checked as a table.
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <cstdint>

enum class KeyEventType { KeyDown, TextInput };

// The parts of one SDL_KEYDOWN or SDL_TEXTINPUT event that the mapping uses.
struct KeyEvent {
    KeyEventType type;
    SDL_Keycode sym;        // KeyDown: the key on the user's layout
    SDL_Scancode scancode;  // KeyDown: the key's position
    uint16_t mod;           // KeyDown: KMOD_* bits held
    const char* text;       // TextInput: UTF-8, NUL-terminated
    bool repeat;            // KeyDown: sent again by a key held down
};

// What a key does to the window itself instead of giving bytes.
enum class WindowCommand : uint8_t { None, ToggleFullscreen };

// Up to one keystroke from a key-down (an extended key is 0, then its
// code), or the printable characters of a text event, one byte each.
constexpr int KEY_BYTES_MAX = 32;
struct KeyBytes {
    int count;
    uint8_t bytes[KEY_BYTES_MAX];
    WindowCommand window = WindowCommand::None;  // for every key the editor reads
};

// Maps one event. `dropNextText` carries over between calls: a key-down
// that gave bytes or was deliberately swallowed sets it, so the text event
// that X11 sends right after it (its twin) gives nothing.
KeyBytes mapKeyEvent(const KeyEvent& event, bool& dropNextText);

// The PC's keyboard buffer: at most 15 keystrokes wait, newer ones are
// dropped. An extended key is two bytes but one keystroke.
constexpr int KEY_BUFFER_KEYSTROKES = 15;
struct KeyBuffer {
    uint8_t key[KEY_BUFFER_KEYSTROKES][2];
    uint8_t length[KEY_BUFFER_KEYSTROKES];
    int first;  // slot of the oldest keystroke
    int count;  // keystrokes waiting
    int taken;  // bytes of the oldest keystroke already read
};

// Splits mapped bytes into keystrokes and queues those that fit.
void keyBufferPut(KeyBuffer& buffer, const KeyBytes& bytes);
// Takes the next byte; false when none waits.
bool keyBufferTake(KeyBuffer& buffer, uint8_t& byte);
