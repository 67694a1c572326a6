// Entities keep their meaning through the map import and export: a value
// a field cannot hold exactly goes back to the map whole, in the field's
// place, until the user gives the field a value of their own; what many
// entities lose is one counted line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/project.h"
#include "platform/keyboard.h"
#include "tests/harness.h"

namespace {

struct Report {
    std::vector<std::string> leftOut, notes;
};

void collect(const ImportNote& note, void* context) {
    Report& r = *static_cast<Report*>(context);
    (note.kind == ImportNoteKind::LeftOut ? r.leftOut : r.notes).push_back(std::to_string(note.line) + ": " + note.text);
}

Report importText(const std::string& text) {
    Report r;
    const ImportResult result = importMap(text.data(), text.size(), collect, &r);
    EXPECT_EQ(ImportStatus::Imported, result.status) << (result.error ? result.error : "");
    return r;
}

std::string exportText() {
    std::string out(mapSizeBound(), '\0');
    out.resize(formatMap(out.data(), out.size()));
    return out;
}

const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n}\n";
const std::string kBox =
    "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n( 64 0 0 ) ( 64 0 1 ) ( 64 1 0 ) a 0 0 0 1 1\n"
    "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1\n( 0 64 0 ) ( 1 64 0 ) ( 0 64 1 ) a 0 0 0 1 1\n"
    "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n( 0 0 64 ) ( 0 1 64 ) ( 1 0 64 ) a 0 0 0 1 1\n}\n";
const std::string kMessage80 = std::string(80, 'm');
const std::string kKept = "; the whole value goes to the map as it is";

// One entity's keys (line 5 on), what the export writes for them, the
// field they leave and the one report line.
struct KeyCase {
    const char* what;
    std::string entity;     // the keys between its classname and its end
    const char* classname;  // a brush class gets a box
    std::string written;    // the export's key lines of the entity after its classname, up to its brush
    std::string note;       // the one note, "" for none
};

const KeyCase kKeyCases[] = {
    {"a fraction of a delay", "\"delay\" \"0.5\"\n", "trigger_relay",
     "\"origin\" \"0 0 0\"\n\"delay\" \"0.5\"\n", "7: \"delay\" \"0.5\": the field holds 1" + kKept},
    {"a fraction of a wait", "\"wait\" \"0.2\"\n", "func_door", "\"angle\" \"0\"\n\"wait\" \"0.2\"\n",
     "7: \"wait\" \"0.2\": the field holds 0" + kKept},
    {"a whole wait", "\"wait\" \"-1\"\n", "func_door", "\"angle\" \"0\"\n\"wait\" \"-1\"\n", ""},
    {"a light below its field", "\"light\" \"-999\"\n\"origin\" \"1 2 3\"\n", "light",
     "\"origin\" \"1 2 3\"\n\"light\" \"-999\"\n", "7: \"light\" \"-999\": the field holds 0" + kKept},
    {"a fractional origin", "\"origin\" \"0.5 -8 16.25\"\n", "light", "\"origin\" \"0.5 -8 16.25\"\n",
     "7: \"origin\" \"0.5 -8 16.25\": the field holds 1 -8 16" + kKept},
    {"a long map name", "\"map\" \"e1m1_extended\"\n", "trigger_changelevel", "\"map\" \"e1m1_extended\"\n",
     "7: \"map\" \"e1m1_extended\" is longer than 7 characters: the field holds \"e1m1_ex\"" + kKept},
    {"a long message", "\"message\" \"" + kMessage80 + "\"\n", "trigger_once", "\"message\" \"" + kMessage80 + "\"\n",
     "7: \"message\" \"" + std::string(40, 'm') + "...\" is longer than 79 characters: the field holds \"" +
         std::string(40, 'm') + "...\"" + kKept},
    {"a later exact value takes the place of the whole", "\"delay\" \"0.5\"\n\"delay\" \"2\"\n", "trigger_relay",
     "\"origin\" \"0 0 0\"\n\"delay\" \"2\"\n", ""},
};

TEST(WholeValues, AValueItsFieldCannotHoldGoesBackWholeInTheFieldsPlace) {
    for (const KeyCase& c : kKeyCases) {
        startEditor();
        const int classIndex = entityClassIndex(c.classname, static_cast<int>(std::strlen(c.classname)));
        const bool brush = kEntityClasses[classIndex].fieldMask & FieldBrush;
        Report r = importText(kWorld + "{\n\"classname\" \"" + c.classname + "\"\n" + c.entity +
                              (brush && std::string(c.classname) != "trigger_relay" ? kBox : "") + "}\n");
        EXPECT_TRUE(r.leftOut.empty()) << c.what;
        EXPECT_EQ(c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}, r.notes) << c.what;
        ASSERT_EQ(1, editorState.entityCount) << c.what;
        const std::string out = exportText();
        const std::string head = "\"classname\" \"" + std::string(c.classname) + "\"\n";
        const size_t at = out.find(head);
        ASSERT_NE(std::string::npos, at) << c.what;
        const size_t end = out.find_first_of("{}", at);
        std::string written = out.substr(at + head.size(), end - at - head.size());
        while (!written.empty() && written.back() == ' ') written.pop_back();  // the brush's indent
        EXPECT_EQ(c.written, written) << c.what;
    }
}

// The world's settings keep theirs the same way.
TEST(WholeValues, TheWorldsSettingsGoBackWhole) {
    startEditor();
    Report r = importText("{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad;extra.wad\"\n\"sounds\" \"2.5\"\n"
                          "\"message\" \"The longest world message\"\n\"light\" \"70000\"\n}\n");
    EXPECT_TRUE(r.leftOut.empty());
    EXPECT_EQ((std::vector<std::string>{
                  "3: \"wad\" \"gfx/base.wad;extra.wad\": the editor's WAD is base.wad" + kKept,
                  "4: \"sounds\" \"2.5\": the setting holds 3" + kKept,
                  "5: \"message\" \"The longest world message\" is longer than 19 characters: the setting holds "
                  "\"The longest world m\"" + kKept,
                  "6: \"light\" \"70000\": the setting holds 65535" + kKept,
              }),
              r.notes);
    EXPECT_EQ("{\n\"sounds\" \"2.5\"\n\"worldtype\" \"0\"\n\"wad\" \"gfx/base.wad;extra.wad\"\n"
              "\"classname\" \"worldspawn\"\n\"message\" \"The longest world message\"\n\"light\" \"70000\"\n}\n",
              exportText());
    // A setting given a value of its own is written as it stands.
    worldSettings.sounds = 4;
    setField(worldSettings.message, sizeof worldSettings.message, "Mine");
    EXPECT_EQ("{\n\"sounds\" \"4\"\n\"worldtype\" \"0\"\n\"wad\" \"gfx/base.wad;extra.wad\"\n"
              "\"classname\" \"worldspawn\"\n\"message\" \"Mine\"\n\"light\" \"70000\"\n}\n",
              exportText());
}

// The counted line: one per key, class and way, the copies of an entity
// of several brushes each an entity; one entity's keeps its own line.
TEST(WholeValues, WhatManyEntitiesLoseIsOneCountedLine) {
    const std::string longKey = "_a_key_name_longer_than_the_editor_holds";
    std::string map = kWorld;
    map += "{\n\"classname\" \"func_door\"\n\"" + longKey + "\" \"1\"\n\"speed\" \"fast\"\n" + kBox + kBox + kBox + "}\n";
    for (int i = 0; i < 2; i++) map += "{\n\"classname\" \"light\"\n\"" + longKey + "\" \"1\"\n\"wait\" \"0.5\"\n}\n";
    map += "{\n\"classname\" \"info_null\"\n\"" + longKey + "\" \"1\"\n}\n";
    startEditor();
    Report r = importText(map);
    EXPECT_EQ((std::vector<std::string>{
                  "7: key \"" + longKey + "\" left out of 3 func_door entities, the first on this line: the key is "
                  "longer than 31 characters",
                  "8: \"speed\" of 3 func_door entities, the first on this line: not a number: left at 0",
                  "36: key \"" + longKey + "\" left out of 2 light entities, the first on this line: the key is longer "
                  "than 31 characters",
                  "46: key \"" + longKey + "\" left out: the key is longer than 31 characters",
              }),
              r.leftOut);
    // A light has no wait field: "wait" is a key of its own, kept as it is.
    EXPECT_STREQ("wait", extraKeyAt(3, 0).key);
    EXPECT_STREQ("0.5", extraKeyAt(3, 0).value);
}

// Which keys may hold a field's whole value: a fixed field's, but never
// the class name, a target name (numbers of the editor's own) or the
// world's mapversion; a key no field of the class holds is a plain key.
TEST(WholeValues, OnlyAFixedFieldsKeyHoldsAWholeValue) {
    const struct {
        const char* classname;  // null: the world
        const char* key;
        bool whole;
    } cases[] = {
        {"trigger_relay", "delay", true},   {"trigger_relay", "origin", true}, {"trigger_relay", "classname", false},
        {"trigger_relay", "target", false}, {"light", "delay", false},         {"light", "_color", false},
        {nullptr, "wad", true},             {nullptr, "light", true},          {nullptr, "mapversion", false},
        {nullptr, "_sunlight", false},
    };
    for (const auto& c : cases) {
        const int classIndex =
            c.classname ? entityClassIndex(c.classname, static_cast<int>(std::strlen(c.classname))) : -1;
        EXPECT_EQ(c.whole, isWholeValueKey(classIndex, c.key, std::strlen(c.key)))
            << (c.classname ? c.classname : "world") << " " << c.key;
    }
}

// A project file keeps the whole values, and a load gives the same map.
TEST(WholeValues, AProjectSaveAndLoadKeepsTheWholeValues) {
    startEditor();
    importText("{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad;b.wad\"\n}\n"
               "{\n\"classname\" \"trigger_relay\"\n\"delay\" \"0.25\"\n\"origin\" \"0.5 0 0\"\n\"_tb_id\" \"3\"\n}\n");
    const std::string before = exportText();
    ASSERT_NE(std::string::npos, before.find("\"delay\" \"0.25\""));
    InTempDir work;
    ASSERT_TRUE(saveProjectFile(work.path("level.brx").c_str()));
    startEditor();
    ASSERT_EQ(LoadStatus::Loaded, loadProjectFile(work.path("level.brx").c_str()).status);
    EXPECT_EQ(before, exportText());
    EXPECT_EQ(NO_BRUSH, entities[0].brushIndex);
}

const std::string kQuit(1, static_cast<char>(KEY_CTRL_Q));

// As a user: walking through the entity's prompts keeps the whole value;
// a value typed at its prompt is the one written; a value typed on the
// key page is written whole and the field follows it; an undo takes both
// back.
TEST(WholeValues, TheUsersValueWinsWhereverTheyTypeIt) {
    InTempDir work;  // the recovery file of a run that ends with changes lands there
    startEditor();
    importText(kWorld + "{\n\"classname\" \"trigger_relay\"\n\"delay\" \"0.5\"\n}\n");
    auto delayLine = [] {
        const std::string out = exportText();
        const size_t at = out.find("\"delay\"");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    // The relay's prompts: brush, origin x y z, killtarget, target,
    // targetname, delay, then the message's question.
    const std::string throughToDelay = "E\r\r\r\r\r\r\r\r";
    ASSERT_EQ(runLoop(throughToDelay + "\rN" + kQuit), 0);
    EXPECT_EQ("\"delay\" \"0.5\"", delayLine());
    EXPECT_EQ(NO_BRUSH, entities[0].brushIndex) << "Enter at the brush prompt keeps no brush";
    ASSERT_EQ(runLoop(throughToDelay + "3\rN" + kQuit), 0);
    EXPECT_EQ(3, entities[0].delay);
    EXPECT_EQ("\"delay\" \"3\"", delayLine());
    // The key page lists the whole value; typed there, it is written.
    ASSERT_EQ(runLoop("EX\r\b\b\b2.5\r\x1b" + kQuit), 0);
    EXPECT_STREQ("2.5", extraKeyAt(0, 0).value);
    EXPECT_EQ(3, entities[0].delay);
    EXPECT_EQ("\"delay\" \"2.5\"", delayLine());
    ASSERT_EQ(runLoop("EX\r\b\b\b0.75\r\x1b" + kQuit), 0);
    EXPECT_EQ(1, entities[0].delay);
    EXPECT_EQ("\"delay\" \"0.75\"", delayLine());
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(3, entities[0].delay);
    EXPECT_EQ("\"delay\" \"2.5\"", delayLine());
    // Deleting the key leaves the field's own value.
    ASSERT_EQ(runLoop("EX!\x1b" + kQuit), 0);
    EXPECT_EQ("\"delay\" \"3\"", delayLine());
    startEditor();  // no changes left for a later test's way out to keep
}

// A word that is no number, typed on the key page for a number field's
// whole value, would stay listed but never reach the map: it is refused
// and the value typed before stays, field and export with it (the message
// takes the next key).
TEST(WholeValues, TheKeyPageRefusesAWordANumberFieldCannotTake) {
    InTempDir work;
    startEditor();
    importText(kWorld + "{\n\"classname\" \"trigger_relay\"\n\"delay\" \"0.5\"\n}\n");
    ASSERT_EQ(runLoop("EX\r\b\b\bfast\r \x1b" + kQuit), 0);
    EXPECT_STREQ("0.5", extraKeyAt(0, 0).value);
    EXPECT_EQ(1, entities[0].delay);
    EXPECT_NE(std::string::npos, exportText().find("\"delay\" \"0.5\"\n"));
    startEditor();
}

}  // namespace
