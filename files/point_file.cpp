/*
 * Turns the text of a point file into a trail, strictly: one bad line rejects the whole file. The
 * loader reads the bytes under a size cap and hands them to the parser, which cuts them at line
 * feeds and checks each line on its own.
 */
#include "files/point_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/whole_file.h"

namespace {

// A point a line at most some 60 bytes.
constexpr size_t POINT_FILE_MAX = static_cast<size_t>(MAX_TRAIL_POINTS) * 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The numbers of one line: exactly three finite ones, nothing else.
bool parsePoint(const char* s, size_t n, TrailPoint& p, bool& blank) {
    char line[256];
    size_t start = 0;
    while (start < n && isBlank(s[start])) start++;
    blank = start == n;
    if (blank) return true;
    // strtod needs a terminated string, hence the copy, of at most 255 bytes; a NUL inside would
    // end it early and hide what follows.
    if (n >= sizeof line || std::memchr(s, '\0', n)) return false;
    std::memcpy(line, s, n);
    line[n] = '\0';
    float v[3];
    char* at = line;
    for (float& f : v) {
        char* end = nullptr;
        double d = std::strtod(at, &end);
        if (end == at || !std::isfinite(d) || std::fabs(d) > 1e9) return false;
        f = static_cast<float>(d);
        at = end;
    }
    while (isBlank(*at)) at++;
    if (*at != '\0') return false;
    p = {v[0], v[1], v[2]};
    return true;
}

}  // namespace

PointFileResult parsePointFile(const char* text, size_t size, PointTrail& trail) {
    trail.count = 0;
    int number = 1;
    for (size_t start = 0; start < size; number++) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = nl ? static_cast<size_t>(nl - text) : size;
        TrailPoint p{};
        bool blank = false;
        // Blank lines still pass once the trail is full; a further point fails.
        if (!parsePoint(text + start, end - start, p, blank) || (!blank && trail.count == MAX_TRAIL_POINTS)) {
            trail.count = 0;
            return {PointFileStatus::Bad, number};
        }
        if (!blank) trail.point[trail.count++] = p;
        // Steps past the line feed: in "1 2 3\n" it is at 5, so start becomes 6, the size, and no
        // empty last line is read.
        start = end + 1;
    }
    if (trail.count == 0) return {PointFileStatus::Bad, 0};
    return {PointFileStatus::Loaded, 0};
}

PointFileResult loadPointFile(const char* path, PointTrail& trail) {
    std::vector<uint8_t> bytes;
    ReadStatus r = readWholeFile(path, bytes, POINT_FILE_MAX);
    // Here the trail keeps what it held, while a Bad result empties it.
    if (r == ReadStatus::CannotOpen) return {PointFileStatus::CannotOpen, 0};
    if (r == ReadStatus::TooLarge) {
        trail.count = 0;
        return {PointFileStatus::Bad, 0};
    }
    return parsePointFile(reinterpret_cast<const char*>(bytes.data()), bytes.size(), trail);
}
