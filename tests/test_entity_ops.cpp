/*
 * Drives the entity commands through the editor's key loop: a test sets up the global world, feeds
 * a string of keys and looks at the entities left behind or at the screen recorded before each
 * key. E comes first; then C creates, Enter edits, D moves and an exclamation mark deletes. A run
 * returns 0 when Ctrl-Q reaches the loop and 3 when the keys run out first, so a result of 0 also
 * shows that no prompt swallowed the Ctrl-Q. The world outlives a run, and later runs in a test go
 * on from it until startEditor resets it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "edit/entity_ops.h"
#include "tests/harness.h"
#include "tests/screen_text.h"

namespace {

// C, then the right arrow up to the class, then Enter.
// The chooser starts at the class chosen last: Up ten times takes it to
// the first whatever that was.
std::string createKeys(const std::string& name) {
    return "C" + repeat(kUp, 10) + repeat(kRight, classIndexOf(name.c_str())) + kEnter;
}

// The prompt line at each of `count` key reads from `from` on.
std::vector<std::string> promptsAt(const RecordedRun& run, size_t from, size_t count) {
    std::vector<std::string> out;
    // Moment i is the screen as key i is about to be read. A run that ended early gives a shorter
    // list, which fails the comparison instead of reading past the end.
    for (size_t i = from; i < from + count && i < run.moments.size(); i++) out.push_back(run.moments[i].prompt);
    return out;
}

class EntityOps : public ::testing::Test {
protected:
    // Runs once per test or parameter; a test that loops over cases of its own calls startEditor
    // again for each.
    void SetUp() override { startEditor(); }
};

// ---------------------------------------------------------------- create

struct PromptCase {
    const char* classname;
    // Only the count matters here. A class that attaches to a brush needs at least 1, or the
    // create is refused before its first prompt.
    int brushes;
    std::string answers;  // one key per prompt
    std::vector<std::string> prompts;  // as drawn, trailing blanks dropped
};

class CreatePrompts : public EntityOps, public ::testing::WithParamInterface<PromptCase> {};

// The answers are one key each, so answer i is read while prompt i is on the screen and the two
// lists line up one to one. A class without prompts, like info_null, has both lists empty and
// rests on the result 0.
TEST_P(CreatePrompts, AsksExactlyTheClassPromptsInListOrder) {
    const PromptCase& c = GetParam();
    editorState.brushCount = c.brushes;
    // The length of head is also the index of the moment at which the first prompt waits.
    std::string head = "E" + createKeys(c.classname);
    RecordedRun run = runLoopRecorded(head + c.answers + ctrl('Q'));

    // Ctrl-Q reaching the loop shows that no further prompt was asked.
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(promptsAt(run, head.size(), c.answers.size()), c.prompts);
    ASSERT_EQ(editorState.entityCount, 1);
    EXPECT_EQ(entities[0].classIndex, classIndexOf(c.classname));
}

// The classes cover an empty prompt list, brush and point entities, a map text and the message
// question, answered once with n and otherwise with N. Class names hold only letters, digits and
// underscores, so they can serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Classes, CreatePrompts,
    ::testing::Values(
        PromptCase{"light", 0, repeat(kEnter, 7),
                   {"Origin X:", "Origin Y:", "Origin Z:", "Spawnflags:", "Light:", "Style:", "Targetname:"}},
        PromptCase{"info_null", 0, "", {}},
        PromptCase{"func_button", 1, repeat(kEnter, 8) + "N",
                   {"Attaches to brush:", "Angle:", "Target:", "Delay:", "Health:", "Speed:", "Sound:", "Wait:",
                    "Use Message? (Y/N)"}},
        PromptCase{"trigger_counter", 0, repeat(kEnter, 5) + "n",
                   {"Target:", "Targetname:", "Delay:", "Count:", "Wait:", "Use Message? (Y/N)"}},
        PromptCase{"info_intermission", 0, repeat(kEnter, 7),
                   {"Origin X:", "Origin Y:", "Origin Z:", "Angle:", "Mangle X:", "Mangle Y:", "Mangle Z:"}},
        PromptCase{"trigger_changelevel", 2, repeat(kEnter, 3) + "N",
                   {"Attaches to brush:", "Spawnflags:", "Map:", "Use Message? (Y/N)"}}),
    [](const auto& info) { return std::string(info.param.classname); });

struct ChooserCase {
    const char* name;
    std::string keys;  // between C and Enter
    // The class index that Enter should choose.
    int index;
};

class Chooser : public EntityOps, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(Chooser, StepsWithTheArrowsAndStopsAtBothEnds) {
    const ChooserCase& c = GetParam();
    // Some classes are refused when there is no brush; with one brush, each class the cases end on
    // can be chosen.
    editorState.brushCount = 1;
    entities[0].classIndex = 77;  // so that storing index 0 shows
    std::string head = "EC" + c.keys;
    RecordedRun run = runLoopRecorded(head + kEnter);

    ASSERT_GT(run.moments.size(), head.size());
    // All of head has been read and Enter has not: the chooser is still open with its final choice
    // drawn.
    const KeyMoment& atEnter = run.moments[head.size()];
    EXPECT_EQ(atEnter.heading, "Select entity to add:");
    EXPECT_EQ(atEnter.prompt, kEntityClasses[c.index].classname);
    // The class the new slot holds once its fields begin (the keys end
    // there, and the quit they end with puts the slot back).
    int stored = -1;
    const std::string keys = head + kEnter;
    resetClassChooser();  // the run above chose a class: start at the first again
    runLoop(keys, [&] {
        // True once Enter is consumed and the first field waits for a key that will not come, the
        // one point where the new slot can be seen filled.
        if (keysUsed() == keys.size()) stored = entities[0].classIndex;
    });
    EXPECT_EQ(stored, c.index);
}

// The last index is 91. Steps past an end are not remembered: after 95 rights a single left gives
// 90 at once.
INSTANTIATE_TEST_SUITE_P(
    Keys, Chooser,
    ::testing::Values(ChooserCase{"Start", "", 0}, ChooserCase{"LeftAtFirst", kLeft + kLeft, 0},
                      ChooserCase{"RightLeft", repeat(kRight, 3) + kLeft, 2},
                      ChooserCase{"RightPastLast", repeat(kRight, 95), 91},
                      ChooserCase{"BackFromLast", repeat(kRight, 95) + kLeft, 90},
                      ChooserCase{"OtherKeysOnlyRedraw", kRight + "\t" + ext(73) + ext(81) + " ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntityOps, ChooserRedrawsTheNameAfterEveryKey) {
    // A long name followed by a short one must not leave its tail behind.
    int longest = classIndexOf("item_artifact_invulnerability");
    std::string head = "EC" + repeat(kRight, longest);
    RecordedRun run = runLoopRecorded(head + kLeft + kEnter);
    ASSERT_GT(run.moments.size(), head.size() + 2);
    EXPECT_EQ(run.moments[head.size()].prompt, "item_artifact_invulnerability");
    // An arrow is read as two keys, so the left arrow takes moments size and size + 1, and size +
    // 2 is the screen at Enter.
    EXPECT_EQ(run.moments[head.size() + 2].prompt, kEntityClasses[longest - 1].classname);
}

struct AngleCase {
    std::string typed;
    bool refused;
    // Looked at only when the angle is accepted; after a refusal the second answer, 45, is what
    // must be stored.
    int stored;
};

class AngleCheck : public EntityOps, public ::testing::WithParamInterface<AngleCase> {};

// The three Enters pass the origin prompts, which come before the angle.
TEST_P(AngleCheck, RefusedValuesBringThePromptBack) {
    const AngleCase& c = GetParam();
    // A refused angle gets a second answer; an accepted one hands Ctrl-Q
    // straight to the loop, so a wrong decision either way leaves keys over
    // or runs out of them.
    std::string keys = "E" + createKeys("info_player_start") + repeat(kEnter, 3) + c.typed + kEnter;
    if (c.refused) keys += "45" + kEnter;
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    ASSERT_EQ(editorState.entityCount, 1);
    EXPECT_EQ(entities[0].angle, c.refused ? 45 : c.stored);
}

// The accepted range is -2 to 359, tried at both ends and one step outside each. An empty answer
// to a create is 0.
INSTANTIATE_TEST_SUITE_P(Values, AngleCheck,
                         ::testing::Values(AngleCase{"360", true, 0}, AngleCase{"-3", true, 0},
                                           AngleCase{"-2", false, -2}, AngleCase{"-1", false, -1},
                                           AngleCase{"0", false, 0}, AngleCase{"359", false, 359},
                                           AngleCase{"", false, 0},
                                           // The field takes three digits: 3599 is 359.
                                           AngleCase{"3599", false, 359}));

// The prompt that comes back offers the refused value, not the old one: after 400 a bare Enter
// means 400 again and is refused again, and only the typed -2 is taken. The old angle of 90 would
// have passed at that Enter.
TEST_F(EntityOps, EditOffersARefusedAngleAgainAndRefusesItAgain) {
    entities[0].classIndex = static_cast<uint16_t>(classIndexOf("info_player_start"));
    entities[0].angle = 90;
    editorState.entityCount = 1;
    std::string keys = "E" + kEnter + repeat(kEnter, 3) + "400" + kEnter + kEnter + "-2" + kEnter;
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].angle, -2);

    // Escape at the angle asked again cancels the edit: the angle it had.
    keys = "E" + kEnter + "7" + kEnter + repeat(kEnter, 2) + "400" + kEnter + kEsc;
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].angle, -2);
    // The 7 typed for X had already been accepted in this edit; Escape at a later field takes it
    // back as well.
    EXPECT_EQ(entities[0].originX, 0);
}

struct BrushCase {
    std::string typed;
    bool refused;
    uint32_t stored;
};

class BrushCheck : public EntityOps, public ::testing::WithParamInterface<BrushCase> {};

// With 3 brushes the valid indices are 0 to 2, so 3 is the first one refused. As with the angles,
// a refused index gets a second answer, here 1, and a wrong decision either way upsets the count
// of keys.
TEST_P(BrushCheck, CreateAcceptsOnlyBrushesThatExist) {
    const BrushCase& c = GetParam();
    editorState.brushCount = 3;
    std::string keys = "E" + createKeys("func_wall") + c.typed + kEnter;
    if (c.refused) keys += "1" + kEnter;
    keys += kEnter;  // spawnflags
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    ASSERT_EQ(editorState.entityCount, 1);
    EXPECT_EQ(entities[0].brushIndex, c.refused ? 1u : c.stored);
}

INSTANTIATE_TEST_SUITE_P(Values, BrushCheck,
                         ::testing::Values(BrushCase{"0", false, 0}, BrushCase{"1", false, 1},
                                           BrushCase{"2", false, 2}, BrushCase{"", false, 0},
                                           BrushCase{"3", true, 0}, BrushCase{"-1", true, 0},
                                           BrushCase{"99999", true, 0}));

// Unlike create, edit does not compare the index with the brush count: 7 is stored with only 3
// brushes, and -1 becomes 4294967295 in the unsigned field. An empty answer keeps the 1 that was
// there.
TEST_F(EntityOps, EditStoresAnyBrushIndex) {
    struct Case {
        std::string typed;
        uint32_t stored;
    } cases[] = {{"7", 7}, {"-1", 4294967295u}, {"", 1}, {"2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        startEditor();
        editorState.brushCount = 3;
        entities[0].classIndex = static_cast<uint16_t>(classIndexOf("func_wall"));
        entities[0].brushIndex = 1;
        editorState.entityCount = 1;
        ASSERT_EQ(runLoop("E" + kEnter + c.typed + kEnter + kEnter + ctrl('Q')), 0);
        EXPECT_EQ(entities[0].brushIndex, c.stored);
    }
}

TEST_F(EntityOps, BrushEntityWithoutBrushesIsRefusedWithAMessage) {
    // A mark that the refused create must leave in the slot.
    entities[0].classIndex = 77;
    std::string head = "E" + createKeys("func_wall");
    // The message waits for one key and swallows it: a second Enter that
    // reached the loop would start an edit and eat the Ctrl-Q.
    RecordedRun run = runLoopRecorded(head + kEnter + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    // The moment after the chooser's Enter, when the message waits for its key.
    EXPECT_EQ(run.moments[head.size()].prompt, "No brush to attach!");
    EXPECT_EQ(editorState.entityCount, 0);
    EXPECT_EQ(entities[0].classIndex, 77);
}

TEST_F(EntityOps, CreateAtCapacityIsRefusedBeforeTheChooser) {
    editorState.entityCount = MAX_ENTITIES;
    // Marks the last slot, so that a create which went ahead and wrote over it would show.
    entities[MAX_ENTITIES - 1].originX = 1234;
    RecordedRun run = runLoopRecorded("EC" + kEnter + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    // Moments 0 and 1 are the reads of E and C, so this is the screen C led to; the Enter then
    // answers the message.
    EXPECT_EQ(run.moments[2].prompt, "Too many entities!");
    EXPECT_NE(run.moments[2].heading, "Select entity to add:");
    EXPECT_EQ(editorState.entityCount, MAX_ENTITIES);
    EXPECT_EQ(entities[MAX_ENTITIES - 1].originX, 1234);
}

TEST_F(EntityOps, CreateMakesTheNewEntityTheCurrentOne) {
    ASSERT_EQ(runLoop("E" + createKeys("info_null") + ctrl('Q')), 0);
    EXPECT_EQ(editorState.entityCount, 1);
    EXPECT_EQ(editorState.currentEntity, 0);

    // No E this time: the run goes on in the mode the last one ended in.
    ASSERT_EQ(runLoop(createKeys("info_notnull") + ctrl('Q')), 0);
    EXPECT_EQ(editorState.entityCount, 2);
    EXPECT_EQ(editorState.currentEntity, 1);

    // The new entity goes behind the last one and not after the current one: slot 1 keeps its
    // info_notnull and slot 2 gets the new class.
    ASSERT_EQ(runLoop("--" + createKeys("info_null") + ctrl('Q')), 0);
    EXPECT_EQ(editorState.entityCount, 3);
    EXPECT_EQ(editorState.currentEntity, 2);
    EXPECT_EQ(entities[1].classIndex, classIndexOf("info_notnull"));
    EXPECT_EQ(entities[2].classIndex, classIndexOf("info_null"));
}

TEST_F(EntityOps, NumbersKeepTheirLowSixteenBitsInSixteenBitFields) {
    // light: origin X, Y, Z (32-bit), spawnflags, light, style, targetname.
    std::string answers = "-1\r99999\r-99999\r-1\r70000\r65536\r65535\r";
    ASSERT_EQ(runLoop("E" + createKeys("light") + answers + ctrl('Q')), 0);
    const Entity& e = entities[0];
    // The origins are 32-bit and keep the whole number, where the fields below keep it modulo
    // 65536.
    EXPECT_EQ(e.originX, -1);
    EXPECT_EQ(e.originY, 99999);
    EXPECT_EQ(e.originZ, -99999);
    EXPECT_EQ(e.spawnflags, 65535);
    // 70000 - 65536 = 4464; by the same rule -1 gives 65535 and 65536 gives 0.
    EXPECT_EQ(e.light, 4464);
    EXPECT_EQ(e.style, 0);
    EXPECT_EQ(e.targetname, 65535);

    // trigger_counter: target, targetname, delay, count, wait (signed).
    ASSERT_EQ(runLoop(createKeys("trigger_counter") + "70000\r-2\r1\r-1\r40000\rN" + ctrl('Q')), 0);
    const Entity& t = entities[1];
    EXPECT_EQ(t.target, 4464);
    EXPECT_EQ(t.targetname, 65534);
    EXPECT_EQ(t.delay, 1);
    EXPECT_EQ(t.count, 65535);
    // The field is signed: 40000 does not fit 16 bits and reads as 40000 - 65536 = -25536.
    EXPECT_EQ(t.wait, -25536);
}

TEST_F(EntityOps, CreateOffersZeroWhateverTheSlotHeld) {
    Entity& e = entities[0];
    // Leftovers of an earlier use of the slot. If create offered them, the bare Enters would keep
    // 5 for X.
    e.originX = 5;
    e.angle = 400;
    // info_player_start: origin X, Y, Z, angle. The refused 360 is not
    // offered again: Enter then gives 0.
    ASSERT_EQ(runLoop("E" + createKeys("info_player_start") + "\r\r\r360\r\r" + ctrl('Q')), 0);
    EXPECT_EQ(e.originX, 0);
    EXPECT_EQ(e.angle, 0);
}

TEST_F(EntityOps, CreateLeavesFieldsOutsideTheClassAlone) {
    // None of these three belongs to light, so creating one must neither ask for them nor clear
    // them.
    entities[0].speed = 321;
    entities[0].message[0] = 'q';
    entities[0].useMessage = 7;
    ASSERT_EQ(runLoop("E" + createKeys("light") + "1\r2\r3\r4\r5\r6\r7\r" + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].speed, 321);
    EXPECT_EQ(entities[0].useMessage, 7);
    EXPECT_EQ(entities[0].message[0], 'q');
    // The seventh and last answer, which shows that the seven numbers went to the seven prompts in
    // order.
    EXPECT_EQ(entities[0].targetname, 7);
}

// ---------------------------------------------------------------- edit

TEST_F(EntityOps, EditWithNothingTypedKeepsEveryValue) {
    // Ways of answering without giving a number: Enter, Escape, digits dropped by Escape, and a
    // minus sign alone, which counts as nothing typed and not as 0.
    for (const std::string& answer : {kEnter, kEsc, "12" + kEsc, "-" + kEnter}) {
        SCOPED_TRACE(answer);
        startEditor();
        Entity& e = entities[0];
        e.classIndex = static_cast<uint16_t>(classIndexOf("light"));
        e.originX = -70000;
        e.originY = 5;
        e.originZ = 6;
        e.spawnflags = 65535;
        e.light = 300;
        e.style = 2;
        e.targetname = 9;
        editorState.entityCount = 1;
        // A copy of the whole record, so that the memcmp below also catches a change in fields the
        // class never asks about.
        Entity before = e;
        ASSERT_EQ(runLoop("E" + kEnter + repeat(answer, 7) + ctrl('Q')), 0);
        before.viewX = e.viewX;  // the view transform's scratch, not the entity's values
        before.viewY = e.viewY;
        EXPECT_EQ(std::memcmp(&before, &e, sizeof e), 0);
    }
}

TEST_F(EntityOps, EditTypedValuesReplaceTheFields) {
    entities[0].classIndex = static_cast<uint16_t>(classIndexOf("light"));
    entities[0].light = 300;
    editorState.entityCount = 1;
    // Four Enters keep X, Y, Z and the spawnflags, 200 goes to the fifth prompt, and two more
    // Enters pass style and targetname.
    ASSERT_EQ(runLoop("E" + kEnter + "\r\r\r\r200\r\r\r" + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].light, 200);
}

TEST_F(EntityOps, EditOfAClassIndexOutsideTheTableAsksNothing) {
    // The table ends at index 91. The edit must not look up a row for 500, and a prompt would
    // swallow the Ctrl-Q.
    entities[0].classIndex = 500;
    entities[0].originX = 3;
    editorState.entityCount = 1;
    ASSERT_EQ(runLoop("E" + kEnter + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].originX, 3);
}

TEST_F(EntityOps, MessageAnsweredNoIsKeptAndComesBackWithYes) {
    // Five Enters pass the number prompts. At the question x is ignored and y accepted in lower
    // case, then the text follows.
    std::string head = "E" + createKeys("trigger_counter") + repeat(kEnter, 5) + "x" + "y" + "Hello there";
    RecordedRun run = runLoopRecorded(head + kEnter + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    // The question ignores x; the text is typed on the top line.
    EXPECT_EQ(run.moments[head.size()].prompt, "Enter message (top):");
    EXPECT_EQ(run.moments[head.size()].top.substr(0, 11), "Hello there");
    EXPECT_EQ(entities[0].useMessage, 1);
    EXPECT_STREQ(entities[0].message, "Hello there");

    // Enter alone edits the entity just created, which is the current one. Answering no clears the
    // flag but not the text.
    ASSERT_EQ(runLoop(kEnter + repeat(kEnter, 5) + "n" + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].useMessage, 0);
    EXPECT_STREQ(entities[0].message, "Hello there");

    // The text prompt offers the old message, so an Enter with nothing typed keeps it.
    ASSERT_EQ(runLoop(kEnter + repeat(kEnter, 5) + "Y" + kEnter + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].useMessage, 1);
    EXPECT_STREQ(entities[0].message, "Hello there");
}

TEST_F(EntityOps, MessageAndMapTextsAreCutToTheirFields) {
    editorState.brushCount = 1;
    std::string message(85, 'm');
    // trigger_changelevel: brush, spawnflags, map, message.
    ASSERT_EQ(runLoop("E" + createKeys("trigger_changelevel") + "\r\rstart123\rY" + message + kEnter + ctrl('Q')),
              0);
    // The map field has 8 bytes with the terminator, so start123 loses its last character; the
    // message keeps 79 of the 85 typed.
    EXPECT_STREQ(entities[0].map, "start12");
    EXPECT_EQ(std::string(entities[0].message), std::string(79, 'm'));

    // Three Enters keep brush, spawnflags and map, and N answers the message question.
    ASSERT_EQ(runLoop(kEnter + "\r\r\rN" + ctrl('Q')), 0);
    EXPECT_STREQ(entities[0].map, "start12");
    EXPECT_EQ(entities[0].useMessage, 0);
}

struct EchoCase {
    const char* classname;
    std::vector<std::string> lines;  // the prompt line at each field's Enter
};

class FieldEcho : public EntityOps, public ::testing::WithParamInterface<EchoCase> {};

// Seven digits at every number field, ten letters at the map: each field
// must echo right behind its prompt and stop at its own width.
TEST_P(FieldEcho, EveryFieldEchoesBehindItsPromptWithinItsWidth) {
    const EchoCase& c = GetParam();
    entities[0].classIndex = static_cast<uint16_t>(classIndexOf(c.classname));
    editorState.entityCount = 1;
    std::string keys = "E" + kEnter;
    std::vector<size_t> enters;
    for (const std::string& line : c.lines) {
        // A line that starts with "Map: " is the text field and gets letters. Both inputs are
        // longer than the widest field they meet, so the cut shows.
        keys += line.rfind("Map: ", 0) == 0 ? "abcdefghij" : "1234567";
        // The position of this field's Enter, whose moment shows the echo complete and the prompt
        // not yet gone.
        enters.push_back(keys.size());
        keys += kEnter;
    }
    // Such a class asks the message question after its fields; without the N that question would
    // meet the Ctrl-Q.
    if (kEntityClasses[entities[0].classIndex].fieldMask & FieldMessage) keys += "N";
    RecordedRun run = runLoopRecorded(keys + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    for (size_t i = 0; i < enters.size(); i++) {
        ASSERT_LT(enters[i], run.moments.size());
        EXPECT_EQ(run.moments[enters[i]].prompt, c.lines[i]);
    }
}

// Numbers stop at five characters, angles at three and the map at seven. The cut angle, 123, is in
// range, so no angle is refused and asked again, which would shift the later fields.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldEcho,
    ::testing::Values(
        EchoCase{"trigger_relay",
                 {"Attaches to brush: 12345", "Origin X: 12345", "Origin Y: 12345", "Origin Z: 12345",
                  "Killtarget: 12345", "Target: 12345", "Targetname: 12345", "Delay: 12345"}},
        EchoCase{"light",
                 {"Origin X: 12345", "Origin Y: 12345", "Origin Z: 12345", "Spawnflags: 12345", "Light: 12345",
                  "Style: 12345", "Targetname: 12345"}},
        EchoCase{"func_button",
                 {"Attaches to brush: 12345", "Angle: 123", "Target: 12345", "Delay: 12345", "Health: 12345",
                  "Speed: 12345", "Sound: 12345", "Wait: 12345"}},
        EchoCase{"func_door",
                 {"Attaches to brush: 12345", "Angle: 123", "Spawnflags: 12345", "Targetname: 12345",
                  "Speed: 12345", "Sound: 12345", "Wait: 12345", "Lip: 12345"}},
        EchoCase{"trigger_monsterjump", {"Attaches to brush: 12345", "Angle: 123", "Speed: 12345", "Height: 12345"}},
        EchoCase{"func_train",
                 {"Attaches to brush: 12345", "Target: 12345", "Targetname: 12345", "Speed: 12345", "Sound: 12345",
                  "Damage: 12345"}},
        EchoCase{"trigger_counter",
                 {"Target: 12345", "Targetname: 12345", "Delay: 12345", "Count: 12345", "Wait: 12345"}},
        EchoCase{"info_intermission",
                 {"Origin X: 12345", "Origin Y: 12345", "Origin Z: 12345", "Angle: 123", "Mangle X: 12345",
                  "Mangle Y: 12345", "Mangle Z: 12345"}},
        EchoCase{"trigger_changelevel", {"Attaches to brush: 12345", "Spawnflags: 12345", "Map: abcdefg"}}),
    [](const auto& info) { return std::string(info.param.classname); });

// Slot 0 past the count is no entity: edit and move ask nothing and leave
// it as it is; the keys after them are keys of the loop again.
TEST_F(EntityOps, WithNoEntityEditAndMoveDoNothing) {
    // Slot 0 of a fresh editor holds class 0, "air_bubbles": origin, light.
    ASSERT_EQ(runLoop("E" + kEnter + "5\r6\r7\r8\r" + ctrl('Q')), 0);
    // E, Enter, the eight keys of the four answers and Ctrl-Q make 11: each was read, and none as
    // an answer to a prompt.
    EXPECT_EQ(keysUsed(), 11u);
    ASSERT_EQ(runLoop("D" + kEnter + "5\r6\r7\r" + ctrl('Q')), 0);
    EXPECT_EQ(entities[0].originX, 0);
    EXPECT_EQ(entities[0].originY, 0);
    EXPECT_EQ(entities[0].originZ, 0);
    EXPECT_EQ(entities[0].light, 0);
    EXPECT_EQ(editorState.entityCount, 0);
    EXPECT_EQ(editorState.currentEntity, 0);
}

// ---------------------------------------------------------------- move

TEST_F(EntityOps, MoveAddsTheThreeOffsetsInDeltaMode) {
    Entity& e = entities[0];
    e.classIndex = static_cast<uint16_t>(classIndexOf("light"));
    e.originX = 100;
    e.originY = 200;
    e.originZ = 300;
    editorState.entityCount = 1;
    // The Enter after D takes the delta mode, in which an answer is added to the coordinate: 100 +
    // 16 = 116, an empty answer adds 0, and 300 - 8 = 292. As moments, E, D and Enter are 0 to 2,
    // so X waits at 3, Y at 6 and Z at 7.
    std::string keys = "ED" + kEnter + "16" + kEnter + kEnter + "-8" + kEnter;
    RecordedRun run = runLoopRecorded(keys + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(e.originX, 116);
    EXPECT_EQ(e.originY, 200);
    EXPECT_EQ(e.originZ, 292);
    // Each prompt's trailing blanks wipe the echo of the value before.
    EXPECT_EQ(run.moments[3].prompt, "X? :");
    EXPECT_EQ(run.moments[6].prompt, "Y? :");
    EXPECT_EQ(run.moments[7].prompt, "Z? :");
}

TEST_F(EntityOps, MoveEchoesAtItsColumnAndEachPromptWipesTheLastValue) {
    editorState.entityCount = 1;
    // The keys run out at the Z prompt, with the frame as it then stands.
    RecordedRun run = runLoopRecorded("ED" + kEnter + "12345" + kEnter + "-2345" + kEnter + "7");
    ASSERT_EQ(run.result, 3);
    EXPECT_EQ(screenText(405, 460, 4), "Z? :");
    // Reads six columns where -2345 was echoed before; anything left of it would stand behind the
    // 7.
    EXPECT_EQ(screenText(440, 460, 6), "7");
}

TEST_F(EntityOps, MoveWrapsInsteadOfOverflowing) {
    entities[0].originX = 2147483647;
    editorState.entityCount = 1;
    ASSERT_EQ(runLoop("ED" + kEnter + "1" + kEnter + kEnter + kEnter + ctrl('Q')), 0);
    // One past the largest int wraps to the smallest. It is written as a subtraction because
    // 2147483648 alone does not fit an int.
    EXPECT_EQ(entities[0].originX, -2147483647 - 1);
}

// ---------------------------------------------------------------- delete

struct DeleteCase {
    const char* name;
    int count;
    int current;
    std::vector<int> left;  // originX of the entities that remain
    int currentAfter;
};

class Delete : public EntityOps, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Delete, MovesLaterEntitiesDownAndKeepsTheSelectionInRange) {
    const DeleteCase& c = GetParam();
    // Fills five slots whatever the count, each with a number of its own, so an entity can be told
    // apart after it moves.
    for (int i = 0; i < 5; i++) entities[i].originX = 100 + i;
    editorState.entityCount = c.count;
    editorState.currentEntity = c.current;
    ASSERT_EQ(runLoop("E!" + ctrl('Q')), 0);

    ASSERT_EQ(editorState.entityCount, static_cast<int>(c.left.size()));
    for (size_t i = 0; i < c.left.size(); i++) EXPECT_EQ(entities[i].originX, c.left[i]) << "slot " << i;
    EXPECT_EQ(editorState.currentEntity, c.currentAfter);
    // The slot that fell out of use keeps what it held.
    if (c.count > 0) {
        // Deleting 2 of 5 copies 103 and 104 into slots 2 and 3; slot 4 is only dropped from the
        // count and still holds 104.
        EXPECT_EQ(entities[c.count - 1].originX, 100 + c.count - 1);
    }
}

// The selection keeps its index, so it lands on the entity that moved down, unless that index is
// now past the end: deleting slot 4 of 5 selects 3. With nothing left it is 0 and not -1, and a
// delete with no entities changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, Delete,
                         ::testing::Values(DeleteCase{"Middle", 5, 2, {100, 101, 103, 104}, 2},
                                           DeleteCase{"Last", 5, 4, {100, 101, 102, 103}, 3},
                                           DeleteCase{"First", 5, 0, {101, 102, 103, 104}, 0},
                                           DeleteCase{"Only", 1, 0, {}, 0},
                                           DeleteCase{"None", 0, 0, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
