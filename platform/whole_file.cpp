#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// Reads from `file` until `capacity` bytes or its end. TooLarge when a
// byte is left after `capacity`; that byte stays to be read next.
ReadStatus readOpenFile(FILE* file, uint8_t* out, size_t capacity, size_t& size) {
    size = std::fread(out, 1, capacity, file);
    if (std::ferror(file)) return ReadStatus::CannotOpen;
    // One more byte tells a file of exactly `capacity` from a longer one.
    int extra = std::fgetc(file);
    if (std::ferror(file)) return ReadStatus::CannotOpen;
    if (extra == EOF) return ReadStatus::Ok;
    std::ungetc(extra, file);
    return ReadStatus::TooLarge;
}

// Opening without waiting makes a FIFO with no writer come back at once,
// to be refused with any other file that is not plain.
FILE* openFile(const char* path, FileKind kind) {
    if (kind == FileKind::AnyStream) return std::fopen(path, "rb");
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

// The first step of a growing read, doubled after each.
constexpr size_t FIRST_CHUNK = 64 * 1024;

}  // namespace

ReadStatus readWholeFile(const char* path, uint8_t* out, size_t capacity, size_t& size, FileKind kind) {
    size = 0;
    FILE* file = openFile(path, kind);
    if (!file) return ReadStatus::CannotOpen;
    ReadStatus status = readOpenFile(file, out, capacity, size);
    std::fclose(file);
    return status;
}

ReadStatus readWholeFile(const char* path, std::vector<uint8_t>& out, size_t limit, FileKind kind) {
    out.clear();
    FILE* file = openFile(path, kind);
    if (!file) return ReadStatus::CannotOpen;
    ReadStatus status;
    do {
        size_t have = out.size();
        size_t room = std::min(limit - have, std::max(have, FIRST_CHUNK));
        out.resize(have + room);
        size_t got = 0;
        status = readOpenFile(file, out.data() + have, room, got);
        out.resize(have + got);
    } while (status == ReadStatus::TooLarge && out.size() < limit);
    std::fclose(file);
    return status;
}
