// The .brx project file: save and load the whole level. A fixed layout of
// little-endian fields with no padding and no header: brushCount, the brush
// records, the world settings, entityCount, the entity records,
// currentBrush, currentEntity; then, only for a level with a face aligned
// or an extra key, one section holding them (docs/file-format.md), so a
// level without either is the file it always was.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/extra_keys.h"
#include "core/world.h"

constexpr size_t PROJECT_BRUSH_BYTES = 158;
constexpr size_t PROJECT_WORLD_BYTES = 38;
constexpr size_t PROJECT_ENTITY_BYTES = 152;
// The two counts, the world settings and the two selections.
constexpr size_t PROJECT_FIXED_BYTES = 16 + PROJECT_WORLD_BYTES;
// The section: its tag, version and length, then the two record counts.
constexpr uint8_t PROJECT_SECTION_TAG[4] = {'A', 'L', 'K', 'Y'};
constexpr uint16_t PROJECT_SECTION_VERSION = 1;
constexpr size_t PROJECT_SECTION_HEAD_BYTES = 10;
// A face's alignment: brush, face, five floats.
constexpr size_t PROJECT_ALIGN_BYTES = 2 + 1 + 5 * 4;
// A key without its texts: owner, key length, value length.
constexpr size_t PROJECT_KEY_BYTES = 2 + 1 + 2;
constexpr uint16_t PROJECT_WORLD_OWNER = 0xFFFF;
// Every face aligned, and the pool's text at its shortest keys (a letter,
// an empty value) taken as records.
constexpr size_t PROJECT_SECTION_MAX_BYTES = PROJECT_SECTION_HEAD_BYTES + 8 + PROJECT_ALIGN_BYTES * 6 * MAX_BRUSHES +
                                             (PROJECT_KEY_BYTES + 1) * (EXTRA_POOL_BYTES / 3);
constexpr size_t PROJECT_MAX_BYTES = PROJECT_FIXED_BYTES + PROJECT_BRUSH_BYTES * MAX_BRUSHES +
                                     PROJECT_ENTITY_BYTES * MAX_ENTITIES + PROJECT_SECTION_MAX_BYTES;

// The size of the file for the level as it stands.
size_t projectSize();
// Writes the level's file into `out`; returns its size, or 0 when it does
// not fit in `capacity` (or the counts are beyond the arrays).
size_t projectBytes(uint8_t* out, size_t capacity);
// Saves the level to `path` without ever destroying an existing file.
bool saveProjectFile(const char* path);

enum class LoadStatus { Loaded, CannotOpen, BadFile };
struct LoadResult {
    LoadStatus status;
    const char* reason;  // one short line, for the command-line tools
};

// Checks the whole of a file's bytes without changing anything.
LoadResult checkProject(const uint8_t* data, size_t size);
// Checks, and only when every check passes loads the level from the bytes:
// the counts, the records in use, the world settings, the selections
// (brought within the loaded records), the faces' alignment (the default
// for every face the section does not name) and the extra keys (none
// without a section). Slots above the counts and the rest
// of the editor state stay as they were. Inside the undo history's Load
// bracket it tells the history, run by run as it writes them, what the
// records held where it changes them; a failed check tells it nothing.
LoadResult parseProject(const uint8_t* data, size_t size);
LoadResult loadProjectFile(const char* path);

// extraKeyTextHeld for a text inside a file's bytes, `room` of them
// readable from its start: sixteen bytes at a time where the processor
// can, the same answer either way.
bool projectTextHeld(const uint8_t* text, size_t length, size_t room);
