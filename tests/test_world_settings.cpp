/*
 * Drives the world settings dialog with scripted keys and checks both what it stores in the global
 * worldSettings and what it shows on the way. The keys "E0" open the dialog, which then asks for
 * wad, message, world type, sounds and light in that order, so a script must answer the prompts in
 * the same order. Plain runs are judged by their result and the stored values. Recorded runs also
 * give one screen moment per key, and the tests index these by the key's place in the script.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/world.h"
#include "platform/grx.h"
#include "tests/harness.h"
#include "tests/screen_text.h"

namespace {

class WorldSettingsDialog : public ::testing::Test {
protected:
    // worldSettings is global and outlives a test, so the start values have to be put back before
    // each one. Tests that need other values set them after this and before the dialog opens.
    void SetUp() override { startEditor(); }
};

void expectStartValues() {
    EXPECT_STREQ(worldSettings.wad, "base.wad");
    EXPECT_STREQ(worldSettings.message, "BRAXO v1.00");
    EXPECT_EQ(worldSettings.worldtype, 0);
    EXPECT_EQ(worldSettings.sounds, 4);
    EXPECT_EQ(worldSettings.light, 0);
}

TEST_F(WorldSettingsDialog, FiveEntersChangeNothingAndShowTheSummaryAndPrompts) {
    RecordedRun run = runLoopRecorded("E0" + repeat(kEnter, 5) + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    expectStartValues();

    // The eight keys are E, 0, five Enters and Ctrl-Q. A moment shows the screen as its key is
    // about to be read, so moment 2 is the first prompt and moment 6 the fifth.
    ASSERT_EQ(run.moments.size(), 8u);
    const std::vector<std::string> summary = {"Classname: worldspawn", "Wad: base.wad", "Message: BRAXO v1.00",
                                              "Worldtype: 0",          "Sounds (CD Track): 4", "Light: 0"};
    EXPECT_EQ(run.moments[2].panel, summary);
    std::vector<std::string> prompts;
    for (int i = 2; i < 7; i++) prompts.push_back(run.moments[i].prompt);
    EXPECT_EQ(prompts, (std::vector<std::string>{"Wad:", "Message:", "Worldtype:", "Sounds:", "Light:"}));

    // The legend comes with the world type and stays; the track line of the
    // summary is blanked for the track prompt.
    EXPECT_NE(run.moments[3].heading, "0:Medieval 1:Runic 2:Present");
    EXPECT_EQ(run.moments[4].heading, "0:Medieval 1:Runic 2:Present");
    EXPECT_EQ(run.moments[6].heading, "0:Medieval 1:Runic 2:Present");
    EXPECT_EQ(run.moments[4].panel[4], "Sounds (CD Track): 4");
    EXPECT_EQ(run.moments[5].panel[4], "");
    EXPECT_EQ(run.moments[6].panel[5], "Light: 0");
}

TEST_F(WorldSettingsDialog, SummaryShowsTheValuesAsTheDialogOpened) {
    worldSettings.worldtype = 2;
    worldSettings.sounds = -5;  // as a file might hold it
    worldSettings.light = 65535;
    // The message is answered with "new" and the world type with 1, yet the summary at the track
    // prompt must still read the old message and type 2: it isn't redrawn from the answers.
    RecordedRun run = runLoopRecorded("E0" + kEnter + "new" + kEnter + "1" + kEnter);
    // Result 3 means the keys ran out, here at the track prompt. Such a run records one last
    // moment while waiting, which is why back() is the track prompt. Ctrl-Q ends a run with 0
    // instead.
    ASSERT_EQ(run.result, 3);
    ASSERT_GE(run.moments.size(), 9u);
    const KeyMoment& atTrack = run.moments.back();
    EXPECT_EQ(atTrack.prompt, "Sounds:");
    EXPECT_EQ(atTrack.panel[2], "Message: BRAXO v1.00");
    EXPECT_EQ(atTrack.panel[3], "Worldtype: 2");
    EXPECT_EQ(atTrack.panel[5], "Light: 65535");
    // Read from the first prompt, because the track line is already blank at the track prompt. The
    // -5 is shown as it stands, though the prompt would refuse it as an answer.
    EXPECT_EQ(run.moments[2].panel[4], "Sounds (CD Track): -5");
}

// The two numbers the dialog takes only within a range: world type 0..2,
// CD track 2..11. The other prompts get Enter, which keeps their values.
enum class RangePrompt { Worldtype, Track };

struct RangeCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    RangePrompt prompt;
    std::string keys;  // every answer given at that prompt, refusals included
    // The value expected in the setting that prompt fills; the other setting must keep its start
    // value.
    int stored;
};

class RangeAnswers : public WorldSettingsDialog, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeAnswers, OnlyValuesInTheRangeAreAccepted) {
    const RangeCase& c = GetParam();
    bool worldtype = c.prompt == RangePrompt::Worldtype;
    // The extra Enter passes the other ranged prompt: the track prompt comes after the world
    // type's keys, the world type prompt before the track's keys.
    std::string answers = worldtype ? c.keys + kEnter : kEnter + c.keys;
    // A wrong decision either leaves keys over for the next prompt or eats
    // the Ctrl-Q: the run then does not end cleanly.
    ASSERT_EQ(runLoop("E0" + repeat(kEnter, 2) + answers + kEnter + ctrl('Q')), 0);
    EXPECT_EQ(worldSettings.worldtype, worldtype ? c.stored : 0);
    EXPECT_EQ(worldSettings.sounds, worldtype ? 4 : c.stored);
    // Catches answers that slip on to the last prompt: were track 12 taken in "12\r7\r", the 7
    // would land here as the light.
    EXPECT_EQ(worldSettings.light, 0);
}

constexpr RangePrompt kType = RangePrompt::Worldtype, kTrack = RangePrompt::Track;

// Both ends of each range are taken and their outer neighbours refused: 0 and 2 against -1 and 3,
// 2 and 11 against 1 and 12. A refusal asks again at the same prompt, so "3\r1\r" stores 1.
INSTANTIATE_TEST_SUITE_P(
    Answers, RangeAnswers,
    ::testing::Values(RangeCase{"TypeZero", kType, "0\r", 0}, RangeCase{"TypeOne", kType, "1\r", 1},
                      RangeCase{"TypeTwo", kType, "2\r", 2}, RangeCase{"TypeThreeRefused", kType, "3\r1\r", 1},
                      RangeCase{"TypeMinusOneRefused", kType, "-1\r2\r", 2},
                      // The refused value is the default: Enter refuses it again.
                      RangeCase{"TypeEnterAfterRefusal", kType, "3\r\r\r0\r", 0},
                      // One digit: the 0 of 10 is never typed.
                      RangeCase{"TypeOneDigit", kType, "10\r", 1}, RangeCase{"TrackTwo", kTrack, "2\r", 2},
                      RangeCase{"TrackEleven", kTrack, "11\r", 11},
                      RangeCase{"TrackOneRefused", kTrack, "1\r5\r", 5},
                      RangeCase{"TrackTwelveRefused", kTrack, "12\r7\r", 7},
                      RangeCase{"TrackNegativeRefused", kTrack, "-3\r\r9\r", 9},
                      // Two digits: the 5 of 105 is never typed.
                      RangeCase{"TrackTwoDigits", kTrack, "105\r", 10}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed answers are longer than their fields, which hold 11, 19, 1, 2 and 5 characters. What
// remains of the two ranged answers, 2 and 10, is within range, so no prompt is repeated and the
// key positions stay right.
TEST_F(WorldSettingsDialog, EveryFieldEchoesBehindItsPromptWithinItsWidth) {
    struct Answer {
        std::string typed;
        const char* line;  // the prompt line at its Enter
    } answers[] = {{"abcdefghijklmn", "Wad: abcdefghijk"},
                   {"0123456789abcdefghijkl", "Message: 0123456789abcdefghi"},
                   {"2345", "Worldtype: 2"},
                   {"1034", "Sounds: 10"},
                   {"1234567", "Light: 12345"}};
    std::string keys = "E0";
    std::vector<size_t> enters;
    for (const Answer& a : answers) {
        keys += a.typed;
        // The size before the Enter is added is that Enter's index: 16 for the wad, after "E0" and
        // 14 letters. Characters the field drops still count, as they are keys with moments of
        // their own.
        enters.push_back(keys.size());
        keys += kEnter;
    }
    RecordedRun run = runLoopRecorded(keys + ctrl('Q'));
    ASSERT_EQ(run.result, 0);
    for (size_t i = 0; i < enters.size(); i++) {
        ASSERT_LT(enters[i], run.moments.size());
        EXPECT_EQ(run.moments[enters[i]].prompt, answers[i].line);
    }
    EXPECT_EQ(worldSettings.light, 12345);
}

TEST_F(WorldSettingsDialog, SummaryBoxCoversThePanelAndFortyRowsAboveIt) {
    // The keys run out at the first prompt, with the dialog's frame standing.
    ASSERT_EQ(runLoopRecorded("E0").result, 3);
    // The frame is indexed row first. Rows 260 to 299 are the forty above the panel; the box's
    // outer columns 400 and 639 are sampled, with column 399 and row 259 just outside it.
    for (int y = 260; y < 300; y++) {
        EXPECT_EQ(grFrame[y][400], 25) << "y " << y;
        EXPECT_EQ(grFrame[y][639], 25) << "y " << y;
        EXPECT_EQ(grFrame[y][399], 0) << "y " << y;
    }
    EXPECT_EQ(grFrame[259][400], 0);
    EXPECT_EQ(grFrame[259][639], 0);
}

TEST_F(WorldSettingsDialog, TextsAreCutToTheirFields) {
    // Twelve characters go to the wad and 21 to the message, one and two more than fit. The three
    // Enters keep the numbers, so the checks on them show that no surplus character reached a
    // later prompt.
    std::string keys = "E0abcdefghijkl" + kEnter + "0123456789abcdefghijk" + kEnter + repeat(kEnter, 3);
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    EXPECT_STREQ(worldSettings.wad, "abcdefghijk");
    EXPECT_STREQ(worldSettings.message, "0123456789abcdefghi");
    EXPECT_EQ(worldSettings.worldtype, 0);
    EXPECT_EQ(worldSettings.sounds, 4);
}

TEST_F(WorldSettingsDialog, ElevenCharacterWadNameLeavesTheMessageAlone) {
    // The name fills the wad field exactly, with nothing cut. The message prompt gets a bare
    // Enter, so a changed message could come only from storing the wad.
    ASSERT_EQ(runLoop("E0abcdefgh.wa" + kEnter + repeat(kEnter, 4) + ctrl('Q')), 0);
    EXPECT_STREQ(worldSettings.wad, "abcdefgh.wa");
    EXPECT_STREQ(worldSettings.message, "BRAXO v1.00");
}

TEST_F(WorldSettingsDialog, LightKeepsItsLowSixteenBits) {
    struct Case {
        std::string typed;
        int stored;
        const char* shownNextTime;
    } cases[] = {{"-1", 65535, "Light: 65535"}, {"70000", 4464, "Light: 4464"}, {"300", 300, "Light: 300"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts each case afresh, since SetUp runs once for the whole loop.
        startEditor();
        ASSERT_EQ(runLoop("E0" + repeat(kEnter, 4) + c.typed + kEnter + ctrl('Q')), 0);
        EXPECT_EQ(worldSettings.light, c.stored);
        // There is no startEditor before this run, so it goes on from the state the first one
        // left, where "0" alone opens the dialog again. Moment 1 is then the wad prompt, with the
        // stored light in the summary.
        RecordedRun again = runLoopRecorded("0");
        ASSERT_EQ(again.moments.size(), 2u);
        EXPECT_EQ(again.moments[1].panel[5], c.shownNextTime);
    }
}

TEST_F(WorldSettingsDialog, EscapeKeepsEveryValue) {
    // These differ from the start values, so falling back to the defaults would show too. The
    // typed 2 and 9 are within range: if they aren't stored, it is due to Escape and not to a
    // refusal.
    worldSettings.worldtype = 1;
    worldSettings.sounds = 11;
    worldSettings.light = 7;
    // One Escape per prompt: it drops what was typed and moves on to the next prompt, so five are
    // needed before Ctrl-Q can end the run.
    std::string keys = "E0" + std::string("xy") + kEsc + "zz" + kEsc + "2" + kEsc + "9" + kEsc + "55" + kEsc;
    ASSERT_EQ(runLoop(keys + ctrl('Q')), 0);
    EXPECT_STREQ(worldSettings.wad, "base.wad");
    EXPECT_STREQ(worldSettings.message, "BRAXO v1.00");
    EXPECT_EQ(worldSettings.worldtype, 1);
    EXPECT_EQ(worldSettings.sounds, 11);
    EXPECT_EQ(worldSettings.light, 7);
}

}  // namespace
