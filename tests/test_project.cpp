// The project file: its byte layout, save and load through the keys, the
// refusal of broken files, and saves that fail without losing the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/fields.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/project.h"
#include "app/loop.h"
#include "view/frame.h"
#include "platform/durable_save.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

using namespace filetest;

namespace {

// Assembles the value from its highest byte down, since the file stores the lowest byte first. A
// signed value with its top bit set has the full range taken off: bytes FF FF at size 2 give
// 65535, less 65536, so -1. A signed size must stay below 8, or the shift by 8 * size would be as
// wide as the type. An offset past the end throws from at() and fails the test rather than reading
// stray memory.
long long readLE(const std::vector<uint8_t>& b, size_t offset, int size, bool isSigned) {
    unsigned long long v = 0;
    for (int i = size - 1; i >= 0; i--) v = v << 8 | b.at(offset + i);
    if (isSigned && (v >> (8 * size - 1))) v -= 1ull << (8 * size);
    return static_cast<long long>(v);
}

// The inverse of readLE: the lowest byte goes first, and a negative value keeps its two's
// complement bits, so -1 at size 4 writes FF four times. It overwrites in place and never grows
// the vector; at() throws if the field would not fit.
void putLE(std::vector<uint8_t>& b, size_t offset, int size, long long value) {
    for (int i = 0; i < size; i++) b.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Every stored field from the generator, text fields at full width with
// bytes behind the NUL or no NUL at all; classes only from the table.
void fillRandom(unsigned seed, int brushCount, int entityCount) {
    // The same seed and counts give the same level again, so a test can overwrite a level with
    // another seed and still know what it held. Slots at or above the counts are left as they
    // were, which the test about higher slots relies on.
    std::mt19937 rng(seed);
    auto u16 = [&] { return static_cast<uint16_t>(rng()); };
    auto bytes = [&](char* p, size_t n) {
        for (size_t i = 0; i < n; i++) p[i] = static_cast<char>(rng());
    };
    for (int i = 0; i < brushCount; i++) {
        Brush& b = brushes[i];
        for (int k = 0; k < 8; k++) {
            b.x[k] = static_cast<int16_t>(u16());
            b.y[k] = static_cast<int16_t>(u16());
            b.z[k] = static_cast<int16_t>(u16());
        }
        for (int f = 0; f < 6; f++) {
            // Only 0 or 1 is stored in the flags, while coordinates take the whole 16-bit range,
            // negatives included.
            b.faceHidden[f] = u16() & 1;
            bytes(b.texture[f], sizeof b.texture[f]);
        }
        b.hidden = u16() & 1;
    }
    for (int i = 0; i < entityCount; i++) {
        Entity& e = entities[i];
        for (const EntityField& f : kEntityFields) {
            if (f.isText) bytes(fieldText(e, f), f.bytes);
            else storeWrapped(e, f, rng());
        }
        // Comes after the field loop, so it replaces whatever random class that loop may have
        // stored. A class past the table would make parseProject refuse the file, and the round
        // trips would fail for the wrong reason.
        e.classIndex = static_cast<uint16_t>(rng() % ENTITY_CLASS_COUNT);
    }
    bytes(worldSettings.wad, sizeof worldSettings.wad);
    bytes(worldSettings.message, sizeof worldSettings.message);
    worldSettings.worldtype = static_cast<int16_t>(u16());
    worldSettings.sounds = static_cast<int16_t>(u16());
    worldSettings.light = u16();
    editorState.brushCount = brushCount;
    editorState.entityCount = entityCount;
    // The selection is kept inside the records just filled, because a load moves one that is
    // outside and the saved and loaded levels would then differ. With no records the remainder
    // would divide by zero, so 0 is used.
    editorState.currentBrush = brushCount ? static_cast<int>(rng() % brushCount) : 0;
    editorState.currentEntity = entityCount ? static_cast<int>(rng() % entityCount) : 0;
}

// The stored fields of a level (not the view scratch), field by field.
struct Stored {
    // Holds one byte string per record, all brushes first and then all entities. A failure at
    // record 3 of a level with 3 brushes is therefore its first entity.
    std::vector<std::vector<uint8_t>> records;
    int brushCount, entityCount, currentBrush, currentEntity;
    WorldSettings world;
};

// The parameter is a reference, so an array arrives as an array and sizeof covers all of it: a
// corner axis of eight 16-bit values adds 16 bytes. Taken by value it would decay to a pointer and
// only the pointer's own bytes would be added.
template <typename T>
void addField(std::vector<uint8_t>& r, const T& field) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&field);
    r.insert(r.end(), p, p + sizeof field);
}

// Makes a full copy, so the result stays valid when the level is overwritten or loaded over
// afterwards. Only slots below the counts are read, and appending the fields one at a time keeps
// any padding in the structs out of the comparison.
Stored stored() {
    Stored s;
    for (int i = 0; i < editorState.brushCount; i++) {
        const Brush& b = brushes[i];
        std::vector<uint8_t> r;
        addField(r, b.x), addField(r, b.y), addField(r, b.z);
        addField(r, b.faceHidden), addField(r, b.texture), addField(r, b.hidden);
        s.records.push_back(r);
    }
    for (int i = 0; i < editorState.entityCount; i++) {
        const Entity& e = entities[i];
        std::vector<uint8_t> r;
        // Goes through the same field table that fillRandom fills from, so each entity field given
        // random content is also compared.
        for (const EntityField& f : kEntityFields) {
            const unsigned char* p = fieldBytes(e, f);
            r.insert(r.end(), p, p + f.bytes);
        }
        s.records.push_back(r);
    }
    s.brushCount = editorState.brushCount;
    s.entityCount = editorState.entityCount;
    s.currentBrush = editorState.currentBrush;
    s.currentEntity = editorState.currentEntity;
    s.world = worldSettings;
    return s;
}

void expectSameStored(const Stored& a, const Stored& b) {
    EXPECT_EQ(a.brushCount, b.brushCount);
    EXPECT_EQ(a.entityCount, b.entityCount);
    EXPECT_EQ(a.currentBrush, b.currentBrush);
    EXPECT_EQ(a.currentEntity, b.currentEntity);
    // Guards the indexing below when the record counts differ. An ASSERT in a helper leaves only
    // the helper, so the calling test goes on after it.
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); i++) EXPECT_EQ(a.records[i], b.records[i]) << "record " << i;
    // The texts are compared at full width and not as strings, so bytes behind a NUL have to
    // survive as well.
    EXPECT_EQ(0, std::memcmp(a.world.wad, b.world.wad, sizeof a.world.wad));
    EXPECT_EQ(0, std::memcmp(a.world.message, b.world.message, sizeof a.world.message));
    EXPECT_EQ(a.world.worldtype, b.world.worldtype);
    EXPECT_EQ(a.world.sounds, b.world.sounds);
    EXPECT_EQ(a.world.light, b.world.light);
}

}  // namespace

TEST(ProjectLayout, EmptyWorldAtStartIs54Bytes) {
    startEditor();
    std::vector<uint8_t> b = filetest::projectBytesNow();
    // Without records the file is the brush count (4), the world block (12 + 20 + 3 * 2 = 38), the
    // entity count (4) and the two selections (8), which makes 54.
    ASSERT_EQ(54u, b.size());
    EXPECT_EQ(0, readLE(b, 0, 4, true));
    // Nine bytes are eight letters and the closing NUL, so the terminator is checked too; the same
    // goes for the twelve bytes of the message.
    EXPECT_EQ(0, std::memcmp(&b[4], "base.wad", 9));
    EXPECT_EQ(0, std::memcmp(&b[16], "BRAXO v1.00", 12));
    EXPECT_EQ(0, readLE(b, 36, 2, true));  // worldtype
    EXPECT_EQ(4, readLE(b, 38, 2, true));  // sounds
    EXPECT_EQ(0, readLE(b, 40, 2, false));  // light
    EXPECT_EQ(0, readLE(b, 42, 4, true));  // entityCount
    EXPECT_EQ(0, readLE(b, 46, 4, true));  // currentBrush
    EXPECT_EQ(0, readLE(b, 50, 4, true));  // currentEntity
}

TEST(ProjectLayout, OneBrushAndOneEntityAtTheirOffsets) {
    startEditor();
    Brush& b = brushes[0];
    for (int k = 0; k < 8; k++) {
        b.x[k] = static_cast<int16_t>(100 + k);
        b.y[k] = static_cast<int16_t>(-200 - k);
        b.z[k] = static_cast<int16_t>(300 + 1000 * k);
    }
    const char* textures[6] = {"t0", "t11", "t222", "t3333", "t44444", "t555555"};
    for (int f = 0; f < 6; f++) {
        b.faceHidden[f] = static_cast<uint16_t>(f % 2);
        setField(b.texture[f], 16, textures[f]);
    }
    b.hidden = 1;
    // Light is 65000 and is read back as unsigned below; taken as a signed 16-bit value it would
    // come out as -536.
    worldSettings = {{}, {}, 2, -3, 65000};
    setField(worldSettings.wad, 12, "w.wad");
    setField(worldSettings.message, 20, "hello");
    Entity& e = entities[0];
    // Clears whatever the slot held, so only the values set below can appear in the record.
    e = Entity{};
    e.classIndex = 91;
    // -70000 and 123456 do not fit in 16 bits, so an origin stored in two bytes would fail here.
    e.originX = -70000, e.originY = 123456, e.originZ = 7;
    e.angle = -2, e.spawnflags = 0xBEEF, e.light = 0x1234, e.style = 3;
    e.killtarget = 4, e.target = 5, e.targetname = 6, e.delay = 7;
    setField(e.map, 8, "e1m2");
    e.speed = 65535, e.sounds = 9, e.wait = -1, e.lip = -5, e.height = 11, e.dmg = -12;
    e.mangleX = 13, e.mangleY = -14, e.mangleZ = 15;
    e.useMessage = 1;
    setField(e.message, 80, "msg");
    e.brushIndex = 0xDEADBEEF, e.health = 16, e.count = 17;
    editorState.brushCount = 1;
    editorState.entityCount = 1;

    std::vector<uint8_t> bytes = filetest::projectBytesNow();
    // 54 bytes for the empty file, 158 for the brush and 152 for the entity.
    ASSERT_EQ(364u, bytes.size());

    struct Field {
        size_t offset;
        int size;
        bool isSigned;
        long long value;
    };
    std::vector<Field> fields = {{0, 4, true, 1}};
    // The brush follows the 4-byte count and the world follows the brush, at 4 + 158 = 162. The
    // world's 38 bytes put the entity count at 200 and the entity at 204; the entity's 152 bytes
    // put the two selections at 356 and 360.
    const size_t brush = 4, world = 162, entity = 204;
    // Memory keeps one array per axis, but the file interleaves them: x, y and z of one corner sit
    // together in 6 bytes, and the eight corners take 48.
    for (int k = 0; k < 8; k++) {
        fields.push_back({brush + 6 * k, 2, true, 100 + k});
        fields.push_back({brush + 6 * k + 2, 2, true, -200 - k});
        fields.push_back({brush + 6 * k + 4, 2, true, 300 + 1000 * k});
    }
    // Each face takes 18 bytes, a 2-byte hidden flag and then a 16-byte texture name. Six faces
    // end at 48 + 108 = 156, where the brush's own hidden flag closes the record.
    for (int f = 0; f < 6; f++) fields.push_back({brush + 48 + 18 * f, 2, true, f % 2});
    fields.insert(fields.end(), {
        {brush + 156, 2, true, 1},
        {world + 32, 2, true, 2}, {world + 34, 2, true, -3}, {world + 36, 2, false, 65000},
        {200, 4, true, 1},
        {entity + 0, 2, false, 91}, {entity + 2, 4, true, -70000}, {entity + 6, 4, true, 123456},
        {entity + 10, 4, true, 7}, {entity + 14, 2, true, -2}, {entity + 16, 2, false, 0xBEEF},
        {entity + 18, 2, false, 0x1234}, {entity + 20, 2, false, 3}, {entity + 22, 2, false, 4},
        {entity + 24, 2, false, 5}, {entity + 26, 2, false, 6}, {entity + 28, 2, false, 7},
        {entity + 38, 2, false, 65535}, {entity + 40, 2, false, 9}, {entity + 42, 2, true, -1},
        {entity + 44, 2, true, -5}, {entity + 46, 2, false, 11}, {entity + 48, 2, true, -12},
        {entity + 50, 4, true, 13}, {entity + 54, 4, true, -14}, {entity + 58, 4, true, 15},
        {entity + 62, 2, true, 1}, {entity + 144, 4, false, 0xDEADBEEF}, {entity + 148, 2, false, 16},
        {entity + 150, 2, false, 17},
        {356, 4, true, 0}, {360, 4, true, 0},
    });
    for (const Field& f : fields)
        EXPECT_EQ(f.value, readLE(bytes, f.offset, f.size, f.isSigned)) << "offset " << f.offset;

    struct Text {
        size_t offset;
        const char* text;
    };
    std::vector<Text> texts = {{world, "w.wad"}, {world + 12, "hello"}, {entity + 30, "e1m2"},
                               {entity + 64, "msg"}};
    for (int f = 0; f < 6; f++) texts.push_back({brush + 50 + 18 * f, textures[f]});
    // The extra byte takes in the NUL, so a name that runs on past its expected end fails. Bytes
    // behind the NUL are not looked at here.
    for (const Text& t : texts)
        EXPECT_EQ(0, std::memcmp(&bytes[t.offset], t.text, std::strlen(t.text) + 1)) << "offset " << t.offset;

    // Corner 1 of brush 0.
    EXPECT_EQ(101, readLE(bytes, 10, 2, true));
    EXPECT_EQ(-201, readLE(bytes, 12, 2, true));
    EXPECT_EQ(1300, readLE(bytes, 14, 2, true));
}

TEST(ProjectRoundTrip, EveryStoredFieldComesBack) {
    struct Case {
        int brushes, entities;
    };
    // The cases include each kind of record without the other, where a wrong offset for a missing
    // block would show, and both tables filled to capacity.
    for (Case c : {Case{0, 0}, Case{3, 2}, Case{1, 0}, Case{0, 4}, Case{MAX_BRUSHES, MAX_ENTITIES}}) {
        SCOPED_TRACE(std::to_string(c.brushes) + " brushes, " + std::to_string(c.entities) + " entities");
        startEditor();
        fillRandom(1, c.brushes, c.entities);
        Stored saved = stored();
        std::vector<uint8_t> bytes = filetest::projectBytesNow();
        // For 3 brushes and 2 entities this is 54 + 474 + 304 = 832.
        ASSERT_EQ(54 + 158 * c.brushes + 152 * c.entities, static_cast<int>(bytes.size()));

        // Overwrites the level with other values at the same counts. Without this, a load that
        // reported success but copied nothing would still pass.
        fillRandom(2, c.brushes, c.entities);
        LoadResult r = parseProject(bytes.data(), bytes.size());
        ASSERT_EQ(LoadStatus::Loaded, r.status) << r.reason;
        expectSameStored(saved, stored());
        // Saving the loaded level must give the same bytes again, which also covers anything in
        // the file that Stored does not hold.
        EXPECT_EQ(bytes, filetest::projectBytesNow());
    }
}

TEST(ProjectLoad, FewerBrushesThanInMemoryLeaveHigherSlotsAlone) {
    startEditor();
    fillRandom(3, 2, 1);
    std::vector<uint8_t> small = filetest::projectBytesNow();
    fillRandom(4, 5, 3);
    // Whole records are copied here, not just the stored fields, because the slots past the loaded
    // counts must not be touched at all.
    std::vector<Brush> before(brushes, brushes + 5);
    std::vector<Entity> entitiesBefore(entities, entities + 3);

    ASSERT_EQ(LoadStatus::Loaded, parseProject(small.data(), small.size()).status);
    EXPECT_EQ(2, editorState.brushCount);
    EXPECT_EQ(1, editorState.entityCount);
    for (int i = 2; i < 5; i++) EXPECT_EQ(0, std::memcmp(&before[i], &brushes[i], sizeof(Brush))) << i;
    for (int i = 1; i < 3; i++) EXPECT_EQ(0, std::memcmp(&entitiesBefore[i], &entities[i], sizeof(Entity))) << i;

    // A brush added next takes the names and hidden flags its slot still holds.
    runLoop("A1\r2\r3\r64\r64\r64\r");
    ASSERT_EQ(3, editorState.brushCount);
    const Brush& added = brushes[2];
    EXPECT_EQ(0, std::memcmp(before[2].texture, added.texture, sizeof added.texture));
    EXPECT_EQ(0, std::memcmp(before[2].faceHidden, added.faceHidden, sizeof added.faceHidden));
    EXPECT_EQ(before[2].hidden, added.hidden);
    EXPECT_EQ(1 + 64, added.x[6]);
    EXPECT_EQ(3 + 64, added.z[6]);
}

TEST(ProjectLoad, RefusesBrokenFilesLeavingTheLevelAsItWas) {
    startEditor();
    fillRandom(5, 2, 2);
    const std::vector<uint8_t> good = filetest::projectBytesNow();
    // Two brushes put the entity count at 4 + 316 + 38 = 358. Past that count and the first
    // 152-byte entity, the second entity starts at 514 with its class.
    const size_t entityCountAt = 4 + 158 * 2 + 38;
    const size_t secondClassAt = entityCountAt + 4 + 152;

    // Works on a copy of the good file with one number changed, so the other bytes stay valid and
    // the refusal comes from that number.
    auto with = [&](size_t offset, int size, long long value) {
        std::vector<uint8_t> b = good;
        putLE(b, offset, size, value);
        return b;
    };
    // Builds a zeroed file whose length fits its counts exactly. A count over capacity then cannot
    // be refused merely for a wrong length; the capacity limit itself has to catch it. The sizes
    // are computed as size_t to keep the products out of int.
    auto countsOnly = [](int brushCount, int entityCount) {
        std::vector<uint8_t> b(54 + 158 * static_cast<size_t>(brushCount) + 152 * static_cast<size_t>(entityCount));
        putLE(b, 0, 4, brushCount);
        putLE(b, 4 + 158 * static_cast<size_t>(brushCount) + 38, 4, entityCount);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a count", {good.begin(), good.begin() + 3}},
        {"truncated by one byte", {good.begin(), good.end() - 1}},
        {"one byte too long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"negative brush count", with(0, 4, -1)},
        {"brush count over capacity", countsOnly(MAX_BRUSHES + 1, 0)},
        {"brush count near 2^31", with(0, 4, 0x7FFFFFFF)},
        {"fewer brushes than the bytes hold", with(0, 4, 1)},
        {"negative entity count", with(entityCountAt, 4, -1)},
        {"entity count over capacity", countsOnly(0, MAX_ENTITIES + 1)},
        {"class 92", with(secondClassAt, 2, 92)},
        {"class 65535", with(secondClassAt, 2, 65535)},
    };

    // The level in memory differs from the file in counts and contents, so even a partly applied
    // load would show in the snapshot.
    fillRandom(6, 3, 3);
    const Snapshot before = snapshot();
    for (const Case& c : cases) {
        // The empty case passes size 0, and data() of an empty vector may be null, so the size has
        // to be checked before any byte is read.
        LoadResult r = parseProject(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(LoadStatus::BadFile, r.status) << c.name;
        EXPECT_TRUE(snapshot() == before) << c.name << " changed the level";
    }
    // The edges that must still load.
    for (const auto& b : {with(secondClassAt, 2, 91), countsOnly(MAX_BRUSHES, MAX_ENTITIES)})
        EXPECT_EQ(LoadStatus::Loaded, parseProject(b.data(), b.size()).status);
}

TEST(ProjectLoad, SelectionsOutsideTheLoadedRecordsAreBroughtIntoRange) {
    struct Case {
        int brushes, entities, currentBrush, currentEntity, wantBrush, wantEntity;
    };
    // An index outside the records goes to the last one, whether it is too high or negative: with
    // 2 brushes both 500000 and -1 become 1. With no records it becomes 0.
    const Case cases[] = {
        {2, 3, 1, 2, 1, 2}, {2, 3, 0, 0, 0, 0}, {2, 3, 2, 3, 1, 2},
        {2, 3, 500000, 7, 1, 2}, {2, 3, -1, -5, 1, 2}, {0, 0, 5, 5, 0, 0}, {0, 0, -1, -1, 0, 0},
    };
    startEditor();
    for (const Case& c : cases) {
        fillRandom(7, c.brushes, c.entities);
        std::vector<uint8_t> b = filetest::projectBytesNow();
        // The two selections are the last 8 bytes whatever the counts are, so they can be patched
        // from the end.
        size_t at = b.size() - 8;
        putLE(b, at, 4, c.currentBrush);
        putLE(b, at + 4, 4, c.currentEntity);
        ASSERT_EQ(LoadStatus::Loaded, parseProject(b.data(), b.size()).status);
        EXPECT_EQ(c.wantBrush, editorState.currentBrush) << c.currentBrush;
        EXPECT_EQ(c.wantEntity, editorState.currentEntity) << c.currentEntity;
    }
}

// Adds nothing to the base fixture but gives these tests a suite name of their own. Names typed at
// the prompt and names passed to path() refer to the same temporary directory.
class ProjectKeys : public InTempDirTest {};

TEST_F(ProjectKeys, SaveAndLoadThroughTheKeysGiveTheLevelBack) {
    startEditor();
    fillRandom(8, 4, 3);
    Stored saved = stored();
    std::vector<uint8_t> expected = filetest::projectBytesNow();
    runLoop(ctrl('S') + "rt\r");
    EXPECT_EQ(expected, readBytes(path("rt.brx")));

    // Replaces the level with one of other counts, then sets mode, view and face. The file has no
    // place for mode or face, so both must come through the load unchanged.
    fillRandom(9, 6, 1);
    editorState.mode = EditMode::Face;
    editorState.panX = 100;
    editorState.zoom = 4;
    editorState.currentFace = 3;
    runLoop(ctrl('L') + "rt\r");
    expectSameStored(saved, stored());
    EXPECT_EQ(EditMode::Face, editorState.mode);
    EXPECT_EQ(3, editorState.currentFace);
    // The view stays where some of the loaded level shows; a level loaded
    // out of sight is framed.
    const int panX = editorState.panX;
    const double zoom = editorState.zoom;
    // Puts the old view back over the loaded level to ask whether any of it would have shown. If
    // so, the load must have kept pan 100 and zoom 4; if not, the view the load chose is restored
    // and must show the level. Which branch runs depends on the random level.
    editorState.panX = 100;
    editorState.zoom = 4;
    if (levelOnScreen(viewAngles.yaw, viewAngles.pitch)) {
        EXPECT_EQ(100, panX);
        EXPECT_EQ(4, zoom);
    } else {
        editorState.panX = panX;
        editorState.zoom = zoom;
        EXPECT_TRUE(levelOnScreen(viewAngles.yaw, viewAngles.pitch)) << "framed";
    }
}

TEST_F(ProjectKeys, TypedNameGetsItsExtension) {
    struct Op {
        std::string key;
        const char* extension;
    };
    struct Name {
        const char* typed;
        const char* save;  // the file Ctrl-S writes, null for none
        const char* exported;  // the file Ctrl-Z writes
    };
    // Escape cancels: no file. A name typed with the command's own
    // extension gets no second one; any other extension is part of the name.
    const Name names[] = {
        {"lvl1\r", "lvl1.brx", "lvl1.map"},
        {"\r", "default.brx", "default.map"},
        {"\x1b", nullptr, nullptr},
        {"ab\x1b", nullptr, nullptr},
        {"abcdefghi\r", "abcdefgh.brx", "abcdefgh.map"},
        {"ab\bc\r", "ac.brx", "ac.map"},
        {"a.brx\r", "a.brx", "a.brx.map"},
        {"b.map\r", "b.map.brx", "b.map"},
        {"abcdefgh.brx\r", "abcdefgh.brx", "abcdefgh.map"},
        {"abcdefgh.map\r", "abcdefgh.brx", "abcdefgh.map"},
        {"c.BRX\r", "c.BRX", "c.BRX.map"},
    };
    for (const Op& op : {Op{ctrl('S'), ".brx"}, Op{ctrl('Z'), ".map"}}) {
        for (const Name& n : names) {
            // Each name needs an empty directory: a file left by an earlier one would appear in
            // the listing, and saving over it would ask for a Y that is not typed here.
            clearDir(dir);
            startEditor();
            runLoop(op.key + n.typed);
            const char* file = std::strcmp(op.extension, ".brx") == 0 ? n.save : n.exported;
            // A null name leaves the wanted list empty, so a cancelled prompt must leave no file
            // of any kind behind.
            std::vector<std::string> want;
            if (file) want.push_back(file);
            EXPECT_EQ(want, dirEntries(dir)) << op.extension << " typed " << n.typed;
        }
    }
}

TEST_F(ProjectKeys, LoadRefusalsAreShownAndChangeNothing) {
    startEditor();
    fillRandom(10, 2, 2);
    std::vector<uint8_t> bad = filetest::projectBytesNow();
    bad.pop_back();
    writeBytes(path("bad.brx"), bad);
    struct Case {
        const char* typed;
        const char* message;
    };
    for (Case c : {Case{"none\r", "File not found!       "}, Case{"bad\r", "Bad BRX file!         "}}) {
        startEditor();
        fillRandom(11, 3, 1);
        // Runs the loop once without keys, so that whatever it changes by itself is already in the
        // snapshot and only the refused load is measured.
        runLoop("");
        const Snapshot before = snapshot();
        EXPECT_EQ(3, runLoop(ctrl('L') + c.typed));
        EXPECT_TRUE(promptLineShows(c.message)) << c.typed;
        EXPECT_TRUE(snapshot() == before) << c.typed;
        // The key that dismisses the message is not taken as a command.
        runLoop(ctrl('L') + c.typed + "B");
        EXPECT_EQ(EditMode::Vertex, editorState.mode) << c.typed;
    }
}

// A file that happens to carry the name a save would give its temporary
// file is someone else's: the save goes on beside it and leaves it alone.
TEST_F(ProjectKeys, SaveLeavesAFileNamedLikeItsTemporaryAlone) {
    // The expected bytes come from a function because they depend on the level, which exists only
    // once the loop below has filled it.
    struct Op {
        std::string key;
        const char* extension;
        std::vector<uint8_t> (*expected)();
    };
    const Op ops[] = {
        {ctrl('S'), ".brx", [] { return filetest::projectBytesNow(); }},
        {ctrl('Z'), ".map", [] {
             // The buffer starts at the upper bound and is then cut to the length formatMap
             // returns, so unused space does not enter the comparison.
             std::vector<uint8_t> out(mapSizeBound());
             out.resize(formatMap(reinterpret_cast<char*>(out.data()), out.size()));
             return out;
         }},
    };
    const std::vector<uint8_t> foreign = {'k', 'e', 'e', 'p'};
    for (const Op& op : ops) {
        SCOPED_TRACE(op.extension);
        clearDir(dir);
        const std::string target = std::string("x") + op.extension;
        writeBytes(path(target + ".tmp0"), foreign);
        startEditor();
        fillRandom(13, 3, 2);
        // The B after the save reaches the editor as a command only if no message is waiting for a
        // key, so Brush mode shows that the save reported nothing.
        runLoop(op.key + "x\rB");
        EXPECT_EQ(EditMode::Brush, editorState.mode) << "a message was shown";
        EXPECT_EQ(op.expected(), readBytes(path(target)));
        EXPECT_EQ(foreign, readBytes(path(target + ".tmp0")));
        EXPECT_EQ((std::vector<std::string>{target, target + ".tmp0"}), dirEntries(dir));
    }
}

// Fakes for each step of a save; the rest is the real file system.
namespace failing {
// Each fake reports failure the way its step does: a null handle from create, false from the
// others. They replace one member of FileSink at a time, so the steps before the failing one
// really run.
void* create(const char*) { return nullptr; }
bool setMode(void*, unsigned) { return false; }
// Really writes the first half before failing, so there is a partial file on disk for the save to
// clean up.
bool writeHalf(void* f, const void* data, size_t size) {
    kStdioSink.write(f, data, size / 2);
    return false;
}
bool flush(void*) { return false; }
bool sync(void*) { return false; }
// Closes the real file before reporting failure. Otherwise the handle would leak, and on Windows a
// file still open may refuse to be deleted.
bool close(void* f) {
    kStdioSink.close(f);
    return false;
}
bool rename(const char*, const char*) { return false; }
}  // namespace failing

class SaveFailure : public InTempDirTest {};

TEST_F(SaveFailure, KeepsTheOldFileAndShowsTheMessage) {
    struct Op {
        std::string key;
        const char* extension;
        const char* message;
    };
    struct Fault {
        const char* name;
        const char* typed;
        void (*inject)(FileSink&);
    };
    const Fault faults[] = {
        {"missing directory", "nodir/x", [](FileSink&) {}},
        {"create", "x", [](FileSink& s) { s.create = failing::create; }},
        {"keeping the old file's mode", "x", [](FileSink& s) { s.setMode = failing::setMode; }},
        {"write after some bytes", "x", [](FileSink& s) { s.write = failing::writeHalf; }},
        {"flush", "x", [](FileSink& s) { s.flush = failing::flush; }},
        {"sync", "x", [](FileSink& s) { s.sync = failing::sync; }},
        {"close", "x", [](FileSink& s) { s.close = failing::close; }},
        {"rename", "x", [](FileSink& s) { s.rename = failing::rename; }},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd', 0, 1, 2};
    for (const Op& op : {Op{ctrl('S'), ".brx", "Unable to save BRX    "},
                         Op{ctrl('Z'), ".map", "Unable to save MAP    "}}) {
        const std::string target = std::string("x") + op.extension;
        clearDir(dir);
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(op.extension) + ", failing at " + f.name);
            writeBytes(path(target), old);
            startEditor();
            fillRandom(12, 3, 2);
            // The sink is a global, so it is reset before each fault; otherwise the faults would
            // pile up and the earliest step would hide the later ones.
            fileSink = kStdioSink;
            f.inject(fileSink);
            // A file there that is not the level's own is replaced only after Y.
            const std::string yes = std::filesystem::exists(path(f.typed + std::string(op.extension))) ? "y" : "";
            EXPECT_EQ(3, runLoop(op.key + f.typed + "\r" + yes));
            EXPECT_TRUE(promptLineShows(op.message));
            EXPECT_EQ(old, readBytes(path(target)));
            // The old file must be the only entry, so a failed save has to remove its temporary
            // file as well.
            EXPECT_EQ(std::vector<std::string>{target}, dirEntries(dir));

            // The fault is still in place, so the save fails again and its message takes the B.
            // Had B been read as a command, the mode would be Brush, as after the successful save
            // below.
            runLoop(op.key + f.typed + "\r" + yes + "B");
            EXPECT_EQ(EditMode::Vertex, editorState.mode) << "the dismissing key was taken as a command";
        }
        // The same save with nothing failing replaces the file and shows nothing.
        fileSink = kStdioSink;
        startEditor();
        fillRandom(12, 3, 2);
        runLoop(op.key + "x\ryB");
        EXPECT_EQ(EditMode::Brush, editorState.mode);
        EXPECT_NE(old, readBytes(path(target)));
        EXPECT_EQ(std::vector<std::string>{target}, dirEntries(dir));
    }
}

// The load checks key texts sixteen bytes at a time: it must refuse exactly
// what the editor's own check refuses, wherever in a chunk the bad byte
// falls and whatever the file holds past the text.
TEST(ProjectLoad, KeyTextCheckAgreesWithTheEditorsOwn) {
    // These sit on the edges of what is refused: the quote, the control bytes up to 0x1F, and
    // 0x7F. The accepted list holds their neighbours 0x20 and '~', and also 0x80 and 0xFF, which a
    // signed byte comparison would take for values below the space.
    const unsigned char bad[] = {'"', 0x00, 0x01, 0x1F, 0x7F};
    const unsigned char fine[] = {' ', '~', 0x20, 0x80, 0xFF, 'a'};
    std::vector<uint8_t> file(96, 'x');
    // Room is the number of bytes that may be read from the start of the text. With the rest of
    // the file as room, a whole chunk can be read past the end; with room equal to length, nothing
    // beyond the text may be touched. The answer has to be the same in both cases.
    auto agree = [&](size_t at, size_t length, size_t room) {
        const bool wide = projectTextHeld(file.data() + at, length, room);
        const bool own = extraKeyTextHeld(reinterpret_cast<const char*>(file.data() + at), length);
        EXPECT_EQ(wide, own) << "text at " << at << " of " << length << " with " << room << " readable";
    };
    // Lengths up to 40 cover the empty text, two full chunks and a partial third, and the three
    // starts shift the text against any alignment. The furthest byte touched is 2 + 40 = 42, well
    // inside the 96.
    for (size_t length = 0; length <= 40; length++)
        for (size_t at = 0; at < 3; at++) {
            for (unsigned char past : bad) {
                // A bad byte just past the text, inside the chunk read.
                std::fill(file.begin(), file.end(), 'x');
                file[at + length] = past;
                agree(at, length, file.size() - at);
                agree(at, length, length);
            }
            for (size_t pos = 0; pos < length; pos++) {
                for (unsigned char b : bad) {
                    std::fill(file.begin(), file.end(), 'x');
                    file[at + pos] = b;
                    agree(at, length, file.size() - at);
                    agree(at, length, length);
                    // Agreement alone would also hold if both checks were wrong in the same way,
                    // so the answer itself is pinned here, and again for the accepted bytes below.
                    EXPECT_FALSE(projectTextHeld(file.data() + at, length, file.size() - at));
                }
                for (unsigned char b : fine) {
                    std::fill(file.begin(), file.end(), 'x');
                    file[at + pos] = b;
                    agree(at, length, file.size() - at);
                    EXPECT_TRUE(projectTextHeld(file.data() + at, length, file.size() - at));
                }
            }
        }
}
