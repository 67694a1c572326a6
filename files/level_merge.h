// Another level added to the one in the world records: a project file, or
// a map file read as the map import reads it. Its brushes and entities
// come after the level's own, moved by an offset; its brush entities keep
// their own brushes, and its target names are renumbered so that none
// meets a name of the level. Its world settings are not taken.
#pragma once

#include "files/map_import.h"

enum class MergeStatus {
    Merged,
    CannotRead,   // no such file, or one that cannot be read
    BadFile,      // not a valid project file, a map with a syntax error
    NotALevel,    // a name ending in neither .brx nor .map
    TooMany,      // the brushes or entities would pass the level's capacity
    TooManyNames, // the renumbered target names would pass 65535
};

struct MergeResult {
    MergeStatus status;
    const char* reason;  // one short line
    int firstBrush;      // where the added brushes start
    int brushes, entities;
    int leftOut;         // what the map import could not carry over
};

// Adds the level in `path` (.brx or .map, in either case) at the offset
// (dx, dy, dz). Anything but Merged leaves the world records, the counts
// and the selection exactly as they were. A map's notes go to `report`
// (may be null); a map the import had to cut at its limits is TooMany.
MergeResult mergeLevelFile(const char* path, const int offset[3], ImportReport report, void* context);
