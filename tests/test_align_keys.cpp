// Face alignment and the extra keys in the model: the key pool's rules,
// the project file's section (written only when there is something to
// hold, refused whole when broken) and the undo history carrying both.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/brush_ops.h"
#include "edit/entity_ops.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/project.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

namespace {

int classNamed(const char* name) { return entityClassIndex(name, static_cast<int>(std::strlen(name))); }

KeyRefusal add(int owner, const std::string& key, const std::string& value) {
    return extraKeyAdd(owner, key.data(), key.size(), value.data(), value.size());
}

// The owner's keys as "key=value" in index order, so one comparison checks the count, the order
// and the values together.
std::vector<std::string> keysOf(int owner) {
    std::vector<std::string> out;
    for (int k = 0; k < extraKeyCount(owner); k++) {
        ExtraKey e = extraKeyAt(owner, k);
        out.push_back(std::string(e.key) + "=" + e.value);
    }
    return out;
}

// Two boxes and three entities: a door (which has wait), a light (which
// has not) and a player start.
void smallLevel() {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], 128, 0, 0, 32, 32, 32);
    editorState.brushCount = 2;
    // Classes are looked up by name, so the tests do not depend on the order of the class table.
    entities[0].classIndex = static_cast<uint16_t>(classNamed("func_door"));
    entities[1].classIndex = static_cast<uint16_t>(classNamed("light"));
    entities[2].classIndex = static_cast<uint16_t>(classNamed("info_player_start"));
    editorState.entityCount = 3;
}

// Two aligned faces and five keys. layoutOf counts on exactly two aligned faces, and the
// broken-section cases on the order and number of the keys, so a change here must be carried over
// there. A failed ASSERT leaves this helper but not the test that called it.
void alignAndKeys() {
    ownAlign(0)[2] = {8.5f, -16, 22.5f, 0.5f, -1};
    ownAlign(1)[0] = {0, 0, 90, 1, 1};
    ASSERT_EQ(add(1, "_color", "1 0.5 0"), KeyRefusal::None);
    ASSERT_EQ(add(1, "wait", "2"), KeyRefusal::None);
    // An empty value is allowed; the export test expects it back as an empty pair of quotes.
    ASSERT_EQ(add(2, "_mod", ""), KeyRefusal::None);
    ASSERT_EQ(add(EXTRA_WORLD, "_sunlight", "200"), KeyRefusal::None);
    ASSERT_EQ(add(EXTRA_WORLD, "fog", "0.05 0.3 0.3 0.3"), KeyRefusal::None);
}

TEST(ExtraKeys, KeepOrderPerOwnerAndFollowRemovedEntities) {
    smallLevel();
    alignAndKeys();
    EXPECT_EQ(keysOf(1), (std::vector<std::string>{"_color=1 0.5 0", "wait=2"}));
    EXPECT_EQ(keysOf(EXTRA_WORLD), (std::vector<std::string>{"_sunlight=200", "fog=0.05 0.3 0.3 0.3"}));
    EXPECT_EQ(extraKeySetValue(1, 0, "0 0 1", 5), KeyRefusal::None);
    EXPECT_EQ(keysOf(1), (std::vector<std::string>{"_color=0 0 1", "wait=2"}));
    extraKeyDelete(EXTRA_WORLD, 0);
    EXPECT_EQ(keysOf(EXTRA_WORLD), (std::vector<std::string>{"fog=0.05 0.3 0.3 0.3"}));
    // The light goes: the player start's keys move down with it, the slot
    // left behind holds none, so an entity created there starts clean.
    editorState.currentEntity = 1;
    // deleteEntity removes the current entity, here the light at 1. The player start moves from 2
    // to 1, so its "_mod" is now read under owner 1 and the world's keys stay where they are.
    deleteEntity();
    EXPECT_EQ(keysOf(1), (std::vector<std::string>{"_mod="}));
    EXPECT_EQ(extraKeyCount(2), 0);
    EXPECT_EQ(keysOf(EXTRA_WORLD), (std::vector<std::string>{"fog=0.05 0.3 0.3 0.3"}));
}

TEST(ExtraKeys, RefusalsChangeNothing) {
    smallLevel();
    struct Case {
        int owner;
        std::string key, value;
        KeyRefusal expected;
    };
    // The rows share one pool and run in order: the second "wait" on the light is a duplicate
    // because the row before it was accepted. Lengths are tried on both sides of the limit, 31 and
    // 32 for a key, 1023 and 1024 for a value. In "_far", "_tab" and "_del" the bad byte stands at
    // index 20, 10 and 8, past the first eight bytes, where a check of just the start would miss
    // it.
    const Case cases[] = {
        {0, "", "1", KeyRefusal::EmptyKey},
        {0, std::string(31, 'k'), "", KeyRefusal::None},
        {0, std::string(32, 'k'), "", KeyRefusal::KeyTooLong},
        {0, "_long", std::string(1023, 'v'), KeyRefusal::None},
        {0, "_longer", std::string(1024, 'v'), KeyRefusal::ValueTooLong},
        {0, "_q", "say \"hi\"", KeyRefusal::Quote},
        {0, "a\"b", "1", KeyRefusal::Quote},
        {0, "_nl", "a\nb", KeyRefusal::Quote},
        {0, "_far", "a longer value with \" in it", KeyRefusal::Quote},
        {0, "_tab", "0123456789\t", KeyRefusal::Quote},
        {0, "_del", "01234567\x7f", KeyRefusal::Quote},
        {0, "_high", "caf\xe9 au lait, 8 bytes on", KeyRefusal::None},
        {0, "wait", "3", KeyRefusal::FixedKey},       // the door's own field
        {0, "classname", "light", KeyRefusal::FixedKey},
        {1, "wait", "3", KeyRefusal::None},           // the light has no wait
        {1, "wait", "4", KeyRefusal::Duplicate},
        {EXTRA_WORLD, "wad", "x.wad", KeyRefusal::FixedKey},
        {EXTRA_WORLD, "mapversion", "220", KeyRefusal::FixedKey},
        {EXTRA_WORLD, "angle", "90", KeyRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value.substr(0, 20));
        // Taken before the call, so a refusal that had already stored part of the key would show
        // as a change in used bytes or in the count.
        const uint32_t used = extraKeys.used;
        const int count = extraKeyCount(c.owner);
        EXPECT_EQ(add(c.owner, c.key, c.value), c.expected);
        if (c.expected != KeyRefusal::None) {
            EXPECT_EQ(extraKeys.used, used);
            EXPECT_EQ(extraKeyCount(c.owner), count);
        }
    }
    // None of the cases touches owner 2, so this fills it from "k0" up to the limit, and the next
    // key must be refused for the count alone.
    for (int k = extraKeyCount(2); k < MAX_EXTRA_KEYS; k++) ASSERT_EQ(add(2, "k" + std::to_string(k), "v"), KeyRefusal::None);
    EXPECT_EQ(add(2, "one_more", "v"), KeyRefusal::TooManyKeys);
    EXPECT_EQ(extraKeyCount(2), MAX_EXTRA_KEYS);
}

TEST(ProjectSection, PlainLevelHasNoneAndAlignedLevelComesBack) {
    smallLevel();
    const std::vector<uint8_t> plain = filetest::projectBytesNow();
    // Exactly the fixed part, two brushes and three entities: no empty section is written.
    EXPECT_EQ(plain.size(), PROJECT_FIXED_BYTES + 2 * PROJECT_BRUSH_BYTES + 3 * PROJECT_ENTITY_BYTES);
    // A face set back to the default is no alignment at all.
    ownAlign(1)[3].rotate = 45;
    ownAlign(1)[3].rotate = 0;
    EXPECT_EQ(filetest::projectBytesNow(), plain);

    alignAndKeys();
    const std::vector<uint8_t> full = filetest::projectBytesNow();
    ASSERT_GT(full.size(), plain.size());
    // The section is appended. The plain file's bytes come first and unchanged, so nothing in the
    // fixed part tells that a section follows.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), full.begin()));
    EXPECT_EQ(std::memcmp(full.data() + plain.size(), PROJECT_SECTION_TAG, 4), 0);
    const Snapshot saved = levelSnapshot();

    smallLevel();
    // Leftovers on a face and an entity that the file leaves at the default or without this key,
    // so a load that merged instead of replacing would fail the comparison.
    ownAlign(0)[0] = {1, 2, 3, 4, 5};
    add(0, "_other", "x");
    ASSERT_EQ(parseProject(full.data(), full.size()).status, LoadStatus::Loaded);
    EXPECT_EQ(firstDifference(levelSnapshot(), saved), "");
    EXPECT_EQ(filetest::projectBytesNow(), full);
    // A plain file over it leaves every face at the default and no keys.
    ASSERT_EQ(parseProject(plain.data(), plain.size()).status, LoadStatus::Loaded);
    EXPECT_TRUE(extraKeysEmpty());
    EXPECT_TRUE(isDefaultAlign(faceAlign(0, 2)));
}

// The offsets of the section's parts in a file of smallLevel with
// alignAndKeys: head, the face count, the first face record, the key count
// and the first key record.
struct Layout {
    size_t head, faces, firstFace, keys, firstKey;
};
// After the section head come a 4-byte face count, the two face records, a 4-byte key count and
// the key records. The 2 is the number of faces alignAndKeys changes.
Layout layoutOf(size_t plainSize) {
    const size_t faces = plainSize + PROJECT_SECTION_HEAD_BYTES;
    const size_t keys = faces + 4 + 2 * PROJECT_ALIGN_BYTES;
    return {plainSize, faces, faces + 4, keys, keys + 4};
}

TEST(ProjectSection, BrokenSectionRefusesTheWholeFile) {
    smallLevel();
    const size_t plainSize = filetest::projectBytesNow().size();
    alignAndKeys();
    const std::vector<uint8_t> good = filetest::projectBytesNow();
    const Layout at = layoutOf(plainSize);
    // Kept as raw bits so that it fits the table's integer value and goes into the file byte by
    // byte like the others.
    const auto nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* what;
        size_t offset;
        int bytes;
        uint32_t value;
    };
    // Each row overwrites a few bytes of the good file. The 10 in the length rows is the 4-byte
    // tag, 2-byte version and 4-byte length itself. Two brushes have 12 faces, so 13 is too many;
    // entities 0 to 2 exist, so owner 3 does not. Setting the first face record to brush 1 puts
    // face 2 ahead of that brush's face 0, and giving the first key to the world puts it ahead of
    // the entity keys.
    const Case cases[] = {
        {"tag", at.head, 1, 'X'},
        {"version", at.head + 4, 2, 2},
        {"length too long", at.head + 6, 4, uint32_t(good.size() - at.head - 10 + 1)},
        {"length too short", at.head + 6, 4, uint32_t(good.size() - at.head - 10 - 1)},
        {"more faces than brushes", at.faces, 4, 13},
        {"face 6", at.firstFace + 2, 1, 6},
        {"brush beyond the count", at.firstFace, 2, 2},
        {"faces out of order", at.firstFace, 2, 1},
        {"a NaN", at.firstFace + 3, 4, nan},
        {"key count beyond the records", at.keys, 4, 6},
        {"key of no entity", at.firstKey, 2, 3},
        {"keys out of order", at.firstKey, 2, PROJECT_WORLD_OWNER},
        {"quote in a key", at.firstKey + 3, 1, '"'},
        {"key length past the end", at.firstKey + 2, 1, 255},
    };
    // The level in memory gets a key and a scale of its own, so a refused load that had already
    // cleared or written something shows up as a difference.
    smallLevel();
    add(EXTRA_WORLD, "_kept", "1");
    ownAlign(0)[1].scaleS = 2;
    const Snapshot before = levelSnapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        // Low byte first, as the file stores its numbers: 13 in four bytes becomes 13, 0, 0, 0.
        for (int i = 0; i < c.bytes; i++) bad[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        EXPECT_EQ(parseProject(bad.data(), bad.size()).status, LoadStatus::BadFile);
        EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
    }
    // Every cut inside the section must be refused. The loop starts one byte past plainSize
    // because a file of exactly plainSize bytes is a valid level without a section.
    for (size_t size = plainSize + 1; size < good.size(); size++) {
        ASSERT_EQ(parseProject(good.data(), size).status, LoadStatus::BadFile) << size;
        ASSERT_EQ(firstDifference(levelSnapshot(), before), "");
    }
    // A fixed field kept as a key: the door's own wait.
    std::vector<uint8_t> fixed = good;
    fixed[at.firstKey] = 0;
    fixed[at.firstKey + 3] = 'w';
    fixed[at.firstKey + 4] = 'a';
    fixed[at.firstKey + 5] = 'i';
    fixed[at.firstKey + 6] = 't';
    fixed[at.firstKey + 2] = 4;
    EXPECT_EQ(parseProject(fixed.data(), fixed.size()).status, LoadStatus::BadFile);
    EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
}

// Through the history: a key page's change, a removed entity, a load.
TEST(ProjectSection, UndoAndRedoCarryAlignmentAndKeys) {
    smallLevel();
    alignAndKeys();
    const std::vector<uint8_t> file = filetest::projectBytesNow();
    smallLevel();
    add(0, "_first", "a");
    editorState.currentBrush = 1;
    // The level was set up by direct writes, so the history is reset to make this state the one
    // the last undo returns to.
    historyReset();
    const Snapshot start = levelSnapshot();

    editorState.currentBrush = 1;
    historyBegin(Touches::Keys);
    // Three changes between one begin and end make a single step: a long value added, an existing
    // value replaced by a longer one, and a key for another owner.
    add(0, "_second", std::string(600, 'b'));
    extraKeySetValue(0, 0, "longer value", 12);
    add(EXTRA_WORLD, "_w", "1");
    historyEnd();
    const Snapshot edited = levelSnapshot();

    editorState.currentEntity = 0;
    editorState.currentBrush = 1;
    // Removing the door also drops its two keys, so this undo has to bring back an entity together
    // with its keys.
    historyBegin(Touches::EntityRemoval);
    deleteEntity();
    historyEnd();
    const Snapshot removed = levelSnapshot();

    historyBegin(Touches::CurrentBrush);
    ownAlign(1)[4] = {4, 4, 0, 1, 1};
    historyEnd();
    const Snapshot aligned = levelSnapshot();

    historyBegin(Touches::Load);
    ASSERT_EQ(parseProject(file.data(), file.size()).status, LoadStatus::Loaded);
    historyEnd();
    const Snapshot loaded = levelSnapshot();

    // steps[i] is the level after i recorded changes. Undo compares with steps 3 down to 0, redo
    // with 1 up to 4.
    const Snapshot* steps[] = {&start, &edited, &removed, &aligned, &loaded};
    for (int i = 4; i > 0; i--) {
        ASSERT_TRUE(historyUndo());
        EXPECT_EQ(firstDifference(levelSnapshot(), *steps[i - 1]), "") << "undo to " << i - 1;
    }
    for (int i = 1; i <= 4; i++) {
        ASSERT_TRUE(historyRedo());
        EXPECT_EQ(firstDifference(levelSnapshot(), *steps[i]), "") << "redo to " << i;
    }
    // The last redo lands on the loaded level, which must save to the very bytes it was loaded
    // from.
    EXPECT_EQ(filetest::projectBytesNow(), file);
}

// ---- the map export and import ----------------------------------------

std::string mapNow() {
    // Filled up to an upper bound first, then cut to the length formatMap returns.
    std::string out(mapSizeBound(), '\0');
    out.resize(formatMap(out.data(), out.size()));
    return out;
}

struct Notes {
    std::vector<std::string> lines;
};

// Imports the text and returns its notes as "line: text". The lambda captures nothing and reaches
// the list through the context pointer. The status is checked with EXPECT, so the notes still come
// back when the import fails.
std::vector<std::string> importNotes(const std::string& text) {
    Notes n;
    ImportResult r = importMap(text.data(), text.size(),
                               [](const ImportNote& note, void* c) {
                                   static_cast<Notes*>(c)->lines.push_back(std::to_string(note.line) + ": " + note.text);
                               },
                               &n);
    EXPECT_EQ(r.status, ImportStatus::Imported);
    return n.lines;
}

// The nth line that begins with "(", counted from 0 over the whole map. Adding 1 steps over the
// newline that was matched. The face must exist: past the last one, npos + 1 wraps to 0 and the
// search starts again at the top.
std::string faceLine(const std::string& map, int n) {
    size_t at = 0;
    for (int i = 0; i <= n; i++) at = map.find("\n(", at) + 1;
    return map.substr(at, map.find('\n', at) - at);
}

TEST(MapAlignKeys, ExportWritesAlignmentAndKeysAndImportGivesThemBack) {
    smallLevel();
    entities[0].brushIndex = 1;
    alignAndKeys();
    const std::string map = mapNow();
    // The numbers follow the order of the alignment's fields: both shifts, the rotation, both
    // scales. Whole shifts and rotations are written without decimals, while a whole scale keeps
    // one, so -1 becomes "-1.0".
    EXPECT_EQ(faceLine(map, 2), "( 64 64 0 ) ( 64 64 64 ) ( 0 64 64 ) ecop1_6 8.5 -16 22.5 0.5 -1.0");
    EXPECT_EQ(faceLine(map, 0), "( 0 0 0 ) ( 0 0 64 ) ( 64 0 64 ) ecop1_6 0 0 0 1.0 1.0");
    // The world's keys stand after its fixed ones and before the first brush; the entity checks
    // below want the extra keys last, just before the closing brace.
    EXPECT_NE(map.find("v1.00\"\n\"_sunlight\" \"200\"\n\"fog\" \"0.05 0.3 0.3 0.3\"\n{"), std::string::npos);
    EXPECT_NE(map.find("\"classname\" \"light\"\n\"origin\" \"0 0 0\"\n\"_color\" \"1 0.5 0\"\n\"wait\" \"2\"\n}"),
              std::string::npos);
    EXPECT_NE(map.find("\"classname\" \"info_player_start\"\n\"origin\" \"0 0 0\"\n\"angle\" \"0\"\n\"_mod\" \"\"\n}"),
              std::string::npos);
    EXPECT_NE(map.find("128 0 0 ) ( 128 0 32 ) ( 160 0 32 ) ecop1_6 0 0 90 1.0 1.0"), std::string::npos);

    startEditor();
    EXPECT_EQ(importNotes(map), (std::vector<std::string>{}));
    // Exporting again after an import into a fresh editor compares geometry, alignment and keys in
    // one go.
    EXPECT_EQ(mapNow(), map);
}

TEST(MapAlignKeys, ValveFacesComeOverExactlyWhenTheirAxesAreTheStandardOnesTurned) {
    smallLevel();
    // With one brush and no entities the map has just six face lines, so faceLine's number is the
    // face number.
    editorState.brushCount = 1;
    editorState.entityCount = 0;
    std::string map = mapNow();
    // The top face (normal +Z): s along +X, t along -Y, turned by 30.
    const std::string top = faceLine(map, 4);
    const std::string points = top.substr(0, top.find(" ecop1_6"));
    // The points stay and just the texture part changes. With cos 30 = 0.866025 and sin 30 = 0.5,
    // +X turned by 30 is (0.866025, 0.5) and -Y turned by 30 is (0.5, -0.866025). The fourth
    // number in each bracket is the shift, and the rotation and the two scales follow.
    map.replace(map.find(top), top.size(), points + " ecop1_6 [ 0.866025 0.5 0 4 ] [ 0.5 -0.866025 0 8 ] 30 2 0.5");
    startEditor();
    EXPECT_EQ(importNotes(map), (std::vector<std::string>{}));
    const FaceAlign a = faceAlign(0, 4);
    EXPECT_EQ(a.shiftS, 4);
    EXPECT_EQ(a.shiftT, 8);
    EXPECT_EQ(a.rotate, 30);
    EXPECT_EQ(a.scaleS, 2);
    EXPECT_EQ(a.scaleT, 0.5f);

    // Mirrored along t: a negative scale. Sheared: the nearest, and a note.
    std::string other = mapNow();
    // Face 0 lies in the plane y = 0, where t normally runs along -Z. Giving it +Z is a pure
    // mirror, which a scaleT of -1 expresses exactly. The bottom face gets axes that are not at
    // right angles, and no rotation of the standard pair can match those.
    const std::string side = faceLine(other, 0), bottom = faceLine(other, 5);
    other.replace(other.find(side), side.size(), side.substr(0, side.find(" ecop1_6")) + " ecop1_6 [ 1 0 0 0 ] [ 0 0 1 0 ] 0 1 1");
    other.replace(other.find(bottom), bottom.size(),
                  bottom.substr(0, bottom.find(" ecop1_6")) + " ecop1_6 [ 1 0 0 0 ] [ 0.7 -0.7 0 0 ] 0 1 1");
    startEditor();
    const std::vector<std::string> notes = importNotes(other);
    // One note for two changed faces: the mirrored one is carried over exactly and needs none.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("1 Valve 220 face whose texture axes are not the standard ones turned"), std::string::npos);
    EXPECT_EQ(faceAlign(0, 0).scaleT, -1);
    EXPECT_EQ(faceAlign(0, 0).rotate, 0);
}

TEST(MapAlignKeys, CheckReportsAScaleOfZero) {
    smallLevel();
    ownAlign(1)[3].scaleT = 0;
    std::vector<std::string> lines;
    checkLevel(
        [](const LevelProblem& p, void* c) {
            char text[200];
            describeProblem(p, text, sizeof text);
            static_cast<std::vector<std::string>*>(c)->push_back(text);
        },
        &lines);
    // The whole list is compared, so smallLevel itself must not give the check anything else to
    // report.
    EXPECT_EQ(lines, (std::vector<std::string>{"brush 1 face 3: texture scale of 0"}));
}

// The alignment rows beside the brushes move with a deleted brush's later
// ones, and undo puts them back.
TEST(ProjectSection, DeletedBrushTakesItsAlignmentAndTheLaterOnesMoveDown) {
    smallLevel();
    setBox(brushes[2], 300, 0, 0, 16, 16, 16);
    editorState.brushCount = 3;
    // Every number is different, so the scales 5 and 10 read back below tell which brush's row
    // ended up where.
    ownAlign(1)[5] = {1, 2, 3, 4, 5};
    ownAlign(2)[0] = {6, 7, 8, 9, 10};
    historyReset();
    const Snapshot before = levelSnapshot();
    // deleteBrush removes the current brush. With brush 0 gone, brush 1's face 5 is found at brush
    // 0 and brush 2's face 0 at brush 1.
    editorState.currentBrush = 0;
    historyBegin(Touches::BrushRemoval);
    deleteBrush();
    historyEnd();
    EXPECT_EQ(faceAlign(0, 5).scaleT, 5);
    EXPECT_EQ(faceAlign(1, 0).scaleT, 10);
    // The old brush 2 had a default face 5, so brush 1 must have one now; a row moved just in part
    // would still hold the old 1, 2, 3, 4, 5.
    EXPECT_TRUE(isDefaultAlign(faceAlign(1, 5)));
    const Snapshot after = levelSnapshot();
    ASSERT_TRUE(historyUndo());
    EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
    ASSERT_TRUE(historyRedo());
    EXPECT_EQ(firstDifference(levelSnapshot(), after), "");
}

}  // namespace
