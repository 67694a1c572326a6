// The entity field table: map keys found by name, numbers stored by the
// width and sign of their member, and the keys of every class's export read
// back through the table alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>

#include "core/classes.h"
#include "core/fields.h"
#include "core/world.h"
#include "files/map_export.h"
#include "tests/harness.h"

namespace {

TEST(EntityFields, MapKeysFindTheirRows) {
    struct Case {
        const char* key;
        size_t length;
        const char* member;  // null: no row has the key
        int parts;
        bool targetName;
        int bytes;
    };
    const Case cases[] = {
        {"origin", 6, "originX", 3, false, 4},
        {"mangle", 6, "mangleX", 3, false, 4},
        {"angle", 5, "angle", 1, false, 2},
        {"killtarget", 10, "killtarget", 1, true, 2},
        {"target", 6, "target", 1, true, 2},
        {"targetname", 10, "targetname", 1, true, 2},
        {"map", 3, "map", 1, false, 8},
        {"message", 7, "message", 1, false, 80},
        {"count", 5, "count", 1, false, 2},
        // Only the given length counts, and only exact names match.
        {"targetname", 6, "target", 1, true, 2},
        {"sounds\"", 6, "sounds", 1, false, 2},
        {"targe", 5, nullptr, 0, false, 0},
        {"Angle", 5, nullptr, 0, false, 0},
        {"classname", 9, nullptr, 0, false, 0},
        {"originX", 7, nullptr, 0, false, 0},
        {"brushIndex", 10, nullptr, 0, false, 0},
        {"useMessage", 10, nullptr, 0, false, 0},
        {"", 0, nullptr, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The trace prints only the characters the lookup was given: "targetname" cut to 6 shows
        // as "target".
        SCOPED_TRACE(std::string(c.key, c.length));
        const EntityField* f = fieldByMapKey(c.key, c.length);
        if (!c.member) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        // Ends the test on null, because the checks below read through f.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->member, c.member);
        EXPECT_EQ(f->keyParts, c.parts);
        EXPECT_EQ(f->isTargetName, c.targetName);
        EXPECT_EQ(f->bytes, c.bytes);
    }
}

// Each case stores into a fresh record and reads the member itself back.
TEST(EntityFields, NumbersFitByTheWidthAndSignOfTheirMember) {
    using F = EntityFieldId;
    struct Case {
        EntityFieldId field;
        long long value;
        bool fits;
        // Reads the member directly and not through the table, so a wrong offset or width in a row
        // cannot hide behind a read that makes the same mistake.
        long long (*member)(const Entity&);
    };
    // Widening to long long keeps each member's own sign: a light of 65535 reads as 65535, an
    // angle of -1 as -1. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in Case.
    auto angle = [](const Entity& e) -> long long { return e.angle; };
    auto light = [](const Entity& e) -> long long { return e.light; };
    auto originZ = [](const Entity& e) -> long long { return e.originZ; };
    auto brushIndex = [](const Entity& e) -> long long { return e.brushIndex; };
    auto count = [](const Entity& e) -> long long { return e.count; };
    // Limits stand next to the value one step past them: 32767 fits the signed 16-bit angle, 32768
    // does not. The ll suffix makes the step in 64 bits, where it cannot overflow. For the
    // unsigned members -1 is refused, not wrapped.
    const Case cases[] = {
        {F::angle, -32768, true, angle},
        {F::angle, 32767, true, angle},
        {F::angle, -32769, false, angle},
        {F::angle, 32768, false, angle},
        {F::light, 0, true, light},
        {F::light, 65535, true, light},
        {F::light, -1, false, light},
        {F::light, 65536, false, light},
        {F::originZ, INT32_MIN, true, originZ},
        {F::originZ, INT32_MAX, true, originZ},
        {F::originZ, INT32_MIN - 1ll, false, originZ},
        {F::originZ, INT32_MAX + 1ll, false, originZ},
        {F::brushIndex, UINT32_MAX, true, brushIndex},
        {F::brushIndex, UINT32_MAX + 1ll, false, brushIndex},
        {F::brushIndex, -1, false, brushIndex},
        {F::count, 7, true, count},
        {F::count, LLONG_MIN, false, count},
    };
    for (const Case& c : cases) {
        const EntityField& f = entityField(c.field);
        SCOPED_TRACE(std::string(f.member) + " " + std::to_string(c.value));
        Entity e{};
        // Gives the members a known value that no case stores: a 16-bit one starts as 0x5A5A,
        // 23130. A refused store that wrote something then shows, and so does an accepted one that
        // wrote nothing.
        std::memset(&e, 0x5A, sizeof e);
        const long long before = c.member(e);
        EXPECT_EQ(numberFits(f, c.value), c.fits);
        EXPECT_EQ(storeNumber(e, f, c.value), c.fits);
        EXPECT_EQ(c.member(e), c.fits ? c.value : before);
        if (c.fits) {
            EXPECT_EQ(fieldNumber(e, f), c.value);
        }
    }
}

// Wrapping keeps the low bits, as a 16-bit field typed at a prompt does;
// neighbouring members are untouched.
TEST(EntityFields, StoreWrappedKeepsTheLowBitsAndOnlyTheField) {
    // 70000 - 65536 is 4464, 65535 is -1 in the signed 16-bit wait, and -1 is 4294967295 in the
    // unsigned 32-bit brushIndex. The record starts as zeros, so a store that spills over its
    // field leaves a nonzero neighbour.
    Entity e{};
    storeWrapped(e, entityField(EntityFieldId::light), 70000);
    storeWrapped(e, entityField(EntityFieldId::wait), 65535);
    storeWrapped(e, entityField(EntityFieldId::brushIndex), -1);
    EXPECT_EQ(e.light, 4464);
    EXPECT_EQ(e.wait, -1);
    EXPECT_EQ(e.brushIndex, UINT32_MAX);
    EXPECT_EQ(e.spawnflags, 0);
    EXPECT_EQ(e.style, 0);
    EXPECT_EQ(e.lip, 0);
    EXPECT_EQ(e.sounds, 0);
    EXPECT_EQ(e.health, 0);
    EXPECT_EQ(e.message[79], 0);
    // A text field takes no number, not even 0.
    EXPECT_FALSE(numberFits(entityField(EntityFieldId::map), 0));
}

// Every field that can hold a value not 0, signed ones negative.
void fillEveryField(Entity& e) {
    // -70000 and 123456 need more than 16 bits, so an origin cut to a short on the way out or back
    // would differ.
    e.originX = -70000, e.originY = 123456, e.originZ = 7;
    e.angle = -2, e.spawnflags = 0xBEEF, e.light = 65535, e.style = 3;
    e.killtarget = 4, e.target = 5, e.targetname = 65535, e.delay = 7;
    setField(e.map, 8, "e1m2");
    e.speed = 9, e.sounds = 10, e.wait = -1, e.lip = -5, e.height = 11, e.dmg = -12;
    e.mangleX = INT32_MIN, e.mangleY = -14, e.mangleZ = INT32_MAX;
    e.useMessage = 1;
    setField(e.message, 80, "The door opens");
    e.health = 16, e.count = 17;
}

// Reads one key line into `back` through the table, as a map reader would.
void readKey(const std::string& key, const std::string& value, const EntityClass& c, Entity& back) {
    SCOPED_TRACE(key + " " + value);
    const EntityField* f = fieldByMapKey(key.data(), key.size());
    // An ASSERT in a helper returns from the helper alone: the failure is recorded and the test
    // goes on with the block's next line.
    ASSERT_NE(f, nullptr);
    // The export may write only keys whose field the class has.
    EXPECT_NE(c.fieldMask & f->bit, 0u);
    if (f->isText) {
        // Strictly less, to leave room for the terminator: 79 characters at most in the 80 bytes
        // of message.
        ASSERT_LT(value.size(), f->bytes);
        setField(fieldText(back, *f), f->bytes, value.c_str());
        // The flag has no key of its own; a message line in the block is what says it was set.
        if (f->id == EntityFieldId::message) back.useMessage = 1;
        return;
    }
    // A target name may be written with a t before its number: "t65535" is read as 65535. Other
    // keys keep their first character, so a stray letter there fails the number read.
    std::istringstream in(f->isTargetName && value[0] == 't' ? value.substr(1) : value);
    // The row found is the first of keyParts rows in a row: for "origin" f[0], f[1] and f[2] take
    // X, Y and Z.
    for (int part = 0; part < f->keyParts; part++) {
        long long n = 0;
        ASSERT_TRUE(in >> n);
        EXPECT_TRUE(storeNumber(back, f[part], n));
    }
    // Reading the last number runs into the end of the text. A further number or a trailing blank
    // would leave eof unset.
    EXPECT_TRUE(in.eof());
}

TEST(EntityFields, EveryClassExportReadsBackThroughTheTable) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++) {
        const EntityClass& c = kEntityClasses[i];
        SCOPED_TRACE(c.classname);
        startEditor();
        Entity& e = entities[0];
        e.classIndex = static_cast<uint16_t>(i);
        // Fields the class lacks are filled too, so a key exported by mistake reaches readKey and
        // fails the mask check there.
        fillEveryField(e);
        editorState.entityCount = 1;
        std::string text(mapSizeBound(), '\0');
        text.resize(formatMap(text.data(), text.size()));
        // The entity's block follows the world's, which has no brushes.
        std::istringstream lines(text.substr(text.find("}\n") + 2));
        Entity back{};
        back.classIndex = e.classIndex;
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "{" || line == "}") continue;
            size_t keyEnd = line.find('"', 1);
            ASSERT_TRUE(line.size() > keyEnd + 3 && line[0] == '"' && line.back() == '"') << line;
            std::string key = line.substr(1, keyEnd - 1);
            // In "angle" "-2" with its quotes, 12 characters, keyEnd is 6: the value starts at 9,
            // past quote, blank and quote, and is 12 - 6 - 4 = 2 long.
            std::string value = line.substr(keyEnd + 3, line.size() - keyEnd - 4);
            if (key == "classname") EXPECT_EQ(value, c.classname);
            else readKey(key, value, c, back);
        }
        // What the class has comes back, but the brush index, which the
        // block ties by its place; everything else stays 0.
        Entity expected{};
        for (const EntityField& f : kEntityFields) {
            // A row without a mask bit belongs to no class in particular and is compared for each
            // of them.
            if (f.bit && !(c.fieldMask & f.bit)) continue;
            if (f.id == EntityFieldId::brushIndex) continue;
            std::memcpy(fieldBytes(expected, f), fieldBytes(e, f), f.bytes);
        }
        for (const EntityField& f : kEntityFields)
            EXPECT_EQ(0, std::memcmp(fieldBytes(back, f), fieldBytes(expected, f), f.bytes)) << f.member;
    }
}

}  // namespace
