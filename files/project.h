// The .brx project file: save and load the whole level. A fixed layout of
// little-endian fields with no padding and no header: brushCount, the brush
// records, the world settings, entityCount, the entity records,
// currentBrush, currentEntity.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/world.h"

constexpr size_t PROJECT_BRUSH_BYTES = 158;
constexpr size_t PROJECT_WORLD_BYTES = 38;
constexpr size_t PROJECT_ENTITY_BYTES = 152;
// The two counts, the world settings and the two selections.
constexpr size_t PROJECT_FIXED_BYTES = 16 + PROJECT_WORLD_BYTES;
constexpr size_t PROJECT_MAX_BYTES =
    PROJECT_FIXED_BYTES + PROJECT_BRUSH_BYTES * MAX_BRUSHES + PROJECT_ENTITY_BYTES * MAX_ENTITIES;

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
// the counts, the records in use, the world settings and the selections
// (brought within the loaded records). Slots above the counts and the rest
// of the editor state stay as they were. Inside the undo history's Load
// bracket it tells the history, run by run as it writes them, what the
// records held where it changes them; a failed check tells it nothing.
LoadResult parseProject(const uint8_t* data, size_t size);
LoadResult loadProjectFile(const char* path);
