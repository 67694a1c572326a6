#include "files/map_import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/fields.h"
#include "core/texture_axes.h"
#include "core/world.h"
#include "files/brush_planes.h"
#include "files/map_reader.h"
#include "files/project.h"
#include "files/whole_values.h"
#include "platform/whole_file.h"

namespace {

// ---- the report ----

// The text is read once: the world records are written as it goes and
// put back at a syntax error, and the notes are held until the end, so a
// text with a syntax error says nothing else. When the notes would not fit
// in the room held for them, the text is read a second time, saying each
// note as it comes.
struct Reporter {
    ImportReport report;
    void* context;
    int leftOut;
    int notes;
    bool holding;
    bool overflowed;
};

Reporter reporter;

// Texts copied in one after another, each ended by its zero, so a note
// can be said later whatever buffer it was made in.
template <size_t N>
struct TextRoom {
    char text[N];
    size_t used;
};

// Copies `s` in and sets `at` to where it went; false when the room is gone.
template <size_t N>
bool keepText(TextRoom<N>& room, const char* s, size_t& at) {
    const size_t length = std::strlen(s) + 1;
    if (N - room.used < length) return false;
    std::memcpy(room.text + room.used, s, length);
    at = room.used;
    room.used += length;
    return true;
}

struct HeldNote {
    ImportNoteKind kind;
    int line;
    size_t text;  // where in heldText
};
constexpr int HELD_NOTES_MAX = 4096;
HeldNote heldNotes[HELD_NOTES_MAX];
int heldCount;
TextRoom<size_t{256} << 10> heldText;

void hold(ImportNoteKind kind, int line, const char* text) {
    size_t at = 0;
    if (heldCount == HELD_NOTES_MAX || !keepText(heldText, text, at)) {
        reporter.overflowed = true;
        return;
    }
    heldNotes[heldCount++] = {kind, line, at};
}

void sayHeldNotes() {
    for (int i = 0; i < heldCount; i++)
        if (reporter.report)
            reporter.report({heldNotes[i].kind, heldNotes[i].line, heldText.text + heldNotes[i].text},
                            reporter.context);
}

void say(ImportNoteKind kind, int line, const char* format, ...) {
    (kind == ImportNoteKind::LeftOut ? reporter.leftOut : reporter.notes)++;
    if (!reporter.report || reporter.overflowed) return;
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (reporter.holding) hold(kind, line, text);
    else reporter.report({kind, line, text}, reporter.context);
}

// ---- what a syntax error puts back ----

// The records as they were before the import: the settings whole, the
// slots copied just before the import first writes them.
struct Kept {
    Brush brushes[MAX_BRUSHES];
    FaceAlign aligns[MAX_BRUSHES][kFaceCount];
    Entity entities[MAX_ENTITIES];
    int brushCount;
    int entityCount;
    WorldSettings world;
    EditorState state;
};
Kept kept;
uint16_t keptKeyCount[EXTRA_OWNERS];
uint32_t keptKeyUsed;
char keptKeyText[EXTRA_POOL_BYTES];

void keepWorld() {
    kept.brushCount = 0;
    kept.entityCount = 0;
    kept.world = worldSettings;
    kept.state = editorState;
    std::memcpy(keptKeyCount, extraKeys.count, sizeof keptKeyCount);
    keptKeyUsed = extraKeys.used;
    std::memcpy(keptKeyText, extraKeys.text, extraKeys.used);
}

// Slots are written in order from 0, each at most once per reading.
void keepBrush(int i) {
    if (i != kept.brushCount || i >= MAX_BRUSHES) return;
    std::memcpy(kept.aligns[i], brushAlign[i], sizeof kept.aligns[i]);
    kept.brushes[kept.brushCount++] = brushes[i];
}

void keepEntity(int i) {
    if (i == kept.entityCount && i < MAX_ENTITIES) kept.entities[kept.entityCount++] = entities[i];
}

void putWorldBack() {
    std::memcpy(brushes, kept.brushes, sizeof(Brush) * static_cast<size_t>(kept.brushCount));
    std::memcpy(brushAlign, kept.aligns, sizeof kept.aligns[0] * static_cast<size_t>(kept.brushCount));
    std::memcpy(entities, kept.entities, sizeof(Entity) * static_cast<size_t>(kept.entityCount));
    worldSettings = kept.world;
    editorState = kept.state;
    std::memcpy(extraKeys.count, keptKeyCount, sizeof keptKeyCount);
    extraKeys.used = keptKeyUsed;
    std::memcpy(extraKeys.text, keptKeyText, keptKeyUsed);
    extraKeysReindex();
}

// Text from the file as it goes into a message: cut short, and bytes that
// would break the line shown as ?.
struct Shown {
    char text[48];
};

Shown shown(const char* text, int length) {
    Shown s{};
    int n = 0;
    for (int i = 0; i < length && n < 40; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        s.text[n++] = c < ' ' || c == 127 ? '?' : static_cast<char>(c);
    }
    if (length > 40) std::memcpy(s.text + n, "...", 4);
    return s;
}

uint32_t hashText(const char* text, int length, uint32_t seed) {
    uint32_t h = 2166136261u ^ seed;
    for (int i = 0; i < length; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

bool sameText(const char* a, int aLength, const char* b, int bLength) {
    return aLength == bLength && std::memcmp(a, b, static_cast<size_t>(aLength)) == 0;
}

// ---- brushes ----

struct BrushInProgress {
    MapPlane plane[MAX_BRUSH_PLANES];
    int count;
    int line;
    int number;  // within its entity
};

// Brushes beyond the world model's capacity: counted, reported once at the end.
struct Overflow {
    int count;
    int firstLine;
};

Overflow brushOverflow, entityOverflow;

// Where each brush carried over came from, for the notes on its entity.
int brushLine[MAX_BRUSHES];
int brushNumber[MAX_BRUSHES];

void overflowed(Overflow& o, int line) {
    if (o.count++ == 0) o.firstLine = line;
}

// ---- entities ----

// An entity's keys beyond its class's fields, kept until it is added.
struct HeldKey {
    const char* key;
    int keyLength;
    const char* value;
    int valueLength;
    int line;
};
// Past the limit the rest are refused as the pool would refuse them.
constexpr int HELD_KEYS_MAX = 4 * MAX_EXTRA_KEYS;
HeldKey heldKeys[HELD_KEYS_MAX];
int heldKeyCount;

enum class Role {
    World,      // worldspawn: its keys are the world settings
    Group,      // func_group, func_detail and their kind: brushes to the world
    BrushClass, // a class of the table that takes a brush
    PointClass, // a class of the table without a brush
    Unknown,    // a class outside the table
    Unnamed,    // no classname at all
};

struct EntityInProgress {
    int number;  // in the file, from 0
    int line;
    Role role;
    int classIndex;
    const char* classname;
    int classnameLength;
    Entity record;
    int brushes;         // brushes met in it
    int brushesLeftOut;  // of a class that takes none
    int firstBrush;      // the first of its brushes carried over, or -1
    int lastBrush;       // brushes firstBrush..lastBrush are its own
};

BrushInProgress brush;
EntityInProgress entity;
int entityNumber;

Shown classnameOf(const EntityInProgress& e) { return shown(e.classname, e.classnameLength); }

// The class the entity comes over as.
const char* classOf(const EntityInProgress& e) {
    return e.classIndex >= 0 ? kEntityClasses[e.classIndex].classname : "";
}

bool startsWith(const char* text, int length, const char* prefix) {
    int n = static_cast<int>(std::strlen(prefix));
    return length >= n && std::memcmp(text, prefix, static_cast<size_t>(n)) == 0;
}

// The classname decides how every key and brush of the entity is taken;
// editors write it first, but a compiler takes it anywhere in the entity,
// so it is looked for ahead on a copy of the reader.
void findClassname(const MapReader& at, EntityInProgress& e) {
    MapReader ahead = at;
    for (MapItem it = nextMapItem(ahead); it.kind != MapItemKind::EntityEnd && it.kind != MapItemKind::Error &&
                                          it.kind != MapItemKind::End;
         it = nextMapItem(ahead)) {
        if (it.kind == MapItemKind::Key && sameText(it.key, it.keyLength, "classname", 9)) {
            e.classname = it.value;
            e.classnameLength = it.valueLength;
        }
    }
}

Role roleOf(EntityInProgress& e) {
    if (!e.classname) return Role::Unnamed;
    if (sameText(e.classname, e.classnameLength, "worldspawn", 10)) return Role::World;
    // Detail that the compiler keeps non-solid: in the world it would block.
    if (sameText(e.classname, e.classnameLength, "func_detail_illusionary", 23)) {
        e.classIndex = entityClassIndex("func_illusionary", 16);
        return e.classIndex < 0 ? Role::Unknown : Role::BrushClass;
    }
    if (startsWith(e.classname, e.classnameLength, "func_group") ||
        startsWith(e.classname, e.classnameLength, "func_detail"))
        return Role::Group;
    e.classIndex = entityClassIndex(e.classname, e.classnameLength);
    if (e.classIndex < 0) return Role::Unknown;
    return kEntityClasses[e.classIndex].fieldMask & FieldBrush ? Role::BrushClass : Role::PointClass;
}

void settleOwn(int copies);

void startEntity(const MapReader& r, int line) {
    entity = EntityInProgress{};
    heldKeyCount = 0;
    settleOwn(0);
    entity.number = entityNumber++;
    entity.line = line;
    entity.classIndex = -1;
    entity.firstBrush = -1;
    findClassname(r, entity);
    entity.role = roleOf(entity);
    if (entity.classIndex >= 0) entity.record.classIndex = static_cast<uint16_t>(entity.classIndex);
    if (entity.role == Role::Group)
        say(ImportNoteKind::Note, line, "entity %d (%s): its brushes go to the world", entity.number,
            classnameOf(entity).text);
    if (entity.role == Role::BrushClass && startsWith(entity.classname, entity.classnameLength, "func_detail"))
        say(ImportNoteKind::Note, line,
            "entity %d (%s) becomes func_illusionary, one for each brush, so it stays non-solid", entity.number,
            classnameOf(entity).text);
}

bool takesBrushes(Role role) { return role == Role::World || role == Role::Group || role == Role::BrushClass; }

// ---- what many entities lose ----

// A key that entities lose, or keep differently, in the same way is one
// line for each key, class and way, counting the entities (each copy of an
// entity of several brushes is one): one entity's is its own line, about
// its own place.
struct Tally {
    ImportNoteKind kind;
    const char* key;  // in the map text
    int keyLength;
    int classIndex;
    const char* how;  // a constant text: with the key and the class, which tally
    bool lost;        // the key itself left out, not only its value
    int entities;
    int line;       // the first entity's
    size_t single;  // the first entity's own line, in tallyText
};
constexpr int TALLIES_MAX = 2048;
Tally tallies[TALLIES_MAX];
int tallyCount;
TextRoom<size_t{512} << 10> tallyText;

// The entity's own, until it is added: then each counts its copies.
struct Pending {
    int tally;
    int line;
    size_t text;  // in pendingText
};
constexpr int PENDING_MAX = 4 * MAX_EXTRA_KEYS + 64;
Pending pending[PENDING_MAX];
int pendingCount;
TextRoom<size_t{320} * PENDING_MAX> pendingText;

void clearTallies() {
    tallyCount = 0;
    tallyText.used = 0;
    pendingCount = 0;
    pendingText.used = 0;
}

int findTally(ImportNoteKind kind, const char* key, int keyLength, const char* how, bool lost) {
    const int classIndex = entity.classIndex;
    for (int i = tallyCount - 1; i >= 0; i--) {
        const Tally& t = tallies[i];
        if (t.how == how && t.classIndex == classIndex && t.kind == kind &&
            sameText(t.key, t.keyLength, key, keyLength))
            return i;
    }
    if (tallyCount == TALLIES_MAX) return -1;
    tallies[tallyCount] = {kind, key, keyLength, classIndex, how, lost, 0, 0, 0};
    return tallyCount++;
}

// `n` more entities of the tally, `text` the first one's own line.
void countIn(int i, int n, int line, const char* text) {
    Tally& t = tallies[i];
    if (n <= 0) return;
    if (t.entities == 0) {
        if (!keepText(tallyText, text, t.single)) {
            say(t.kind, line, "%s", text);  // said at once when the room is gone
            return;
        }
        t.line = line;
    }
    t.entities += n;
}

// Said of the entity being read: counted with its copies when it is added,
// once however often the entity gives it.
void tallyOwn(ImportNoteKind kind, const char* key, int keyLength, const char* how, bool lost, int line,
              const char* text) {
    const int i = findTally(kind, key, keyLength, how, lost);
    for (int p = 0; i >= 0 && p < pendingCount; p++)
        if (pending[p].tally == i) return;
    size_t at = 0;
    if (i < 0 || pendingCount == PENDING_MAX || !keepText(pendingText, text, at)) {
        say(kind, line, "%s", text);
        return;
    }
    pending[pendingCount++] = {i, line, at};
}

// The entity is added as `copies` entities (0 when it was left out).
void settleOwn(int copies) {
    for (int p = 0; p < pendingCount; p++)
        countIn(pending[p].tally, copies, pending[p].line, pendingText.text + pending[p].text);
    pendingCount = 0;
    pendingText.used = 0;
}

// Said of one copy as it is added.
void tallyCopy(ImportNoteKind kind, const char* key, int keyLength, const char* how, int line, const char* text) {
    const int i = findTally(kind, key, keyLength, how, true);
    if (i < 0) say(kind, line, "%s", text);
    else countIn(i, 1, line, text);
}

void sayTallies() {
    static int order[TALLIES_MAX];
    for (int i = 0; i < tallyCount; i++) order[i] = i;
    std::stable_sort(order, order + tallyCount, [](int a, int b) { return tallies[a].line < tallies[b].line; });
    for (int n = 0; n < tallyCount; n++) {
        const Tally& t = tallies[order[n]];
        if (t.entities == 0) continue;
        if (t.entities == 1) {
            say(t.kind, t.line, "%s", tallyText.text + t.single);
            continue;
        }
        const char* classname = t.classIndex >= 0 ? kEntityClasses[t.classIndex].classname : "?";
        if (t.lost)
            say(t.kind, t.line, "key \"%s\" left out of %d %s entities, the first on this line: %s",
                shown(t.key, t.keyLength).text, t.entities, classname, t.how);
        else
            say(t.kind, t.line, "\"%s\" of %d %s entities, the first on this line: %s", shown(t.key, t.keyLength).text,
                t.entities, classname, t.how);
    }
}

// The one line of a tally's entity, as say makes it.
struct OwnLine {
    char text[320];
};

OwnLine ownLine(const char* format, ...) {
    OwnLine l;
    va_list args;
    va_start(args, format);
    std::vsnprintf(l.text, sizeof l.text, format, args);
    va_end(args);
    return l;
}

// ---- keys beyond the fixed fields ----

const char* refusalText(KeyRefusal r) {
    return r == KeyRefusal::KeyTooLong     ? "the key is longer than 31 characters"
           : r == KeyRefusal::ValueTooLong ? "the value is longer than 1023 characters"
           : r == KeyRefusal::TooManyKeys  ? "more than 256 keys"
           : r == KeyRefusal::PoolFull     ? "the level's room for keys is full"
                                           : "the key cannot be kept";
}

// A later key of the same name takes the place of the earlier, as the
// game reads them; a field's whole value is taken too. What is refused is
// said of the world at once, of an entity counted per copy.
void keepExtraKey(int owner, const char* key, int keyLength, const char* value, int valueLength, int line) {
    KeyRefusal r = extraKeyPut(owner, key, static_cast<size_t>(keyLength), value, static_cast<size_t>(valueLength));
    if (r == KeyRefusal::None) return;
    const char* why = refusalText(r);
    OwnLine text = ownLine("key \"%s\" left out: %s", shown(key, keyLength).text, why);
    if (owner == EXTRA_WORLD) say(ImportNoteKind::LeftOut, line, "%s", text.text);
    else tallyCopy(ImportNoteKind::LeftOut, key, keyLength, why, line, text.text);
}

// The hows of a whole value kept, for a field of an entity.
const char* const kNearestKept =
    "each field holds the nearest whole number it can; the whole value goes to the map as it is";
const char* const kTextKept = "each field holds as much as it can; the whole value goes to the map as it is";

// ---- world keys ----

// A world key the world keeps whole, as the map gave it, for the export.
void keepWorldWhole(const char* key, const char* text, int length, int line) {
    keepExtraKey(EXTRA_WORLD, key, static_cast<int>(std::strlen(key)), text, length, line);
}

// A world key given again exactly: the whole value of an earlier one goes.
void dropWorldWhole(const char* key) {
    const int at = extraKeyFind(EXTRA_WORLD, key, std::strlen(key));
    if (at >= 0) extraKeyDelete(EXTRA_WORLD, at);
}

// A world setting's number within min..max. A fraction or a number out of
// range gives the nearest the setting holds, the whole value kept; text
// that is no number is reported and gives 0.
long numberFor(const char* key, const char* text, int length, int line, long min, long max) {
    double v = 0;
    Shown value = shown(text, length);
    if (!parseMapNumber(text, static_cast<size_t>(length), v)) {
        say(ImportNoteKind::LeftOut, line, "\"%s\" \"%s\" is not a number: left at 0", key, value.text);
        return 0;
    }
    if (v == std::floor(v) && v >= static_cast<double>(min) && v <= static_cast<double>(max)) {
        dropWorldWhole(key);
        return static_cast<long>(v);
    }
    WorldSettings held = worldSettings;
    worldFromWhole(held, key, text, static_cast<size_t>(length));
    const long nearest = std::strcmp(key, "light") == 0 ? long{held.light}
                         : std::strcmp(key, "sounds") == 0 ? long{held.sounds}
                                                           : long{held.worldtype};
    if (length < EXTRA_VALUE_CHARS) {
        say(ImportNoteKind::Note, line,
            "\"%s\" \"%s\": the setting holds %ld; the whole value goes to the map as it is", key, value.text, nearest);
        keepWorldWhole(key, text, length, line);
    } else {
        say(ImportNoteKind::LeftOut, line, "\"%s\" \"%s\" does not fit %ld..%ld: the setting holds %ld", key,
            value.text, min, max, nearest);
    }
    return nearest;
}

// The world's message: one longer than its setting is kept whole.
void worldMessage(const char* text, int length, int line) {
    WorldSettings& w = worldSettings;
    const int width = static_cast<int>(sizeof w.message);
    worldFromWhole(w, "message", text, static_cast<size_t>(length));
    if (length <= width - 1) return dropWorldWhole("message");
    Shown full = shown(text, length), cut = shown(w.message, width - 1);
    if (length < EXTRA_VALUE_CHARS) {
        say(ImportNoteKind::Note, line,
            "\"message\" \"%s\" is longer than %d characters: the setting holds \"%s\"; the whole value goes "
            "to the map as it is",
            full.text, width - 1, cut.text);
        keepWorldWhole("message", text, length, line);
    } else {
        say(ImportNoteKind::LeftOut, line, "\"message\" \"%s\" is longer than %d characters: cut to \"%s\"", full.text,
            width - 1, cut.text);
    }
}

// The WAD: the first of a ;-separated list, as wadNameOf finds it. A list
// of more, or a name longer than the setting, is kept whole for the map:
// the export never writes a WAD the map did not name.
void wadFor(const char* text, int length, int line) {
    WorldSettings& w = worldSettings;
    const WadName name = wadNameOf(text, length);
    worldFromWhole(w, "wad", text, static_cast<size_t>(length));
    const Shown value = shown(text, length);
    const int width = static_cast<int>(sizeof w.wad) - 1;
    const int first = name.first;
    // A relative name that fits is the compiler's as it is; an absolute
    // path gives its file name, a path of another system's disk meaning
    // nothing here.
    const bool asItIs = !name.absolute && name.length == first;
    const bool fileName = name.absolute && name.length >= 0;
    if (!name.more && (asItIs || fileName)) {
        dropWorldWhole("wad");
        if (fileName) say(ImportNoteKind::Note, line, "\"wad\" \"%s\" becomes %s", value.text, w.wad);
        return;
    }
    // Too long for a key whole: its first WAD, whole where the setting
    // cannot hold it.
    if (length >= EXTRA_VALUE_CHARS) {
        if (!asItIs && !fileName && first < EXTRA_VALUE_CHARS) keepWorldWhole("wad", text, first, line);
        say(ImportNoteKind::LeftOut, line, "\"wad\" \"%s\" is longer than 1023 characters: only its first WAD is kept",
            value.text);
        return;
    }
    keepWorldWhole("wad", text, length, line);
    if (name.length < 0)
        say(ImportNoteKind::Note, line,
            "\"wad\" \"%s\": the name %s is longer than %d characters, so the editor shows no WAD's textures; "
            "the whole value goes to the map as it is",
            value.text, shown(text + name.start, first - name.start).text, width);
    else
        say(ImportNoteKind::Note, line,
            "\"wad\" \"%s\": the editor's WAD is %s; the whole value goes to the map as it is", value.text, w.wad);
}

void worldKey(const MapItem& it) {
    WorldSettings& w = worldSettings;
    const char* k = it.key;
    int n = it.keyLength;
    if (sameText(k, n, "classname", 9)) return;
    if (sameText(k, n, "wad", 3)) return wadFor(it.value, it.valueLength, it.line);
    if (sameText(k, n, "message", 7)) return worldMessage(it.value, it.valueLength, it.line);
    if (sameText(k, n, "worldtype", 9)) {
        w.worldtype = static_cast<int16_t>(numberFor("worldtype", it.value, it.valueLength, it.line, INT16_MIN, INT16_MAX));
        return;
    }
    if (sameText(k, n, "sounds", 6)) {
        w.sounds = static_cast<int16_t>(numberFor("sounds", it.value, it.valueLength, it.line, INT16_MIN, INT16_MAX));
        return;
    }
    if (sameText(k, n, "light", 5)) {
        w.light = static_cast<uint16_t>(numberFor("light", it.value, it.valueLength, it.line, 0, UINT16_MAX));
        return;
    }
    // It names the form of the face lines; the export writes its own.
    if (sameText(k, n, "mapversion", 10)) return;
    keepExtraKey(EXTRA_WORLD, it.key, it.keyLength, it.value, it.valueLength, it.line);
}

void entityKey(const MapItem& it);

void key(const MapItem& it) {
    switch (entity.role) {
    case Role::World: worldKey(it); break;
    case Role::BrushClass:
    case Role::PointClass: entityKey(it); break;
    default: break;  // the entity is left out whole, or gives only its brushes
    }
}

// ---- brushes into the world records ----

// `planes` those the brush or piece was made from, which `p.plane` counts in.
const char* faultText(const PlaneBrush& p, const MapPlane* planes, char* out, size_t size) {
    switch (p.fault) {
    case PlaneBrushFault::None: break;
    case PlaneBrushFault::FaceCount:
        if (p.faces > MAX_BRUSH_PLANES)
            std::snprintf(out, size, "%d planes, more than the %d a brush may have", p.faces, MAX_BRUSH_PLANES);
        else std::snprintf(out, size, "%d faces, fewer than a solid's 4", p.faces);
        return out;
    case PlaneBrushFault::PointsOnLine:
        std::snprintf(out, size, "the three points of line %d lie on one line", planes[p.plane].line);
        return out;
    case PlaneBrushFault::PointTooFar:
        std::snprintf(out, size, "a point of line %d lies beyond %g", planes[p.plane].line, PLANE_POINT_LIMIT);
        return out;
    case PlaneBrushFault::NoVolume: return "no volume";
    case PlaneBrushFault::NotWhole:
        std::snprintf(out, size,
                      "corner (%.3f %.3f %.3f) is not whole to within 1/64 unit, and moved to whole units the brush "
                      "is no solid",
                      p.at[0], p.at[1], p.at[2]);
        return out;
    case PlaneBrushFault::OutOfRange:
        std::snprintf(out, size, "corner (%.0f %.0f %.0f) lies outside -32768..32767", p.at[0], p.at[1], p.at[2]);
        return out;
    case PlaneBrushFault::Reshaped: return "rounded to whole units its corners would no longer make its faces";
    case PlaneBrushFault::Split:
        std::snprintf(out, size, "%d faces that no piece of eight corners makes", p.faces);
        return out;
    case PlaneBrushFault::TooManyPieces:
        std::snprintf(out, size, "it would be split into more than %d pieces", MAX_PIECES);
        return out;
    case PlaneBrushFault::Open: return "its planes leave it open on a side: they close no solid";
    }
    return "";
}

// Valve 220 faces whose axes are not the standard ones turned: they take
// the nearest standard alignment, counted for one note at the end.
int roughFaces;
int roughFirstLine;

void planeNormal(const MapPlane& plane, double normal[3]) {
    const double* p0 = plane.point[0];
    const double* p1 = plane.point[1];
    const double* p2 = plane.point[2];
    const double a[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    normal[0] = a[1] * d[2] - a[2] * d[1];
    normal[1] = a[2] * d[0] - a[0] * d[2];
    normal[2] = a[0] * d[1] - a[1] * d[0];
}

bool fitsFloat(double v) { return std::isfinite(static_cast<float>(v)); }

void setAlign(FaceAlign& a, const MapPlane& plane, bool report) {
    const double* n = plane.placement;
    for (int i = 0; i < 5; i++) {
        if (!fitsFloat(n[i])) {
            if (report)
                say(ImportNoteKind::LeftOut, plane.line, "texture alignment %g is too large: the face keeps the default",
                    n[i]);
            a = kDefaultAlign;
            return;
        }
    }
    if (!plane.valve) {
        a = {float(n[0]), float(n[1]), float(n[2]), float(n[3]), float(n[4])};
        return;
    }
    double normal[3];
    planeNormal(plane, normal);
    if (!alignFromValve(normal, plane.axis[0], plane.axis[1], n[2], n[3], n[4], a) && roughFaces++ == 0)
        roughFirstLine = plane.line;
    const float values[5] = {a.shiftS, a.shiftT, a.rotate, a.scaleS, a.scaleT};
    for (float v : values)
        if (!std::isfinite(v)) a = kDefaultAlign;
}

// What is said of a plane line (a long texture name, a rough alignment)
// is said once for the brush, however many pieces share the line.
struct BrushSource {
    const MapPlane* planes;  // the planes the brush was made from
    const int* source;       // each one's line of the brush, -1 inside it; null: the same
    uint32_t noted;          // lines of the brush already spoken of
};

bool firstMention(BrushSource& from, int plane) {
    // A face inside the brush has the first line's texture.
    int line = from.source ? std::max(from.source[plane], 0) : plane;
    bool first = !(from.noted >> line & 1);
    from.noted |= 1u << line;
    return first;
}

void setTextures(Brush& b, int index, const PlaneBrush& p, BrushSource& from) {
    FaceAlign row[kFaceCount];
    bool aligned = false;
    for (int f = 0; f < kFaceCount; f++) {
        // A face without area writes nothing; it takes the first face's
        // texture, as a face made inside a brush does.
        const bool area = p.facePlane[f] >= 0;
        const MapPlane& plane = from.planes[area ? p.facePlane[f] : 0];
        const bool first = area && firstMention(from, p.facePlane[f]);
        const int rough = roughFaces;
        if (area) setAlign(row[f], plane, first);
        else row[f] = kDefaultAlign;
        if (!first) roughFaces = rough;
        aligned = aligned || !isDefaultAlign(row[f]);
        int n = plane.textureLength;
        if (n > 15) {
            Shown full = shown(plane.texture, n);
            n = 15;
            if (first)
                say(ImportNoteKind::LeftOut, plane.line, "texture name %s is longer than 15 characters: cut to %s",
                    full.text, shown(plane.texture, n).text);
        }
        std::memcpy(b.texture[f], plane.texture, static_cast<size_t>(n));
        b.texture[f][n] = '\0';
    }
    b.aligned = aligned;
    if (aligned) std::memcpy(brushAlign[index], row, sizeof row);
}

// Brushes split into pieces and brushes moved to whole units, each said
// in one note at the end.
struct BrushTally {
    int split, pieces, splitFirstLine;
    int moved, movedFirstLine;
};
BrushTally tally;

// Where each brush slot of this import came from.
ImportedBrush slotSource[MAX_BRUSHES];
int fileBrushNumber;  // of the brush being read, among all of the file's

void leaveOut(const char* why) {
    const EntityInProgress& e = entity;
    say(ImportNoteKind::LeftOut, brush.line, "entity %d (%s) brush %d left out: %s", e.number, classnameOf(e).text,
        brush.number, why);
}

// The brush `p` made in slot brushCount, its faces from `from`.
void addBrush(const PlaneBrush& p, BrushSource& from, bool piece) {
    EntityInProgress& e = entity;
    const int i = editorState.brushCount;
    Brush& b = brushes[i];
    setTextures(b, i, p, from);
    std::memset(b.faceHidden, 0, sizeof b.faceHidden);
    b.hidden = 0;
    brushLine[i] = brush.line;
    brushNumber[i] = brush.number;
    slotSource[i] = {fileBrushNumber, piece, p.moved};
    if (e.firstBrush < 0) e.firstBrush = i;
    e.lastBrush = i;
    editorState.brushCount++;
}

// Every piece of the split brush, or none of them.
void addPieces() {
    static BrushPieces pieces;
    char detail[200];
    PlaneBrushFault fault = splitBrush(brush.plane, brush.count, pieces);
    if (fault != PlaneBrushFault::None) {
        PlaneBrush p{};
        p.fault = fault;
        return leaveOut(faultText(p, brush.plane, detail, sizeof detail));
    }
    static PlaneBrush made[MAX_PIECES];
    const int first = editorState.brushCount;
    bool moved = false;
    for (int k = 0; k < pieces.count; k++) {
        if (first + k >= MAX_BRUSHES) return overflowed(brushOverflow, brush.line);
        keepBrush(first + k);
        made[k] = brushFromPlanes(pieces.plane[k], pieces.planeCount[k], brushes[first + k]);
        if (made[k].fault != PlaneBrushFault::None) {
            char why[240];
            std::snprintf(why, sizeof why, "piece %d of the %d it is split into: %s", k + 1, pieces.count,
                          faultText(made[k], pieces.plane[k], detail, sizeof detail));
            return leaveOut(why);
        }
        moved = moved || made[k].moved;
    }
    BrushSource from = {nullptr, nullptr, 0};
    for (int k = 0; k < pieces.count; k++) {
        from.planes = pieces.plane[k];
        from.source = pieces.source[k];
        addBrush(made[k], from, true);
    }
    if (tally.split++ == 0) tally.splitFirstLine = brush.line;
    tally.pieces += pieces.count;
    if (moved && tally.moved++ == 0) tally.movedFirstLine = brush.line;
}

void endBrush() {
    EntityInProgress& e = entity;
    e.brushes++;
    if (!takesBrushes(e.role)) {
        e.brushesLeftOut += e.role == Role::PointClass;
        return;
    }
    if (editorState.brushCount >= MAX_BRUSHES) return overflowed(brushOverflow, brush.line);
    keepBrush(editorState.brushCount);
    PlaneBrush p = brushFromPlanes(brush.plane, brush.count, brushes[editorState.brushCount]);
    if (p.fault == PlaneBrushFault::Split) return addPieces();
    if (p.fault != PlaneBrushFault::None) {
        char detail[200];
        return leaveOut(faultText(p, brush.plane, detail, sizeof detail));
    }
    if (p.moved && tally.moved++ == 0) tally.movedFirstLine = brush.line;
    BrushSource from = {brush.plane, nullptr, 0};
    addBrush(p, from, false);
}

void plane(const MapItem& it) {
    if (brush.count < MAX_BRUSH_PLANES) brush.plane[brush.count] = it.plane;
    // Counted on past the store: the brush then has too many faces anyway.
    if (brush.count < INT32_MAX) brush.count++;
}

// A patch or another brush form the game does not use: left out, the
// rest of the entity kept.
void skippedForm(const MapItem& it) {
    EntityInProgress& e = entity;
    const int number = e.brushes++;
    if (e.role == Role::PointClass) e.brushesLeftOut++;
    if (!takesBrushes(e.role)) return;
    say(ImportNoteKind::LeftOut, it.line, "entity %d (%s) brush %d left out: a %s, which the game does not use",
        e.number, classnameOf(e).text, number, shown(it.key, it.keyLength).text);
}

// ---- entities into the world records ----

bool addEntity(const Entity& record, int brushIndex, int line) {
    if (editorState.entityCount >= MAX_ENTITIES) {
        overflowed(entityOverflow, line);
        return false;
    }
    keepEntity(editorState.entityCount);
    const int slot = editorState.entityCount++;
    Entity& e = entities[slot];
    e = record;
    if (brushIndex >= 0) e.brushIndex = static_cast<uint32_t>(brushIndex);
    // Each copy of an entity of several brushes takes its keys.
    for (int k = 0; k < heldKeyCount; k++) {
        const HeldKey& h = heldKeys[k];
        if (h.keyLength > 0) keepExtraKey(slot, h.key, h.keyLength, h.value, h.valueLength, h.line);
    }
    return true;
}

// The entity into the world records: how many entities it becomes.
int addEntities() {
    EntityInProgress& e = entity;
    switch (e.role) {
    case Role::World:
    case Role::Group: return 0;
    case Role::Unnamed:
        say(ImportNoteKind::LeftOut, e.line, "entity %d has no classname: left out", e.number);
        return 0;
    case Role::Unknown:
        say(ImportNoteKind::LeftOut, e.line, "entity %d: class %s is not one the editor knows: left out", e.number,
            classnameOf(e).text);
        return 0;
    case Role::PointClass:
        if (e.brushesLeftOut > 0)
            say(ImportNoteKind::LeftOut, e.line, "entity %d (%s) takes no brush: its %d brush%s left out", e.number,
                classnameOf(e).text, e.brushesLeftOut, e.brushesLeftOut == 1 ? "" : "es");
        return addEntity(e.record, -1, e.line) ? 1 : 0;
    case Role::BrushClass: break;
    }
    // One that has no brush in the file comes over without one, as the
    // export writes it; one whose brushes were all left out goes too, so
    // no brush entity comes back empty.
    if (e.brushes == 0) {
        e.record.brushIndex = NO_BRUSH;
        return addEntity(e.record, -1, e.line) ? 1 : 0;
    }
    if (e.firstBrush < 0) {
        say(ImportNoteKind::LeftOut, e.line, "entity %d (%s) left out: it has no brush the editor can take", e.number,
            classnameOf(e).text);
        return 0;
    }
    for (int b = e.firstBrush; b <= e.lastBrush; b++) {
        // Past the entity limit its brushes go too, not to the world: they
        // are the last ones added.
        if (!addEntity(e.record, b, e.line)) {
            entityOverflow.count += e.lastBrush - b;  // the copies after this one
            editorState.brushCount = b;
            return b - e.firstBrush;
        }
        if (b > e.firstBrush)
            say(ImportNoteKind::Note, brushLine[b], "entity %d (%s) brush %d becomes another %s with the same keys",
                e.number, classnameOf(e).text, brushNumber[b], classOf(e));
    }
    return e.lastBrush - e.firstBrush + 1;
}

void endEntity() { settleOwn(addEntities()); }

// ---- target names ----

// `target`, `targetname` and `killtarget` are names in the file and
// numbers in the editor, which the export writes as t and the number.
// While the file is read an entity holds each name's place in this table
// (plus one); at the end every name gets its number: tN keeps N, every
// other name the next number no tN takes.
struct TargetName {
    const char* text;
    int length;
    int line;
    bool used;  // by an entity carried over
    uint16_t number;
};
constexpr int MAX_NAMES = 4096;
constexpr int NAME_SLOTS = 2 * MAX_NAMES;
TargetName names[MAX_NAMES];
int nameCount;
int nameSlots[NAME_SLOTS];  // place + 1, 0 for an empty slot

// The name's place plus one; 0 for no name, and when the table is full.
int nameFor(const char* key, const char* text, int length, int line) {
    if (length == 0) return 0;
    uint32_t slot = hashText(text, length, 0) % NAME_SLOTS;
    for (int probe = 0; probe < NAME_SLOTS; probe++, slot = (slot + 1) % NAME_SLOTS) {
        int at = nameSlots[slot];
        if (at == 0) break;
        if (sameText(names[at - 1].text, names[at - 1].length, text, length)) return at;
    }
    if (nameCount >= MAX_NAMES) {
        const char* how = "more than 4096 names in the file: left at 0";
        tallyOwn(ImportNoteKind::LeftOut, key, static_cast<int>(std::strlen(key)), how, false, line,
                 ownLine("\"%s\" \"%s\": %s", key, shown(text, length).text, how).text);
        return 0;
    }
    names[nameCount] = {text, length, line, false, 0};
    nameSlots[slot] = ++nameCount;
    return nameCount;
}

// N of a name t1 .. t65535 written as the export writes it.
int exportedNumber(const TargetName& n) {
    if (n.length < 2 || n.length > 6 || n.text[0] != 't' || n.text[1] == '0') return 0;
    long v = 0;
    for (int i = 1; i < n.length; i++) {
        if (n.text[i] < '0' || n.text[i] > '9') return 0;
        v = v * 10 + (n.text[i] - '0');
    }
    return v <= UINT16_MAX ? static_cast<int>(v) : 0;
}

void numberNames() {
    static bool taken[UINT16_MAX + 1];
    std::memset(taken, 0, sizeof taken);
    for (int i = 0; i < nameCount; i++) {
        names[i].number = static_cast<uint16_t>(exportedNumber(names[i]));
        if (names[i].used) taken[names[i].number] = true;
    }
    int next = 1;
    for (int i = 0; i < nameCount; i++) {
        TargetName& n = names[i];
        if (!n.used || n.number != 0) continue;
        while (next <= UINT16_MAX && taken[next]) next++;
        if (next > UINT16_MAX) {
            say(ImportNoteKind::LeftOut, n.line, "name %s: every number is taken: left at 0", shown(n.text, n.length).text);
            continue;
        }
        n.number = static_cast<uint16_t>(next);
        taken[next] = true;
        say(ImportNoteKind::Note, n.line, "name %s becomes t%d", shown(n.text, n.length).text, next);
    }
}

// ---- entity keys ----


// The entity's whole value of a field, held with its other keys until it
// is added; a later exact value of the key drops it.
void holdKey(const MapItem& it) {
    if (heldKeyCount < HELD_KEYS_MAX) {
        heldKeys[heldKeyCount++] = {it.key, it.keyLength, it.value, it.valueLength, it.line};
        return;
    }
    const char* why = "more than 256 keys";
    tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, why, true, it.line,
             ownLine("key \"%s\" left out: %s", shown(it.key, it.keyLength).text, why).text);
}

void dropHeldKey(const MapItem& it) {
    for (int k = 0; k < heldKeyCount; k++)
        if (sameText(heldKeys[k].key, heldKeys[k].keyLength, it.key, it.keyLength)) heldKeys[k].keyLength = 0;
    // Nor is it said to be kept.
    int kept = 0;
    for (int p = 0; p < pendingCount; p++) {
        const Tally& t = tallies[pending[p].tally];
        const bool whole =
            (t.how == kNearestKept || t.how == kTextKept) && sameText(t.key, t.keyLength, it.key, it.keyLength);
        if (!whole) pending[kept++] = pending[p];
    }
    pendingCount = kept;
}

// A value its field cannot hold exactly, kept whole when a key can hold it.
bool keepWhole(const MapItem& it, const char* how, const char* own) {
    if (it.valueLength >= EXTRA_VALUE_CHARS) return false;
    dropHeldKey(it);
    holdKey(it);
    tallyOwn(ImportNoteKind::Note, it.key, it.keyLength, how, false, it.line, own);
    return true;
}

// The numbers of a number key into its rows: one, or the three of
// "origin" and "mangle". Numbers with a fraction or beyond the field's
// range give the nearest the rows hold, the whole value kept; a word that
// is no number leaves its row 0.
void numberKey(Entity& e, const EntityField& first, const MapItem& it) {
    const char* at = it.value;
    const char* end = it.value + it.valueLength;
    const char* word;
    size_t length;
    Shown value = shown(it.value, it.valueLength);
    const size_t n = static_cast<size_t>(it.valueLength);
    bool keptWhole = false;
    if (fieldFromWhole(e, first, it.value, n)) {
        if (!fieldHoldsExactly(e, first, it.value, n)) {
            char holds[48] = "";
            for (int part = 0, used = 0; part < first.keyParts; part++)
                used += std::snprintf(holds + used, sizeof holds - size_t(used), "%s%lld", part ? " " : "",
                                      fieldNumber(e, (&first)[part]));
            const char* how = kNearestKept;
            OwnLine own = ownLine("\"%s\" \"%s\": the field holds %s; the whole value goes to the map as it is",
                                  first.mapKey, value.text, holds);
            keptWhole = keepWhole(it, how, own.text);
            if (!keptWhole) {
                const char* lost = "a value longer than 1023 characters: the field holds the nearest it can";
                tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, lost, false, it.line,
                         ownLine("\"%s\" \"%s\": %s", first.mapKey, value.text, lost).text);
            }
        } else {
            dropHeldKey(it);
        }
    } else {
        for (int part = 0; part < first.keyParts; part++) {
            if (!nextValueWord(at, end, word, length)) break;
            double v = 0;
            const EntityField& f = (&first)[part];
            if (!parseMapNumber(word, length, v)) {
                storeWrapped(e, f, 0);
                const char* how = "not a number: left at 0";
                tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, how, false, it.line,
                         ownLine("\"%s\" \"%s\": %s is not a number: left at 0", first.mapKey, value.text,
                                 shown(word, static_cast<int>(length)).text).text);
            } else {
                Entity one = e;
                fieldFromWhole(one, f, word, length);
                storeWrapped(e, f, fieldNumber(one, f));
            }
        }
        dropHeldKey(it);
    }
    // Kept whole, the value goes back with all its numbers.
    if (keptWhole) return;
    at = it.value;
    int words = 0;
    while (nextValueWord(at, end, word, length)) words++;
    if (words < first.keyParts) {
        const char* how = "fewer numbers than it takes: the rest left at 0";
        tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, how, false, it.line,
                 ownLine("\"%s\" \"%s\" has %d number%s, not %d: the rest left at 0", first.mapKey, value.text, words,
                         words == 1 ? "" : "s", first.keyParts).text);
    } else if (words > first.keyParts) {
        const char* how = "more numbers than it takes: the rest left out";
        tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, how, false, it.line,
                 ownLine("\"%s\" \"%s\" has more than %d number%s: the rest left out", first.mapKey, value.text,
                         first.keyParts, first.keyParts == 1 ? "" : "s").text);
    }
}

// A text longer than its field: the field holds its start, the whole
// value kept.
void textKey(Entity& e, const EntityField& f, const MapItem& it) {
    fieldFromWhole(e, f, it.value, static_cast<size_t>(it.valueLength));
    if (it.valueLength <= f.bytes - 1) return dropHeldKey(it);
    const Shown full = shown(it.value, it.valueLength), cut = shown(fieldText(e, f), f.bytes - 1);
    OwnLine own = ownLine("\"%s\" \"%s\" is longer than %d characters: the field holds \"%s\"; the whole value goes to "
                          "the map as it is",
                          f.mapKey, full.text, f.bytes - 1, cut.text);
    if (keepWhole(it, kTextKept, own.text)) return;
    const char* how = "longer than its field and than a key holds: cut to the field";
    tallyOwn(ImportNoteKind::LeftOut, it.key, it.keyLength, how, false, it.line,
             ownLine("\"%s\" \"%s\" is longer than %d characters: cut to \"%s\"", f.mapKey, full.text, f.bytes - 1,
                     cut.text).text);
}

void entityKey(const MapItem& it) {
    if (sameText(it.key, it.keyLength, "classname", 9)) return;
    Entity& e = entity.record;
    const EntityField* f = fieldByMapKey(it.key, static_cast<size_t>(it.keyLength));
    if (!f || !(kEntityClasses[entity.classIndex].fieldMask & f->bit)) return holdKey(it);
    if (f->isText) {
        textKey(e, *f, it);
        if (f->id == EntityFieldId::message) e.useMessage = 1;  // the switch that writes it
    } else if (f->isTargetName) {
        storeWrapped(e, *f, nameFor(f->mapKey, it.value, it.valueLength, it.line));
    } else {
        numberKey(e, *f, it);
    }
}

// Each entity's names, held as places in the name table, become numbers.
void resolveNames() {
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) numberNames();
        for (int j = 0; j < editorState.entityCount; j++) {
            Entity& e = entities[j];
            for (const EntityField& f : kEntityFields) {
                if (!f.isTargetName || !(kEntityClasses[e.classIndex].fieldMask & f.bit)) continue;
                long long place = fieldNumber(e, f);
                if (place <= 0 || place > nameCount) continue;
                if (pass == 0) names[place - 1].used = true;
                else storeWrapped(e, f, names[place - 1].number);
            }
        }
    }
}

// ---- the whole import ----

void reportOverflow(const Overflow& o, const char* what, int limit) {
    if (o.count > 0)
        say(ImportNoteKind::LeftOut, o.firstLine, "%d %s from here on left out: a level holds at most %d", o.count,
            what, limit);
}

void startImport(ImportReport report, void* context, bool holding) {
    reporter = {report, context, 0, 0, holding, false};
    heldCount = 0;
    heldText.used = 0;
    std::memset(nameSlots, 0, sizeof nameSlots);
    nameCount = 0;
    brushOverflow = {};
    entityOverflow = {};
    entityNumber = 0;
    editorState.brushCount = 0;
    editorState.entityCount = 0;
    editorState.currentBrush = 0;
    editorState.currentEntity = 0;
    worldSettings = WorldSettings{};
    extraKeysClear();
    heldKeyCount = 0;
    clearTallies();
    roughFaces = 0;
    roughFirstLine = 0;
    tally = {};
    fileBrushNumber = -1;
}

void take(const MapReader& r, const MapItem& it) {
    switch (it.kind) {
    case MapItemKind::EntityStart: startEntity(r, it.line); break;
    case MapItemKind::Key: key(it); break;
    case MapItemKind::BrushStart:
        fileBrushNumber++;
        brush.count = 0;
        brush.line = it.line;
        brush.number = entity.brushes;
        break;
    case MapItemKind::Plane: plane(it); break;
    case MapItemKind::BrushEnd: endBrush(); break;
    case MapItemKind::Form: skippedForm(it); break;
    case MapItemKind::EntityEnd: endEntity(); break;
    case MapItemKind::End:
    case MapItemKind::Error: break;
    }
}

ImportResult readAndTake(const char* text, size_t size, ImportReport report, void* context, bool holding) {
    static char error[sizeof MapReader{}.error];
    startImport(report, context, holding);
    bool namedWad = false;
    MapReader r;
    startMapReader(r, text, size);
    for (MapItem it = nextMapItem(r); it.kind != MapItemKind::End; it = nextMapItem(r)) {
        if (it.kind == MapItemKind::Error) {
            std::snprintf(error, sizeof error, "%s", it.error);
            return {ImportStatus::SyntaxError, it.line, error, 0, 0, false};
        }
        take(r, it);
        namedWad = namedWad || (entity.role == Role::World && it.kind == MapItemKind::Key &&
                                sameText(it.key, it.keyLength, "wad", 3));
    }
    sayTallies();
    if (!namedWad) say(ImportNoteKind::Note, 1, "the world names no WAD: set one in the world settings");
    if (roughFaces > 0)
        say(ImportNoteKind::Note, roughFirstLine,
            "%d Valve 220 face%s whose texture axes are not the standard ones turned: each takes the nearest "
            "standard alignment",
            roughFaces, roughFaces == 1 ? "" : "s");
    if (tally.split > 0)
        say(ImportNoteKind::Note, tally.splitFirstLine,
            "%d brush%s of more faces than a brush has (or six not as a box's) split into %d pieces of at most six "
            "faces",
            tally.split, tally.split == 1 ? "" : "es", tally.pieces);
    if (tally.moved > 0)
        say(ImportNoteKind::Note, tally.movedFirstLine,
            "%d brush%s whose corners are not whole units moved to the nearest whole units", tally.moved,
            tally.moved == 1 ? "" : "es");
    resolveNames();
    reportOverflow(brushOverflow, "brushes", MAX_BRUSHES);
    reportOverflow(entityOverflow, "entities", MAX_ENTITIES);
    return {ImportStatus::Imported, 0, nullptr, reporter.leftOut, reporter.notes,
            brushOverflow.count > 0 || entityOverflow.count > 0};
}

}  // namespace

ImportResult importMap(const char* text, size_t size, ImportReport report, void* context) {
    keepWorld();
    ImportResult result = readAndTake(text, size, report, context, true);
    if (result.status == ImportStatus::SyntaxError) {
        putWorldBack();
        return result;
    }
    if (!reporter.overflowed) {
        sayHeldNotes();
        return result;
    }
    return readAndTake(text, size, report, context, false);
}

ImportedBrush importedBrush(int slot) {
    if (slot < 0 || slot >= editorState.brushCount || slot >= MAX_BRUSHES) return {-1, false, false};
    return slotSource[slot];
}

ImportResult importMapFile(const char* mapPath, const char* projectPath, ImportReport report, void* context) {
    // Kept for the program's life: an import after the first reuses it.
    static std::vector<uint8_t> text;
    ReadStatus read = readWholeFile(mapPath, text, MAP_FILE_MAX, FileKind::AnyStream);
    if (read != ReadStatus::Ok) {
        if (read == ReadStatus::TooLarge) errno = 0;
        return {ImportStatus::CannotRead, 0, nullptr, 0, 0, false};
    }
    ImportResult result = importMap(reinterpret_cast<const char*>(text.data()), text.size(), report, context);
    if (result.status == ImportStatus::Imported && !saveProjectFile(projectPath)) result.status = ImportStatus::CannotWrite;
    return result;
}
