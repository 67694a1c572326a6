// SDL2 key events to the PC keyboard's bytes and the window's own keys, as
// sequences of events from one real keyboard, and the 15-keystroke buffer
// behind readKey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keymap.h"
#include "tests/harness.h"

namespace {

// Runs hand-built key events through mapKeyEvent and compares the bytes and full-screen requests
// they give with a table, then fills and drains a KeyBuffer to check its capacity and order. A key
// that types a character takes two events, a key-down and then the text it produced, so the
// sequences pair down with text. What ties the two together is the drop flag that mapKeyEvent
// receives by reference, which has to live through a whole sequence. The buffer tests use one
// mapped key and hand-made KeyBytes, and read everything back as a string through drain.
KeyEvent down(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, bool repeat = false) {
    return KeyEvent{KeyEventType::KeyDown, sym, scancode, mod, nullptr, repeat};
}
// A text event names no key and carries no modifiers, so the mapping cannot tell from it alone
// that Ctrl or Alt was held; only the drop flag left by the key-down before it can.
KeyEvent text(const char* t) {
    return KeyEvent{KeyEventType::TextInput, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, t, false};
}

// The bytes the events give, and how many times they ask for full screen.
struct Mapped {
    std::string bytes;
    int toggles = 0;
};

// Starts each sequence with nothing to drop and keeps one flag across all its events. For Ctrl+A,
// text "a", text "b", the key-down gives byte 1, its twin "a" is dropped and "b" comes through.
Mapped mapAll(const std::vector<KeyEvent>& events) {
    bool drop = false;
    Mapped out;
    for (const KeyEvent& e : events) {
        KeyBytes b = mapKeyEvent(e, drop);
        // The count is passed because an extended key starts with a zero byte, which would end a C
        // string at once.
        out.bytes.append(reinterpret_cast<const char*>(b.bytes), b.count);
        // Counted rather than noted as a yes or no, so that a held Alt+Enter (1) can be told from
        // two presses (2).
        if (b.window == WindowCommand::ToggleFullscreen) out.toggles++;
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    // Extended keys are joined from ext, since a plain literal would be cut at its zero byte. A
    // hex escape also swallows hex digits after it, so byte 1 and then b is written as two
    // adjacent literals; as one it would be the single byte 0x1B.
    std::string expected;
    // Cases that leave this out still check that no toggle was asked for.
    int toggles = 0;  // full-screen toggles asked for
};

// Cyrillic small letter yeru, on the key where US has S.
constexpr SDL_Keycode kCyrillicYeru = 0x44B;

// Ctrl with a letter gives its place in the alphabet: q is the 17th, so 0x11. The layout's letter
// counts first, and the key's position only where the layout has no Latin letter. F1 to F10 are 59
// to 68, and Ctrl moves them to 94 to 103, so Ctrl+F9 is 94 + 8 = 102; F11 keeps 133 with Ctrl.
// AltGr cancels Ctrl, so F9 with both is the plain 67. Keypad 5 without Num Lock gives nothing,
// hence six keys and five codes.
const Case kCases[] = {
    {"letter as typed", {down('a', SDL_SCANCODE_A), text("a")}, "a"},
    {"shift then letter",
     {down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), down('a', SDL_SCANCODE_A, KMOD_LSHIFT), text("A")},
     "A"},
    {"ctrl+q", {down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL), down('q', SDL_SCANCODE_Q, KMOD_LCTRL)}, "\x11"},
    {"right ctrl+s", {down('s', SDL_SCANCODE_S, KMOD_RCTRL)}, "\x13"},
    {"german ctrl+y by layout letter", {down('y', SDL_SCANCODE_Z, KMOD_LCTRL)}, "\x19"},
    {"german ctrl+z by layout letter", {down('z', SDL_SCANCODE_Y, KMOD_LCTRL)}, "\x1A"},
    {"cyrillic ctrl+S key by position", {down(kCyrillicYeru, SDL_SCANCODE_S, KMOD_LCTRL)}, "\x13"},
    {"cyrillic letter as text", {down(kCyrillicYeru, SDL_SCANCODE_S), text("\xD1\x8B")}, ""},
    {"altgr+q types @", {down('q', SDL_SCANCODE_Q, KMOD_RALT), text("@")}, "@"},
    {"altgr with ctrl bit is still no ctrl", {down('q', SDL_SCANCODE_Q, KMOD_RALT | KMOD_LCTRL), text("@")}, "@"},
    {"ctrl+1 twin text dropped", {down('1', SDL_SCANCODE_1, KMOD_LCTRL), text("1")}, ""},
    {"alt+x twin text dropped", {down('x', SDL_SCANCODE_X, KMOD_LALT), text("x")}, ""},
    {"ctrl+letter twin dropped, next text kept",
     {down('a', SDL_SCANCODE_A, KMOD_LCTRL), text("a"), text("b")},
     "\x01" "b"},
    {"only the text right after is dropped",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN), down('a', SDL_SCANCODE_A), text("a")},
     "\ra"},
    {"control keys",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN), down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER),
      down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE),
      down(SDLK_TAB, SDL_SCANCODE_TAB)},
     "\r\r\x1B\b\t"},
    {"cursor block",
     {down(SDLK_HOME, SDL_SCANCODE_HOME), down(SDLK_UP, SDL_SCANCODE_UP), down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP),
      down(SDLK_LEFT, SDL_SCANCODE_LEFT), down(SDLK_RIGHT, SDL_SCANCODE_RIGHT), down(SDLK_END, SDL_SCANCODE_END),
      down(SDLK_DOWN, SDL_SCANCODE_DOWN), down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN),
      down(SDLK_INSERT, SDL_SCANCODE_INSERT), down(SDLK_DELETE, SDL_SCANCODE_DELETE)},
     ext(71) + ext(72) + ext(73) + ext(75) + ext(77) + ext(79) + ext(80) + ext(81) + ext(82) + ext(83)},
    {"arrow with ctrl held", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL)}, ext(77)},
    {"function keys",
     {down(SDLK_F1, SDL_SCANCODE_F1), down(SDLK_F5, SDL_SCANCODE_F5), down(SDLK_F10, SDL_SCANCODE_F10),
      down(SDLK_F11, SDL_SCANCODE_F11), down(SDLK_F12, SDL_SCANCODE_F12)},
     ext(59) + ext(63) + ext(68) + ext(133) + ext(134)},
    {"ctrl with function keys",
     {down(SDLK_F9, SDL_SCANCODE_F9, KMOD_LCTRL), down(SDLK_F1, SDL_SCANCODE_F1, KMOD_RCTRL),
      down(SDLK_F10, SDL_SCANCODE_F10, KMOD_LCTRL), down(SDLK_F11, SDL_SCANCODE_F11, KMOD_LCTRL),
      down(SDLK_F9, SDL_SCANCODE_F9, KMOD_LCTRL | KMOD_RALT)},
     ext(102) + ext(94) + ext(103) + ext(133) + ext(67)},
    {"keypad with num lock off",
     {down(SDLK_KP_7, SDL_SCANCODE_KP_7), down(SDLK_KP_8, SDL_SCANCODE_KP_8), down(SDLK_KP_3, SDL_SCANCODE_KP_3),
      down(SDLK_KP_0, SDL_SCANCODE_KP_0), down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD),
      down(SDLK_KP_5, SDL_SCANCODE_KP_5)},
     ext(71) + ext(72) + ext(81) + ext(82) + ext(83)},
    {"keypad named as cursor keys", {down(SDLK_UP, SDL_SCANCODE_KP_8), down(SDLK_END, SDL_SCANCODE_KP_1)},
     ext(72) + ext(79)},
    {"keypad with num lock on gives digits",
     {down(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), text("8"), down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM),
      text("."), down(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM), text("5")},
     "8.5"},
    {"keypad enter with num lock on", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM)}, "\r"},
    {"text keeps printable ascii only", {text("a~ \x7F\xC3\xA4z")}, "a~ z"},
    {"repeated key-downs each count",
     {down(SDLK_DOWN, SDL_SCANCODE_DOWN), down(SDLK_DOWN, SDL_SCANCODE_DOWN), down('x', SDL_SCANCODE_X), text("x"),
      down('x', SDL_SCANCODE_X), text("x")},
     ext(80) + ext(80) + "xx"},
    {"alt+enter toggles full screen and types nothing", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)}, "", 1},
    {"alt+keypad enter too", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT | KMOD_NUM)}, "", 1},
    {"held alt+enter toggles once",
     {down(SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT),
      down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true), down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, true)},
     "", 1},
    {"alt+enter twice toggles twice",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)}, "", 2},
    {"altgr+enter is enter", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT)}, "\r"},
    {"ctrl+alt+enter is enter", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL)}, "\r"},
    {"shift+alt+enter toggles", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT)}, "", 1},
    {"alt with another key asks nothing",
     {down('f', SDL_SCANCODE_F, KMOD_LALT), text("f"), down(SDLK_F11, SDL_SCANCODE_F11, KMOD_LALT)}, ext(133)},
    {"after alt+enter, enter is enter again",
     {down(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT), down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, "\r", 1},
};

// Expectations rather than assertions, so one failing case is reported by name and the rest still
// run.
TEST(Keymap, EventsGiveThePcBytesAndWindowCommands) {
    for (const Case& c : kCases) {
        Mapped m = mapAll(c.events);
        EXPECT_EQ(m.bytes, c.expected) << c.name;
        EXPECT_EQ(m.toggles, c.toggles) << c.name;
    }
}

// Takes single bytes until the buffer reports it is empty, so an extended key comes out as two
// characters and the buffer is left ready for the next part of a test.
std::string drain(KeyBuffer& buffer) {
    std::string out;
    uint8_t b;
    while (keyBufferTake(buffer, b)) out += static_cast<char>(b);
    return out;
}

// The parts share one buffer, and each relies on the drain before it having emptied it.
TEST(KeyBuffer, HoldsFifteenKeystrokesAndDropsNewer) {
    // A held arrow while the editor is busy: 20 repeats, 15 are kept.
    KeyBuffer buffer{};
    bool drop = false;
    // Each arrow is two bytes, so the 15 kept make 30: the limit counts keystrokes, not bytes.
    for (int i = 0; i < 20; i++) keyBufferPut(buffer, mapKeyEvent(down(SDLK_RIGHT, SDL_SCANCODE_RIGHT), drop));
    std::string expected;
    for (int i = 0; i < 15; i++) expected += ext(77);
    EXPECT_EQ(drain(buffer), expected);
    // The five refused arrows are gone for good and do not turn up once there is room.
    EXPECT_EQ(drain(buffer), "");

    // An extended key is one keystroke: 14 letters and an arrow fill it.
    KeyBytes letters{};
    // One KeyBytes can carry several keystrokes; count is both the next free index and, at the
    // end, the 14 letters held.
    for (int i = 0; i < 14; i++) letters.bytes[letters.count++] = static_cast<uint8_t>('a' + i);
    keyBufferPut(buffer, letters);
    keyBufferPut(buffer, KeyBytes{2, {0, 72}});
    // The sixteenth keystroke: it is refused whole, and nothing older makes way for it.
    keyBufferPut(buffer, KeyBytes{1, {'z'}});
    EXPECT_EQ(drain(buffer), "abcdefghijklmn" + ext(72));

    // Taking keys frees room again, and the order is kept across the wrap.
    for (int i = 0; i < 10; i++) keyBufferPut(buffer, KeyBytes{1, {static_cast<uint8_t>('0' + i)}});
    uint8_t b = 0;
    ASSERT_TRUE(keyBufferTake(buffer, b));
    EXPECT_EQ(b, '0');
    // Nine digits are still waiting, so x and the arrow bring the buffer to 11 keystrokes in 12
    // bytes, and both must come out after the digits.
    keyBufferPut(buffer, KeyBytes{3, {'x', 0, 80}});
    EXPECT_EQ(drain(buffer), "123456789x" + ext(80));
}

}  // namespace
