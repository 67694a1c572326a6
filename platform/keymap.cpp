#include "platform/keymap.h"

namespace {

struct KeyCode {
    SDL_Keycode sym;
    uint8_t code;
};

// Keys with an ASCII code that SDL sends no text for.
constexpr KeyCode kControlKeys[] = {
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},
    {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},
};

// Extended keys: 0, then this scan code.
constexpr KeyCode kExtendedKeys[] = {
    {SDLK_HOME, 71},     {SDLK_UP, 72},     {SDLK_PAGEUP, 73},   {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},    {SDLK_END, 79},    {SDLK_DOWN, 80},     {SDLK_PAGEDOWN, 81},
    {SDLK_INSERT, 82},   {SDLK_DELETE, 83}, {SDLK_F1, 59},       {SDLK_F2, 60},
    {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},       {SDLK_F6, 64},
    {SDLK_F7, 65},       {SDLK_F8, 66},     {SDLK_F9, 67},       {SDLK_F10, 68},
    {SDLK_F11, 133},     {SDLK_F12, 134},
};

// Keys for the window rather than the editor, with Left Alt held: the
// editor reads no Alt key, and Alt+Enter is how full screen is asked for
// in programs of the DOS kind.
struct WindowKey {
    SDL_Keycode sym;
    WindowCommand command;
};
constexpr WindowKey kWindowKeys[] = {
    {SDLK_RETURN, WindowCommand::ToggleFullscreen},
    {SDLK_KP_ENTER, WindowCommand::ToggleFullscreen},
};

struct KeypadKey {
    SDL_Scancode scancode;
    uint8_t code;  // the extended code while Num Lock is off; 0: none
};

// The keypad by position, since X11 may name these keys either way.
constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 0},  {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
};

// Pressing a modifier alone gives nothing and must not eat the text of
// the key pressed with it.
bool isModifierKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK:
        return true;
    default:
        return false;
    }
}

KeyBytes one(uint8_t code) { return KeyBytes{1, {code}}; }
KeyBytes extended(uint8_t code) { return KeyBytes{2, {0, code}}; }

// 1..26 for Ctrl+letter: the layout's letter first (German Ctrl+Y is the
// key where a US keyboard has Z), else the key's position, so a layout
// without Latin letters still has every control key. 0 when no letter.
uint8_t controlLetter(SDL_Keycode sym, SDL_Scancode scancode) {
    if (sym >= 'a' && sym <= 'z') return static_cast<uint8_t>(sym - 'a' + 1);
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>(scancode - SDL_SCANCODE_A + 1);
    return 0;
}

// A window key with Left Alt alone (AltGr is Right Alt and types; with
// Ctrl it stays the editor's key). A held key asks once, not at every repeat.
bool windowKey(const KeyEvent& e, WindowCommand& command) {
    if (!(e.mod & KMOD_LALT) || (e.mod & (KMOD_CTRL | KMOD_RALT))) return false;
    for (const WindowKey& k : kWindowKeys)
        if (e.sym == k.sym) {
            command = e.repeat ? WindowCommand::None : k.command;
            return true;
        }
    return false;
}

// The bytes of a key-down, and whether it counts as taken (its twin text
// is then dropped).
KeyBytes mapKeyDown(const KeyEvent& e, bool& taken) {
    taken = true;
    KeyBytes window{};
    if (windowKey(e, window.window)) return window;
    for (const KeyCode& k : kControlKeys)
        if (e.sym == k.sym) return one(k.code);
    // Ctrl with F1..F10 has the PC's codes of its own, 94..103 (AltGr
    // holds no Ctrl); Ctrl with any other extended key is that key.
    if ((e.mod & KMOD_CTRL) && !(e.mod & KMOD_RALT) && e.sym >= SDLK_F1 && e.sym <= SDLK_F10)
        return extended(static_cast<uint8_t>(94 + (e.sym - SDLK_F1)));
    for (const KeyCode& k : kExtendedKeys)
        if (e.sym == k.sym) return extended(k.code);
    for (const KeypadKey& k : kKeypadKeys) {
        if (e.scancode != k.scancode) continue;
        // With Num Lock on the digit arrives as text.
        if ((e.mod & KMOD_NUM) || k.code == 0) break;
        return extended(k.code);
    }
    taken = false;
    if (isModifierKey(e.sym)) return KeyBytes{};
    // AltGr arrives as Right Alt: it types characters, so it is not Alt
    // and it makes Ctrl not count (AltGr is Ctrl+Alt on some systems).
    bool altGr = (e.mod & KMOD_RALT) != 0;
    bool ctrl = (e.mod & KMOD_CTRL) && !altGr;
    bool alt = (e.mod & KMOD_LALT) != 0;
    if (ctrl) {
        taken = true;
        uint8_t letter = controlLetter(e.sym, e.scancode);
        return letter ? one(letter) : KeyBytes{};
    }
    // Alt+key has no byte of its own here; its twin text must not type.
    if (alt) taken = true;
    return KeyBytes{};
}

KeyBytes mapText(const char* text) {
    KeyBytes out{};
    for (const char* p = text; p && *p && out.count < KEY_BYTES_MAX; p++) {
        auto c = static_cast<uint8_t>(*p);
        // Bytes of other characters (UTF-8 lead and follow bytes are all
        // 0x80 or more) have no PC byte and are left out.
        if (c >= 0x20 && c <= 0x7E) out.bytes[out.count++] = c;
    }
    return out;
}

}  // namespace

KeyBytes mapKeyEvent(const KeyEvent& event, bool& dropNextText) {
    if (event.type == KeyEventType::TextInput) {
        if (dropNextText) {
            dropNextText = false;
            return KeyBytes{};
        }
        return mapText(event.text);
    }
    bool taken = false;
    KeyBytes out = mapKeyDown(event, taken);
    dropNextText = taken;
    return out;
}

namespace {

void putKeystroke(KeyBuffer& b, const uint8_t* bytes, int length) {
    if (b.count >= KEY_BUFFER_KEYSTROKES) return;
    int slot = (b.first + b.count) % KEY_BUFFER_KEYSTROKES;
    b.key[slot][0] = bytes[0];
    b.key[slot][1] = length > 1 ? bytes[1] : 0;
    b.length[slot] = static_cast<uint8_t>(length);
    b.count++;
}

}  // namespace

void keyBufferPut(KeyBuffer& buffer, const KeyBytes& bytes) {
    int n = bytes.count < KEY_BYTES_MAX ? bytes.count : KEY_BYTES_MAX;
    for (int i = 0; i < n;) {
        // Text never gives 0, so a 0 always starts an extended keystroke.
        int length = (bytes.bytes[i] == 0 && i + 1 < n) ? 2 : 1;
        putKeystroke(buffer, bytes.bytes + i, length);
        i += length;
    }
}

bool keyBufferTake(KeyBuffer& buffer, uint8_t& byte) {
    if (buffer.count <= 0) return false;
    int slot = buffer.first;
    byte = buffer.key[slot][buffer.taken];
    if (++buffer.taken >= buffer.length[slot]) {
        buffer.taken = 0;
        buffer.first = (buffer.first + 1) % KEY_BUFFER_KEYSTROKES;
        buffer.count--;
    }
    return true;
}
