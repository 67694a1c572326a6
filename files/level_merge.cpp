#include "files/level_merge.h"

#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/world.h"
#include "files/project.h"
#include "platform/whole_file.h"

namespace {

// The level as it stood before the other one was read into the records,
// since both readers write there.
struct Saved {
    Brush brushes[MAX_BRUSHES];
    FaceAlign align[MAX_BRUSHES][6];
    Entity entities[MAX_ENTITIES];
    WorldSettings world;
    EditorState state;
    ExtraKeyStore keys;
};
Saved saved;

// The keys' counts and the text in use.
void copyKeys(ExtraKeyStore& to, const ExtraKeyStore& from) {
    std::memcpy(to.count, from.count, sizeof to.count);
    to.used = from.used;
    std::memcpy(to.text, from.text, from.used);
}

void saveLevel() {
    std::memcpy(saved.brushes, brushes, sizeof brushes);
    std::memcpy(saved.align, brushAlign, sizeof brushAlign);
    std::memcpy(saved.entities, entities, sizeof entities);
    saved.world = worldSettings;
    saved.state = editorState;
    copyKeys(saved.keys, extraKeys);
}

void putLevelBack() {
    std::memcpy(brushes, saved.brushes, sizeof brushes);
    std::memcpy(brushAlign, saved.align, sizeof brushAlign);
    std::memcpy(entities, saved.entities, sizeof entities);
    worldSettings = saved.world;
    editorState = saved.state;
    copyKeys(extraKeys, saved.keys);
    extraKeysReindex();
}

// The part's entities' keys go behind the level's own entities' keys,
// before the world's, which stay the level's; the part's world keys are
// not taken. False, with the keys as the part left them, when they do not
// fit the pool.
bool mergeKeys(int baseEntities, int partEntities) {
    static ExtraKeyStore part;
    copyKeys(part, extraKeys);
    const uint32_t partEnd = extraKeysStart(partEntities);
    copyKeys(extraKeys, saved.keys);
    extraKeysReindex();
    const uint32_t baseEnd = extraKeysStart(baseEntities);
    const uint32_t worldBytes = saved.keys.used - extraKeysStart(EXTRA_WORLD);
    if (size_t(baseEnd) + partEnd + worldBytes > EXTRA_POOL_BYTES) return false;
    // Owners past the level's entities hold no keys: the part's fit in
    // between without moving anything but the world's.
    std::memmove(extraKeys.text + baseEnd + partEnd, extraKeys.text + baseEnd, worldBytes);
    std::memcpy(extraKeys.text + baseEnd, part.text, partEnd);
    for (int k = 0; k < partEntities; k++) extraKeys.count[baseEntities + k] = part.count[k];
    extraKeys.used = baseEnd + partEnd + worldBytes;
    extraKeysReindex();
    return true;
}

MergeResult failed(MergeStatus status, const char* reason) {
    putLevelBack();
    return {status, reason, 0, 0, 0, 0};
}

bool endsWith(const char* path, const char* extension) {
    size_t n = std::strlen(path), e = std::strlen(extension);
    return n > e && strcasecmp(path + n - e, extension) == 0;
}

MergeResult readPart(const char* path, ImportReport report, void* context) {
    if (endsWith(path, ".brx")) {
        LoadResult r = loadProjectFile(path);
        if (r.status == LoadStatus::CannotOpen) return {MergeStatus::CannotRead, r.reason, 0, 0, 0, 0};
        if (r.status == LoadStatus::BadFile) return {MergeStatus::BadFile, r.reason, 0, 0, 0, 0};
        return {MergeStatus::Merged, "", 0, 0, 0, 0};
    }
    if (!endsWith(path, ".map")) return {MergeStatus::NotALevel, "not a .brx or .map file", 0, 0, 0, 0};
    static std::vector<uint8_t> text;
    if (readWholeFile(path, text, MAP_FILE_MAX, FileKind::AnyStream) != ReadStatus::Ok)
        return {MergeStatus::CannotRead, "cannot read the file", 0, 0, 0, 0};
    ImportResult r = importMap(reinterpret_cast<const char*>(text.data()), text.size(), report, context);
    if (r.status != ImportStatus::Imported) return {MergeStatus::BadFile, "the map has a syntax error", 0, 0, 0, 0};
    if (r.cut) return {MergeStatus::TooMany, "the map holds more than a level can", 0, 0, 0, 0};
    return {MergeStatus::Merged, "", 0, 0, 0, r.leftOut};
}

bool isBrushEntity(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldBrush);
}

bool hasOrigin(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldOrigin);
}

// The three fields that hold target names, read and written alike.
uint16_t Entity::*const kNameFields[3] = {&Entity::target, &Entity::targetname, &Entity::killtarget};

// The names the added entities use, in ascending order, each become the
// next number past every name the level's entities use. False when they
// would pass 65535; nothing is changed then.
bool renumberNames(Entity* added, int count, const Entity* own, int ownCount) {
    static uint16_t newName[UINT16_MAX + 1];
    std::memset(newName, 0, sizeof newName);
    int highest = 0;
    for (int i = 0; i < ownCount; i++)
        for (auto field : kNameFields)
            if (own[i].*field > highest) highest = own[i].*field;
    static bool used[UINT16_MAX + 1];
    std::memset(used, 0, sizeof used);
    for (int i = 0; i < count; i++)
        for (auto field : kNameFields) used[added[i].*field] = true;
    int next = highest;
    for (int name = 1; name <= UINT16_MAX; name++) {
        if (!used[name]) continue;
        if (++next > UINT16_MAX) return false;
        newName[name] = static_cast<uint16_t>(next);
    }
    for (int i = 0; i < count; i++)
        for (auto field : kNameFields) added[i].*field = newName[added[i].*field];
    return true;
}

int16_t low16(int v) { return static_cast<int16_t>(v); }

void moveBrush(Brush& b, const int offset[3]) {
    for (int k = 0; k < kCornerCount; k++) {
        b.x[k] = low16(b.x[k] + offset[0]);
        b.y[k] = low16(b.y[k] + offset[1]);
        b.z[k] = low16(b.z[k] + offset[2]);
    }
}

// A brush entity tied to no brush of its own level stays tied to none.
void moveEntity(Entity& e, const int offset[3], int firstBrush, int partBrushes) {
    if (isBrushEntity(e))
        e.brushIndex = e.brushIndex < uint32_t(partBrushes) ? e.brushIndex + uint32_t(firstBrush) : NO_BRUSH;
    if (hasOrigin(e)) {
        e.originX += offset[0];
        e.originY += offset[1];
        e.originZ += offset[2];
    }
}

}  // namespace

MergeResult mergeLevelFile(const char* path, const int offset[3], ImportReport report, void* context) {
    saveLevel();
    MergeResult result = readPart(path, report, context);
    if (result.status != MergeStatus::Merged) return failed(result.status, result.reason);
    const int base = saved.state.brushCount, baseEntities = saved.state.entityCount;
    const int part = editorState.brushCount, partEntities = editorState.entityCount;
    if (base < 0 || baseEntities < 0 || base > MAX_BRUSHES - part || baseEntities > MAX_ENTITIES - partEntities)
        return failed(MergeStatus::TooMany, "more brushes or entities than a level holds");
    if (!renumberNames(entities, partEntities, saved.entities, baseEntities))
        return failed(MergeStatus::TooManyNames, "more target names than a level holds");
    if (!mergeKeys(baseEntities, partEntities)) return failed(MergeStatus::TooMany, "more extra keys than a level holds");
    // The part moves up behind the level, then the level's own slots below
    // it come back; the slots past both were never written.
    std::memmove(brushes + base, brushes, sizeof(Brush) * size_t(part));
    std::memcpy(brushes, saved.brushes, sizeof(Brush) * size_t(base));
    std::memmove(brushAlign + base, brushAlign, sizeof brushAlign[0] * size_t(part));
    std::memcpy(brushAlign, saved.align, sizeof brushAlign[0] * size_t(base));
    std::memmove(entities + baseEntities, entities, sizeof(Entity) * size_t(partEntities));
    std::memcpy(entities, saved.entities, sizeof(Entity) * size_t(baseEntities));
    for (int i = base; i < base + part; i++) moveBrush(brushes[i], offset);
    for (int i = baseEntities; i < baseEntities + partEntities; i++) moveEntity(entities[i], offset, base, part);
    worldSettings = saved.world;
    editorState = saved.state;
    editorState.brushCount = base + part;
    editorState.entityCount = baseEntities + partEntities;
    return {MergeStatus::Merged, "merged", base, part, partEntities, result.leftOut};
}
