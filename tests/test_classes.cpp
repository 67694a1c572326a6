// The class table against lists written out independently of it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/classes.h"

namespace {

const std::set<int> kBrushRows = {11, 12, 13, 14, 15, 16, 17, 18, 74, 75, 76,
                                  78, 79, 80, 81, 82, 83, 85};
// Every class has an origin but these: the brush rows other than
// trigger_relay (83), and info_null, info_notnull, trigger_counter.
const std::set<int> kRowsWithoutOrigin = {11, 12, 13, 14, 15, 16, 17, 18, 74, 75,
                                          76, 78, 79, 80, 81, 82, 85, 19, 20, 77};

TEST(EntityClasses, BrushRowsAreExactlyTheListedOnes) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        EXPECT_EQ((kEntityClasses[i].fieldMask & FieldBrush) != 0, kBrushRows.count(i) == 1)
            << "row " << i << " " << kEntityClasses[i].classname;
}

TEST(EntityClasses, RowsWithoutOriginAreExactlyTheListedOnes) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        EXPECT_EQ((kEntityClasses[i].fieldMask & FieldOrigin) == 0,
                  kRowsWithoutOrigin.count(i) == 1)
            << "row " << i << " " << kEntityClasses[i].classname;
}

// Masks worked out by hand from the bit values, for rows of every kind.
TEST(EntityClasses, SampleRowsHaveTheirNamesAndMasks) {
    struct Row {
        int index;
        const char* name;
        uint32_t mask;
    };
    const Row rows[] = {
        {0, "air_bubbles", 0x12},
        {11, "func_door", 0x43D0D},
        {14, "func_button", 0xC1E85},
        {19, "info_null", 0},
        {20, "info_notnull", 0},
        {21, "info_intermission", 0x10006},
        {37, "item_armorInv", 0x8A},
        {43, "light", 0x13A},
        {67, "misc_fireball", 0x412},
        {75, "trigger_changelevel", 0x60009},
        {77, "trigger_counter", 0x141380},
        {83, "trigger_relay", 0x403C3},
        {84, "trigger_push", 0x40406},
        {85, "trigger_hurt", 0x48001},
        {91, "weapon_lightning", 0xA},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(kEntityClasses[r.index].classname, r.name) << "row " << r.index;
        EXPECT_EQ(kEntityClasses[r.index].fieldMask, r.mask) << "row " << r.index;
    }
}

TEST(EntityClasses, NamesAreUniqueAndMasksUseOnlyTheLow21Bits) {
    std::set<std::string> names;
    size_t longest = 0;
    for (const EntityClass& c : kEntityClasses) {
        EXPECT_TRUE(names.insert(c.classname).second) << c.classname;
        EXPECT_EQ(c.fieldMask & ~0x1FFFFFu, 0u) << c.classname;
        longest = std::max(longest, std::strlen(c.classname));
    }
    // The chooser clears its line with 29 blanks.
    EXPECT_EQ(longest, std::strlen("item_artifact_invulnerability"));
}

// The panel has room for two columns of six lines; no class may need more
// than the eight that func_door shows.
TEST(EntityClasses, NoClassNeedsMorePanelLinesThanFuncDoor) {
    auto panelLines = [](FieldMask m) {
        int n = 0;
        if (m & FieldOrigin) n += 3;
        if (m & FieldMangle) n += 3;
        for (FieldMask bit : {FieldBrush, FieldAngle, FieldSpawnflags, FieldLight, FieldStyle,
                              FieldKilltarget, FieldTarget, FieldTargetname, FieldSpeed,
                              FieldSounds, FieldWait, FieldLip, FieldHeight, FieldDmg, FieldMap})
            if (m & bit) n++;
        return n;
    };
    int most = 0;
    for (const EntityClass& c : kEntityClasses) most = std::max(most, panelLines(c.fieldMask));
    EXPECT_EQ(most, 8);
    EXPECT_EQ(panelLines(kEntityClasses[11].fieldMask), 8);
}

TEST(EntityClasses, LookupStopsAtTheLastRow) {
    ASSERT_NE(entityClassAt(91), nullptr);
    EXPECT_STREQ(entityClassAt(91)->classname, "weapon_lightning");
    EXPECT_EQ(entityClassAt(92), nullptr);
    EXPECT_EQ(entityClassAt(65535), nullptr);
}

// A name is looked up by its bytes and its length alone: a NUL inside the
// length, or a length the name does not have, matches no class.
TEST(EntityClasses, ANameMatchesOnlyAClassOfItsExactBytes) {
    const char withNuls[] = "light\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
    struct Case {
        const char* name;
        int length;
        int found;
    };
    const Case cases[] = {
        {"light", 5, 43},
        {"lightning", 5, 43},
        {"ligh", 4, -1},
        {"light_fluoro", 12, 48},
        {withNuls, 6, -1},
        {withNuls, 20, -1},
        {"light", 0, -1},
        {"light", -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(entityClassIndex(c.name, c.length), c.found) << c.name << " " << c.length;
}

}  // namespace
