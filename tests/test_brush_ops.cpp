// The brush operations driven through the command loop: moving corners,
// edges, faces and brushes, adding, copying and deleting brushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/world.h"
#include "tests/harness.h"
#include "edit/prompt.h"
#include "tests/screen.h"
#include "tests/screen_text.h"

namespace {

// Drives brush edits the way a user types them and compares what the brush array and the editor
// state hold afterwards. A test fills the slots with startWithBrushes, sets the selection in
// editorState, hands a string of keys to runLoop, then checks brushes against a copy it changed by
// hand. The content made by marked differs from brush to brush, so a write that lands in the wrong
// slot, corner or axis shows up in sameContent. Most runs here end with 3, which is what runLoop
// gives when the keys run out while something still waits for one. The brushes and editorState are
// shared globals, so a case has to start from startWithBrushes again.
struct Point {
    int x, y, z;
    bool operator==(const Point&) const = default;
};

// Lets the test library print a Point as numbers in a failed comparison, and builds the corner
// texts in the messages of sameContent.
std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

// Gathers one corner from the three parallel arrays, so that corners can be compared and printed
// as a unit.
Point corner(const Brush& b, int k) { return {b.x[k], b.y[k], b.z[k]}; }

// A brush whose every field tells which one it is: corners, texture names
// and both kinds of hidden flag all follow from `mark`.
Brush marked(int mark) {
    // The braces zero the brush first, so whatever is not set below has a known value.
    Brush b{};
    for (int k = 0; k < 8; k++) {
        // The digits tell where a value came from: thousands the brush, tens the corner, the last
        // one the axis. Corner 3 of mark 1 is (1031, 1032, 1033). Marks up to 32 fit in 16 bits.
        b.x[k] = static_cast<int16_t>(1000 * mark + 10 * k + 1);
        b.y[k] = static_cast<int16_t>(1000 * mark + 10 * k + 2);
        b.z[k] = static_cast<int16_t>(1000 * mark + 10 * k + 3);
    }
    for (int f = 0; f < 6; f++) {
        // Flags alternate from face to face and flip between neighbouring marks: mark 1 gives 1,
        // 0, 1, 0, 1, 0 and mark 2 the reverse. A brush moved by one slot without its flags is
        // therefore noticed.
        b.faceHidden[f] = static_cast<uint16_t>((mark + f) % 2);
        std::snprintf(b.texture[f], 16, "tex%d_%d", mark, f);
    }
    // Odd marks are hidden brushes and even ones shown; several tests pick their marks by this.
    b.hidden = static_cast<uint16_t>(mark % 2);
    return b;
}

// Brushes marked 0..count-1 in use, the editor waiting for its first key.
void startWithBrushes(int count) {
    startEditor();
    // Frames and screen text are compared below, which tells one prompt from another only if
    // different characters draw differently.
    useDistinctGlyphs();
    for (int i = 0; i < count; i++) brushes[i] = marked(i);
    // Slots from count on are outside the level but still there in the array; tests that care what
    // happens to them fill them after this call.
    editorState.brushCount = count;
}

::testing::AssertionResult sameContent(const Brush& actual, const Brush& expected) {
    // Stops at the first difference and names it, so a failure reads as one corner, face or flag.
    // Textures are compared up to their terminator; bytes behind it do not count.
    for (int k = 0; k < 8; k++)
        if (!(corner(actual, k) == corner(expected, k)))
            return ::testing::AssertionFailure()
                   << "corner " << k << " is " << corner(actual, k) << ", not " << corner(expected, k);
    for (int f = 0; f < 6; f++) {
        if (std::strcmp(actual.texture[f], expected.texture[f]) != 0)
            return ::testing::AssertionFailure()
                   << "face " << f << " texture " << actual.texture[f] << ", not " << expected.texture[f];
        if (actual.faceHidden[f] != expected.faceHidden[f])
            return ::testing::AssertionFailure() << "face " << f << " hidden flag differs";
    }
    if (actual.hidden != expected.hidden)
        return ::testing::AssertionFailure() << "hidden " << actual.hidden << ", not " << expected.hidden;
    return ::testing::AssertionSuccess();
}

// Edits corner 6 of the second brush and expects the rest of both brushes to stay as it was. An
// empty field keeps the axis in absolute mode and adds nothing in delta mode.
TEST(EditVertex, SetsOrShiftsTheCornerAxisByAxis) {
    struct Case {
        std::string keys;  // after the Enter that starts the edit
        // Nonzero puts a D before the Enter, which makes the typed numbers offsets: 5 and -3 turn
        // (11, 22, 33) into (16, 19, 33).
        int delta;
        // What 16 bits keep of the result. 40000 typed becomes 40000 - 65536 = -25536; in delta
        // mode 11 + 32757 = 32768 becomes -32768, and 33 - 32802 = -32769 becomes 32767.
        Point expected;
    };
    // Corner 6 of brush 1 starts at (11, 22, 33).
    const Case cases[] = {
        {"\x1b\x1b\x1b", 0, {11, 22, 33}},
        {"\r\r\r", 0, {11, 22, 33}},
        {"9\x1b" "8\x1b" "7\x1b", 0, {11, 22, 33}},
        {"\r" "55\r\r", 0, {11, 55, 33}},
        {"1\r-2\r3\r", 0, {1, -2, 3}},
        {"40000\r\r\r", 0, {-25536, 22, 33}},
        {"0\r0\r0\r", 0, {0, 0, 0}},
        {"5\r-3\r\r", 1, {16, 19, 33}},
        // Escape at any field cancels the edit: the axes already typed go back.
        {"1\r-2\r\x1b", 0, {11, 22, 33}},
        {"5\r-3\r\x1b", 1, {11, 22, 33}},
        {"\x1b" "55\r\x1b", 0, {11, 22, 33}},
        {"\x1b\x1b\x1b", 1, {11, 22, 33}},
        {"32757\r\r-32802\r", 1, {-32768, 22, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("delta " + std::to_string(c.delta) + ", keys \"" + c.keys + "\"");
        startWithBrushes(2);
        // Small numbers in place of the marked 1061, 1062 and 1063 keep the table of cases
        // readable.
        brushes[1].x[6] = 11;
        brushes[1].y[6] = 22;
        brushes[1].z[6] = 33;
        editorState.currentBrush = 1;
        editorState.currentVertex = 6;
        // Copied after the corner is set, so the other seven corners, the textures and the flags
        // are expected unchanged.
        Brush expected = brushes[1];
        expected.x[6] = static_cast<int16_t>(c.expected.x);
        expected.y[6] = static_cast<int16_t>(c.expected.y);
        expected.z[6] = static_cast<int16_t>(c.expected.z);
        std::string keys = (c.delta ? "D" : "") + kEnter + c.keys;
        // In the Escape cases the first Escape ends the edit and the remaining keys go to the
        // command loop. In "\x1b55\r\x1b" the later Enter opens a second edit, which the last
        // Escape cancels.
        EXPECT_EQ(runLoop(keys), 3);
        EXPECT_EQ(keysUsed(), keys.size()) << "each axis reads one field";
        EXPECT_TRUE(sameContent(brushes[1], expected));
        EXPECT_TRUE(sameContent(brushes[0], marked(0)));
    }
}

// The three offsets differ in size and sign, so swapped axes cannot pass for a correct move.
TEST(ShiftCorners, EdgeFaceAndBrushMoveExactlyTheirCorners) {
    struct Case {
        const char* modeKey;
        int edge, face;
        // Corners the move must reach, listed once each; their order does not matter, since the
        // expected brush is built by adding the offsets to each of them.
        std::vector<int> moved;
    };
    const Case cases[] = {
        {"L", 0, 0, {0, 1}},        {"L", 5, 0, {5, 6}},        {"L", 8, 0, {0, 4}},
        {"L", 11, 0, {3, 7}},       {"F", 0, 0, {5, 4, 0, 1}},  {"F", 0, 2, {7, 6, 2, 3}},
        {"F", 0, 4, {4, 5, 6, 7}},  {"F", 0, 5, {3, 2, 1, 0}},  {"B", 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modeKey) + " edge " + std::to_string(c.edge) + " face " +
                     std::to_string(c.face));
        // The middle one of three brushes is edited, so a write that strays to either neighbour is
        // caught.
        startWithBrushes(3);
        editorState.currentBrush = 1;
        // Both selections are set in each case and the mode key decides which one counts: with F,
        // edge 0 and face 2, corners 7, 6, 2 and 3 move while edge 0's corners stay.
        editorState.currentEdge = c.edge;
        editorState.currentFace = c.face;
        std::string keys = std::string("D") + c.modeKey + kEnter + "5\r-3\r7\r";
        EXPECT_EQ(runLoop(keys), 3);
        EXPECT_EQ(keysUsed(), keys.size());
        Brush expected = marked(1);
        for (int k : c.moved) {
            expected.x[k] += 5;
            expected.y[k] -= 3;
            expected.z[k] += 7;
        }
        EXPECT_TRUE(sameContent(brushes[1], expected));
        EXPECT_TRUE(sameContent(brushes[0], marked(0)));
        EXPECT_TRUE(sameContent(brushes[2], marked(2)));
        EXPECT_EQ(editorState.brushCount, 3);
    }
}

// Nothing is cancelled: an X already typed is in the brush while the
// user is still at the Y prompt.
TEST(ShiftCorners, EachAxisIsAppliedAsSoonAsItIsTyped) {
    struct Case {
        const char* setupKeys;
        int cornerToWatch;
        // With 44 typed, corner 3 goes from 31 to 75, corner 1 from 11 to 55, corner 4 from 41 to
        // 85 and corner 7 from 71 to 115.
        int expectedX;  // the watched corner starts at X 1 + 10 * corner
    };
    const Case cases[] = {
        {"", 3, 44},     // absolute: the typed value
        {"D", 3, 75},    // relative: added
        {"DL", 1, 55},   // edge 0 holds corner 1
        {"DF", 4, 85},   // face 0 holds corner 4
        {"DB", 7, 115},  // the whole brush
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setupKeys);
        startWithBrushes(1);
        editorState.currentVertex = 3;
        // The keys stop after the X field, so the brush is looked at while the edit is half done.
        // Y must still hold its old value.
        std::string keys = std::string(c.setupKeys) + kEnter + "44\r";
        EXPECT_EQ(runLoop(keys), 3) << "the Y field waits for its key";
        EXPECT_EQ(brushes[0].x[c.cornerToWatch], c.expectedX);
        EXPECT_EQ(brushes[0].y[c.cornerToWatch], marked(0).y[c.cornerToWatch]);
    }
}

// Moves whose sums leave the 16-bit range wrap around instead of stopping at the limit.
TEST(ShiftCorners, KeepTheLow16Bits) {
    startWithBrushes(1);
    brushes[0].x[2] = 32767;
    brushes[0].y[2] = -32768;
    brushes[0].z[2] = 0;
    EXPECT_EQ(runLoop("DB\r1\r-1\r99999\r"), 3);
    // 32767 + 1 wraps to -32768, -32768 - 1 to 32767, and 99999 - 131072 is -31073.
    EXPECT_EQ(corner(brushes[0], 2), (Point{-32768, 32767, -31073}));
    // Corner 0 starts at (1, 2, 3), so its Z is -31073 + 3 = -31070: the wrap applies to each
    // corner's own sum.
    EXPECT_EQ(corner(brushes[0], 0), (Point{2, 1, 99999 - 65536 * 2 + 3}));
}

// Every field's prompt at (405, 460) and its echo where the field stands,
// as the screen shows them while the field waits for a key.
TEST(Prompts, EachFieldShowsItsPromptAndEchoesWhereItStands) {
    const std::vector<std::string> shortXYZ = {"X? :      ", "Y? :      ", "Z? :      "};
    const std::vector<std::string> longXYZ = {"X?    :      ", "Y?    :      ", "Z?    :      "};
    std::vector<std::string> addPrompts = longXYZ;
    for (const char* p : {"Width?:      ", "Depth?:      ", "Height:      "}) addPrompts.push_back(p);
    struct Case {
        const char* name;
        std::string setupKeys;
        std::string startKey;
        std::vector<std::string> prompts;
        // Where the typed text is echoed. It does not follow from the prompt's length: an edge has
        // the short prompts and yet echoes at 460.
        int fieldX;
    };
    const Case cases[] = {
        {"editVertex absolute", "", kEnter, shortXYZ, 440},
        {"editVertex relative", "D", kEnter, shortXYZ, 440},
        {"editEdge", "DL", kEnter, shortXYZ, 460},
        {"editFace", "DF", kEnter, longXYZ, 460},
        {"moveBrush", "DB", kEnter, longXYZ, 460},
        {"copyBrush", "DB", "C", longXYZ, 460},
        {"addBrush", "", "A", addPrompts, 460},
        {"addBrush in Move mode", "M", "a", addPrompts, 460},
    };
    for (const Case& c : cases) {
        // To see prompt i, the case starts over and answers the i fields before it.
        for (size_t i = 0; i < c.prompts.size(); i++) {
            SCOPED_TRACE(std::string(c.name) + ", prompt " + c.prompts[i]);
            startWithBrushes(1);
            // The setup keys run on their own, so the frame taken next already shows their mode
            // and the prompt with its echo is all that may differ later.
            runLoop(c.setupKeys);
            Frame before = frameNow();
            std::string keys = c.startKey;
            for (size_t j = 0; j < i; j++) keys += "-12345\r";
            // The 7 is typed without Enter, which leaves the field open with its echo on screen.
            EXPECT_EQ(runLoop(keys + "7"), 3);
            Frame waiting = frameNow();
            // Echo of the earlier fields that reaches past a prompt stays.
            Frame expected = before;
            // The earlier answers were the same text at the same place, so one drawing stands for
            // them. The prompt has to be drawn after it, because its trailing blanks cover part of
            // that echo.
            if (i > 0) expected = drawnOver(before, {{"-12345", c.fieldX, 460}});
            expected = drawnOver(expected, {{c.prompts[i], 405, 460}, {"7", c.fieldX, 460}});
            EXPECT_TRUE(sameFrame(waiting, expected));
        }
    }
}

// The loop's next key read comes right after the key: had an operation
// started, its field would be reading it with the prompt on screen. Enter
// with delta off says how to move instead.
TEST(DeltaOff, EnterAndCopyShowNoPromptAndChangeNothing) {
    struct Case {
        const char* setupKeys;
        const char* key;
        // Whether an operation is expected to begin. The cases with D are the control: they prove
        // that the same key would change the frame if a prompt came up.
        bool starts;
        bool hints;
    };
    const Case cases[] = {
        {"L", "\r", false, true}, {"F", "\r", false, true}, {"B", "\r", false, true}, {"B", "C", false, false},
        {"B", "c", false, false},  {"DL", "\r", true, false}, {"DF", "\r", true, false}, {"DB", "\r", true, false},
        {"DB", "c", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setupKeys) + " then " + (c.key[0] == '\r' ? "Enter" : c.key));
        startWithBrushes(2);
        runLoop(c.setupKeys);
        Frame before = frameNow();
        EXPECT_EQ(runLoop(c.key), 3);
        // Compared with the flag rather than merely asserted, so that a hint appearing for C, or
        // with delta on, fails too.
        EXPECT_EQ(screenText(PROMPT_X, PROMPT_Y, 29) == "Press D for delta moves", c.hints);
        if (c.hints) {
            // The hint goes at the next key, which acts.
            runLoop("+");
            EXPECT_EQ(screenText(PROMPT_X, PROMPT_Y, 29), "");
            // Takes back what the + did, so that the frame can be compared with the one from
            // before.
            runLoop("-");
        }
        Frame after = frameNow();
        if (c.starts) EXPECT_FALSE(sameFrame(after, before)) << "control: the prompt shows";
        else EXPECT_TRUE(sameFrame(after, before));

        // The second half starts afresh and types numbers as well: if a field were open they would
        // move or copy brush 0, otherwise the command loop gets them.
        startWithBrushes(2);
        runLoop(std::string(c.setupKeys) + c.key + "5\r5\r5\r");
        // One test for both kinds of operation: a copy changes the count, a move changes brush 0,
        // and either makes the left side false.
        EXPECT_EQ(editorState.brushCount == 2 && sameContent(brushes[0], marked(0)), !c.starts);
        EXPECT_TRUE(sameContent(brushes[1], marked(1)));
    }
}

// The box runs from 100 - 64 = 36 to 100. The empty Y and Z fields count as 0.
TEST(AddBrush, NegativeWidthStartsTheBoxThatFarBack) {
    startWithBrushes(0);
    EXPECT_EQ(runLoop("A100\r\r\r-64\r32\r16\r"), 3);
    ASSERT_EQ(editorState.brushCount, 1);
    // Corners 0 to 3 go round the bottom, and 4 to 7 lie above them in the same order.
    const Point expected[8] = {{36, 0, 0},  {100, 0, 0},  {100, 32, 0},  {36, 32, 0},
                               {36, 0, 16}, {100, 0, 16}, {100, 32, 16}, {36, 32, 16}};
    for (int k = 0; k < 8; k++) EXPECT_EQ(corner(brushes[0], k), expected[k]) << "corner " << k;
}

TEST(AddBrush, SpansFromTheSmallerToTheLargerCoordinateInEveryMode) {
    struct Case {
        const char* modeKeys;
        std::string keys;  // the six fields
        // The ends after wrapping. Y -20 with depth -6 gives -26 to -20; X 32767 with width 1
        // gives a far end of -32768, so high can be the smaller number once the sum has wrapped.
        Point low, high;
    };
    const Case cases[] = {
        {"", "\r\r\r\r\r\r", {0, 0, 0}, {0, 0, 0}},
        {"M", "-10\r-20\r-30\r5\r-6\r-7\r", {-10, -26, -37}, {-5, -20, -30}},
        {"L", "1\r2\r3\r-4\r-5\r-6\r", {-3, -3, -3}, {1, 2, 3}},
        {"F", "1\r2\r3\r4\r5\r6\r", {1, 2, 3}, {5, 7, 9}},
        {"B", "32767\r0\r0\r1\r1\r1\r", {32767, 0, 0}, {-32768, 1, 1}},
        {"E", "0\r0\r0\r99999\r0\r0\r", {0, 0, 0}, {99999 - 131072, 0, 0}},
        {"DB", "1\r1\r1\r2\r2\r2\r", {1, 1, 1}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modeKeys) + " A " + c.keys);
        startWithBrushes(2);
        editorState.currentBrush = 1;
        std::string keys = std::string(c.modeKeys) + "A" + c.keys;
        EXPECT_EQ(runLoop(keys), 3);
        EXPECT_EQ(keysUsed(), keys.size());
        ASSERT_EQ(editorState.brushCount, 3);
        EXPECT_EQ(editorState.currentBrush, 2) << "the new brush is the current one";
        for (int k = 0; k < 8; k++) {
            // The unit cube says for each corner and axis which end it lies on, so the expected
            // box follows the editor's own corner order.
            Point p = {kUnitCube[k][0] ? c.high.x : c.low.x, kUnitCube[k][1] ? c.high.y : c.low.y,
                       kUnitCube[k][2] ? c.high.z : c.low.z};
            EXPECT_EQ(corner(brushes[2], k), p) << "corner " << k;
        }
        for (int f = 0; f < 6; f++) {
            // Slot 2 was not in use before, and a brush added there comes with the default texture
            // and nothing hidden. The next test shows that a slot used before keeps its own.
            EXPECT_STREQ(brushes[2].texture[f], "ecop1_6");
            EXPECT_EQ(brushes[2].faceHidden[f], 0);
        }
        EXPECT_EQ(brushes[2].hidden, 0);
        EXPECT_TRUE(sameContent(brushes[1], marked(1)));
    }
}

// Deletes the last brush and adds one in its place. Just the corners are expected to be new; the
// texture names and both kinds of hidden flag are still the deleted brush's.
TEST(AddBrush, IntoTheSlotOfADeletedLastBrushKeepsItsTexturesAndFlags) {
    for (int mark : {1, 2}) {  // a hidden brush and a shown one
        SCOPED_TRACE(mark);
        startWithBrushes(mark + 1);
        editorState.currentBrush = mark;
        EXPECT_EQ(runLoop("B!A10\r20\r30\r1\r2\r3\r"), 3);
        ASSERT_EQ(editorState.brushCount, mark + 1);
        Brush expected = marked(mark);
        setBox(expected, 10, 20, 30, 1, 2, 3);
        EXPECT_TRUE(sameContent(brushes[mark], expected));
    }
}

TEST(DeleteBrush, MovesTheLaterBrushesDownAndFixesTheSelection) {
    struct Case {
        int count, current;
        // The number stays, and so selects the brush that moved into the gap: after deleting 2 of
        // five, slot 2 holds mark 3. If the last one went, the selection steps back, and it rests
        // at 0 when none is left.
        int expectedCurrent;
        std::vector<int> remaining;  // the marks of the brushes left, in order
    };
    const Case cases[] = {
        {3, 2, 1, {0, 1}},           // the last of several
        {1, 0, 0, {}},               // the only one
        {5, 2, 2, {0, 1, 3, 4}},     // a middle one: 3 is hidden, 4 is not
        {3, 0, 0, {1, 2}},           // the first
        {2, 1, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("brush " + std::to_string(c.current) + " of " + std::to_string(c.count));
        startWithBrushes(c.count);
        editorState.currentBrush = c.current;
        EXPECT_EQ(runLoop("B!"), 3);
        EXPECT_EQ(editorState.brushCount, c.count - 1);
        EXPECT_EQ(editorState.currentBrush, c.expectedCurrent);
        for (size_t i = 0; i < c.remaining.size(); i++)
            EXPECT_TRUE(sameContent(brushes[i], marked(c.remaining[i]))) << "slot " << i;
        // Closing the gap copies brushes down and clears nothing, so the old last slot still has
        // its content beside the copy one slot lower.
        EXPECT_TRUE(sameContent(brushes[c.count - 1], marked(c.count - 1)))
            << "the slot that fell out of use keeps what it held";
    }
}

TEST(DeleteBrush, WithNoBrushDoesNothing) {
    startWithBrushes(0);
    // Content in the unused slot 0 would reveal a delete that shifted or cleared something. Two
    // presses make sure the count does not drop below 0.
    brushes[0] = marked(4);
    EXPECT_EQ(runLoop("B!!"), 3);
    EXPECT_EQ(editorState.brushCount, 0);
    EXPECT_EQ(editorState.currentBrush, 0);
    EXPECT_TRUE(sameContent(brushes[0], marked(4)));
}

TEST(DeleteBrush, RenumbersEveryEntityTiedAtOrBehindIt) {
    struct Case {
        int count, deleted;
        // Indices at or above the deleted number go down by one, lower ones stay: deleting 2 turns
        // 1, 2, 4 into 1, 1, 3. The type is unsigned, so 0 - 1 reads 4294967295.
        std::vector<uint32_t> before, after;
    };
    const Case cases[] = {
        {5, 2, {1, 2, 4}, {1, 1, 3}},
        {3, 0, {0, 1, 2}, {4294967295u, 0, 1}},
        {5, 4, {4, 3, 0}, {3, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("brush " + std::to_string(c.deleted));
        startWithBrushes(c.count);
        editorState.currentBrush = c.deleted;
        editorState.entityCount = static_cast<int>(c.before.size());
        for (size_t i = 0; i < c.before.size(); i++) {
            entities[i].classIndex = static_cast<uint16_t>(i * 30);  // whatever the class
            entities[i].brushIndex = c.before[i];
        }
        EXPECT_EQ(runLoop("B!"), 3);
        EXPECT_EQ(editorState.entityCount, static_cast<int>(c.before.size()));
        for (size_t i = 0; i < c.after.size(); i++) EXPECT_EQ(entities[i].brushIndex, c.after[i]) << i;
    }
}

TEST(CopyBrush, AppendsTheShiftedSourceButNotItsHiddenFlag) {
    for (int source : {0, 1}) {  // brush 1 is hidden, brush 0 and slot 2 are not
        SCOPED_TRACE(source);
        startWithBrushes(2);
        brushes[2] = marked(2);
        // The slot's flag is set to the opposite of the source's, so a copy that took the flag
        // along would differ from the expected brush in both rounds.
        brushes[2].hidden = source == 0 ? 1 : 0;
        const uint16_t slotHidden = brushes[2].hidden;
        editorState.currentBrush = source;
        EXPECT_EQ(runLoop("DBC5\r-3\r\r"), 3);
        ASSERT_EQ(editorState.brushCount, 3);
        EXPECT_EQ(editorState.currentBrush, 2) << "the copy is the current brush";
        Brush expected = marked(source);
        for (int k = 0; k < 8; k++) {
            expected.x[k] += 5;
            expected.y[k] -= 3;
        }
        // Everything else comes from the source, moved by (5, -3, 0); the empty third field adds
        // nothing to Z.
        expected.hidden = slotHidden;
        EXPECT_TRUE(sameContent(brushes[2], expected));
        EXPECT_TRUE(sameContent(brushes[source], marked(source)));
    }
}

// Slot 0 past the count is no brush to copy: no prompt, no new brush.
TEST(CopyBrush, WithNoBrushCopiesNothing) {
    startWithBrushes(0);
    brushes[0] = marked(3);
    // Kept from before the keys, because slot 1 is where a copy of slot 0 might be written.
    const Brush next = brushes[1];
    EXPECT_EQ(runLoop("DBC1\r2\r3\r"), 3);
    EXPECT_EQ(editorState.brushCount, 0);
    EXPECT_TRUE(sameContent(brushes[0], marked(3)));
    EXPECT_TRUE(sameContent(brushes[1], next)) << "nothing was written past it";
}

// Unlike a move, which applies each axis as it is typed, a copy leaves the count and the target
// slot alone until the third offset is in.
TEST(CopyBrush, ReadsAllThreeOffsetsBeforeWriting) {
    startWithBrushes(1);
    brushes[1] = marked(5);
    EXPECT_EQ(runLoop("DBC5\r6\r"), 3) << "the Z field waits";
    EXPECT_EQ(editorState.brushCount, 1);
    EXPECT_TRUE(sameContent(brushes[1], marked(5)));
}

// At capacity the key shows a message, swallows one key and reads nothing.
TEST(Capacity, AddAndCopyRefuseAtMaxBrushes) {
    struct Case {
        const char* setupKeys;
        const char* key;
    };
    const Case cases[] = {{"", "A"}, {"M", "a"}, {"E", "A"}, {"DB", "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setupKeys) + c.key);
        startWithBrushes(0);
        // The count alone is raised to the limit; the last slot is marked so that an overwrite
        // would show.
        editorState.brushCount = MAX_BRUSHES;
        brushes[MAX_BRUSHES - 1] = marked(9);
        runLoop(c.setupKeys);
        Frame before = frameNow();
        const int delta = editorState.deltaMode;
        EXPECT_EQ(runLoop(c.key), 3);
        Frame waiting = frameNow();
        EXPECT_TRUE(sameFrame(waiting, drawnOver(before, {{"Too many brushes!     ", 405, 460}})));

        // D would toggle delta mode were it not swallowed; the digits and
        // Enter would be fields' keys were anything read.
        EXPECT_EQ(runLoop(std::string(c.key) + "D"), 3);
        EXPECT_EQ(keysUsed(), 2u);
        EXPECT_EQ(editorState.deltaMode, delta);
        EXPECT_EQ(editorState.brushCount, MAX_BRUSHES);
        EXPECT_TRUE(sameContent(brushes[MAX_BRUSHES - 1], marked(9)));
    }
}

}  // namespace
