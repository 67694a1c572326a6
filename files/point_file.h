// A compiler's leak trail, the point file (NAME.pts, also NAME.lin): one
// point a line, three numbers (x y z in world units) separated by blanks.
// It leads from an entity outside the level in through the hole to the
// void, or the other way; the editor draws it as one line.
#pragma once
#include <cstddef>

// Compilers write a point every few units along the trail: a long leak in
// a large level stays well below this.
constexpr int MAX_TRAIL_POINTS = 65536;

struct TrailPoint {
    float x, y, z;
};

struct PointTrail {
    int count;
    TrailPoint point[MAX_TRAIL_POINTS];
};

enum class PointFileStatus { Loaded, CannotOpen, Bad };

struct PointFileResult {
    PointFileStatus status;
    int line;  // the broken line when Bad (0: the file is too large or empty)
};

// Reads the points of `text` into `trail`. A line of three numbers is a
// point; blank lines are skipped; any other line makes the file Bad and
// leaves `trail` empty. A file with no point is Bad too.
PointFileResult parsePointFile(const char* text, size_t size, PointTrail& trail);
// The same from a file.
PointFileResult loadPointFile(const char* path, PointTrail& trail);
