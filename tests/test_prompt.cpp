// The number and text fields: what they return, what they leave in the
// caller's buffer and what they echo, key by key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/world.h"
#include "edit/prompt.h"
#include "platform/keyboard.h"
#include "tests/harness.h"
#include "tests/screen.h"

namespace {

// Corner 0 of the only brush at (7, 8, 9); the editor waits in Vertex
// mode, where Enter asks for the corner's X first, its current X the
// field's default.
Frame startWithOneCorner() {
    startEditor();
    useDistinctGlyphs();
    editorState.brushCount = 1;
    brushes[0].x[0] = 7;
    brushes[0].y[0] = 8;
    brushes[0].z[0] = 9;
    // With no keys to take, the loop comes back at its first wait, so the frame returned here is
    // the screen just before a prompt opens.
    runLoop("");
    return frameNow();
}

TEST(NumberField, ReturnsEchoesAndErasesAsTyped) {
    struct Case {
        std::string typed;
        const char* echo;  // the field's cells while it waits for more
        std::string end;
        int x;  // the corner's X afterwards: 7 is the default
    };
    const Case cases[] = {
        {"123", "123", kEsc, 7},
        {"-12", "-12", kEsc, 7},
        {"", "", kEnter, 7},
        {"-", "-", kEnter, 7},
        {"-\b", "", kEnter, 7},
        {"-5\b", "", kEnter, 7},
        {"-12\b", "-1", kEnter, -1},
        {"12\b\b3", "3", kEnter, 3},
        {"\b\b9", "9", kEnter, 9},
        {"123456", "12345", kEnter, 12345},
        {"5-", "5", kEnter, 5},
        {"--5", "-5", kEnter, -5},
        {"00042", "00042", kEnter, 42},
        {"a 4x", "4", kEnter, 4},
        {kLeft + "4" + kRight + ext(59) + ext(83), "4", kEnter, 4},
        {"40000", "40000", kEnter, -25536},
        {"-99999", "-99999", kEnter, 31073},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        Frame before = startWithOneCorner();
        EXPECT_EQ(runLoop(kEnter + c.typed), 3);
        Frame waiting = frameNow();
        EXPECT_TRUE(sameFrame(waiting, drawnOver(before, {{"X? :      ", 405, 460}, {c.echo, 440, 460}})));

        startWithOneCorner();
        std::string keys = kEnter + c.typed + c.end + kEnter + kEnter;
        EXPECT_EQ(runLoop(keys), 3);
        EXPECT_EQ(keysUsed(), keys.size()) << "Enter or Escape ends each field";
        EXPECT_EQ(brushes[0].x[0], c.x);
        EXPECT_EQ(brushes[0].y[0], 8);
        EXPECT_EQ(brushes[0].z[0], 9);
    }
}

TEST(TextField, ReturnsTheTypedTextOrPutsTheOldOneBack) {
    struct Case {
        const char* initial;
        int maxLength;
        std::string keys;
        int result;
        const char* text;
        const char* echo;  // cells from the field's start, blanks where erased
    };
    // The result is 1 when Enter ends a field that holds text, and 0 when the old text comes back,
    // after Escape or an empty field. The old text is not loaded for editing, so a backspace at
    // the start does nothing. Arrow keys arrive as a zero byte and a letter; the zero is dropped
    // and the letter kept, hence KM.
    const Case cases[] = {
        {"default", 8, "ab\r", 1, "ab", "ab"},
        {"default", 8, "\r", 0, "default", ""},
        {"default", 8, "ab\b\b\r", 0, "default", "  "},
        {"default", 8, "ab\x1b", 0, "default", "ab"},
        {"default", 8, "\x1b", 0, "default", ""},
        {"default", 8, "abc\bd\r", 1, "abd", "abd"},
        {"default", 8, "\bq\r", 1, "q", "q"},
        {"default", 8, "abcdefghi\r", 1, "abcdefgh", "abcdefgh"},
        {"default", 8, "abcdefgh\bXY\r", 1, "abcdefgX", "abcdefgX"},
        {"default", 0, "abc\r", 0, "default", ""},
        {"default", 0, "abc\x1b", 0, "default", ""},
        {"default", 8, kLeft + kRight + "\r", 1, "KM", "KM"},
        {"default", 8, "\x01" "a\x7f\xe9\t~ \r", 1, "a~ ", "a~ "},
        {"", 8, "\r", 0, "", ""},
        {"ab", 8, "xyz\r", 1, "xyz", "xyz"},
        {"abcdefghij", 4, "xy\r", 1, "xy", "xy"},
        {"abcdefghij", 4, "xy\x1b", 0, "abcdefghij", "xy"},
    };
    // The top line, one cell in, so a blank drawn left of the field shows.
    const int x = 8, y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.initial) + " / max " + std::to_string(c.maxLength) + " / keys \"" +
                     c.keys + "\"");
        startEditor();
        useDistinctGlyphs();
        runLoop("");
        Frame before = frameNow();
        char buffer[32];
        // The filler is not zero, so even a stray terminator written past the field changes a
        // byte.
        std::memset(buffer, '#', sizeof buffer);
        std::memcpy(buffer, c.initial, std::strlen(c.initial) + 1);
        char original[32];
        std::memcpy(original, buffer, sizeof buffer);

        // Neither valid result is -1, so a value that was never assigned fails the comparison.
        int result = -1;
        ASSERT_TRUE(callWithKeys(c.keys, [&] { result = readText(x, y, c.maxLength, buffer); }));
        EXPECT_EQ(keysUsed(), c.keys.size()) << "the field ends at its Enter or Escape";
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(buffer, c.text);
        Frame after = frameNow();
        // The echo stays on screen after the field ends, even when Escape restores the old text in
        // the buffer.
        EXPECT_TRUE(sameFrame(after, drawnOver(before, {{c.echo, x, y}})));
        // The terminator may take the byte at maxLength, so with a limit of 8 the bytes from 9 on
        // must be untouched.
        for (int i = c.maxLength + 1; i < 32; i++)
            EXPECT_EQ(buffer[i], original[i]) << "byte " << i << " lies past the field";
    }
}

// The load prompt takes a path longer than the cells to the screen's edge
// (a recovery file in the state folder): the field shows its last cells,
// and Backspace brings the earlier ones back.
TEST(TextField, ALongNameShowsItsEndInTheCellsToTheEdge) {
    const std::string name = "abcdefghijklmnopqrstuvwxyz0123";  // 30 of the 19 cells from 485
    struct Case {
        std::string keys;
        std::string shown;
    };
    const Case cases[] = {
        {name, name.substr(30 - 19)},
        {name + "\b", name.substr(29 - 19, 19)},
        {name + repeat("\b", 11), name.substr(0, 19)},
        {name + repeat("\b", 12), name.substr(0, 18) + " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        startEditor();
        useDistinctGlyphs();
        runLoop("");
        Frame before = frameNow();
        EXPECT_EQ(runLoop(ctrl('L') + c.keys), 3);
        EXPECT_TRUE(sameFrame(frameNow(), drawnOver(before, {{"Load from:", 405, 460}, {c.shown, 485, 460}})));
    }
}

// Each text prompt of the editor, opened by its key: the prompt at the
// panel column, what is typed echoed in the cells right behind it.
TEST(TextField, EachEditorPromptEchoesRightBehindItsText) {
    struct Case {
        std::string mode, open;
        const char* prompt;
        int fieldX;
    };
    const Case cases[] = {
        {"F", "T", "Texture: ", 477},
        {"B", "T", "Texture: ", 477},
        {"", ctrl('S'), "Save to  :", 485},
        {"", ctrl('L'), "Load from:", 485},
        {"E", ctrl('Z'), "Save MAP :", 485},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        startEditor();
        editorState.brushCount = 1;  // T acts on a brush in use
        useDistinctGlyphs();
        runLoop(c.mode);
        Frame before = frameNow();
        EXPECT_EQ(runLoop(c.open + "ab"), 3);
        Frame waiting = frameNow();
        EXPECT_TRUE(sameFrame(waiting, drawnOver(before, {{c.prompt, 405, 460}, {"ab", c.fieldX, 460}})));
    }
}

TEST(ClearHelpers, BlankExactlyTheirTextRow) {
    struct Case {
        // A plain function pointer takes no argument for the row, so the lambdas fix it
        // themselves; they capture nothing and therefore convert.
        void (*clear)();
        int x1, y1, x2, y2;
    };
    // Both corners are inclusive: 460 to 473 is 14 pixel rows. Clearing at 445 ends at 458, so row
    // 459 must keep its colour.
    const Case cases[] = {
        {[] { clearPromptLine(460); }, 405, 460, 636, 473},
        {[] { clearPromptLine(445); }, 405, 445, 636, 458},
        {clearTopLine, 0, 0, 639, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y1);
        startEditor();
        useDistinctGlyphs();
        // The whole screen starts in a colour the helpers do not use, which exposes both a pixel
        // left uncleared and one cleared outside the box.
        GrFilledBox(0, 0, 639, 479, 7);
        c.clear();
        // Counting gives one failure per helper instead of one for each wrong pixel.
        int wrong = 0;
        for (int py = 0; py < GR_SCREEN_HEIGHT; py++)
            for (int px = 0; px < GR_SCREEN_WIDTH; px++) {
                bool inside = px >= c.x1 && px <= c.x2 && py >= c.y1 && py <= c.y2;
                if (grFrame[py][px] != (inside ? 25 : 7)) wrong++;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PromptMessage, StaysUntilOneKeyWhichItSwallows) {
    startEditor();
    useDistinctGlyphs();
    runLoop("");
    Frame before = frameNow();
    // Two keys are offered so that the count below can tell one key swallowed from both.
    ASSERT_TRUE(callWithKeys("xy", [] { showPromptMessage("Too many brushes!     "); }));
    EXPECT_EQ(keysUsed(), 1u);
    Frame after = frameNow();
    EXPECT_TRUE(sameFrame(after, drawnOver(before, {{"Too many brushes!     ", 405, 460}})));
}

}  // namespace
