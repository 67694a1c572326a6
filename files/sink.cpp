/*
 * Replaces a file by writing the new bytes to a temporary file beside it, then renaming that over
 * the target, so a failed write leaves the old contents alone. The save reaches the disk only
 * through the fileSink table, which starts as the stdio set and can be reassigned. Separately, a
 * prompt builds the name to save under in the shared fileName buffer.
 */
#include "files/sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/world.h"
#include "edit/prompt.h"

namespace {

// The "x" makes fopen fail with EEXIST on a name already taken, which createTemp relies on to try
// the next number.
void* stdioCreate(const char* path) { return std::fopen(path, "wbx"); }

bool stdioWrite(void* file, const void* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<FILE*>(file)) == size;
}

bool stdioFlush(void* file) { return std::fflush(static_cast<FILE*>(file)) == 0; }

bool stdioSync(void* file) {
    int fd = fileno(static_cast<FILE*>(file));
    // A signal can interrupt fsync before it finishes, so EINTR means try again.
    while (fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool stdioClose(void* file) { return std::fclose(static_cast<FILE*>(file)) == 0; }
bool stdioRename(const char* from, const char* to) { return std::rename(from, to) == 0; }
bool stdioRemove(const char* path) { return std::remove(path) == 0; }

// Room for a typed path of 8 characters, its extension and our suffix; a
// longer path only comes from a caller outside the editor's prompt.
constexpr size_t TEMP_PATH_MAX = 4096;
constexpr int TEMP_ATTEMPTS = 100;

// A new file beside `path` (same directory, so the rename cannot cross
// file systems), never one that is there already.
void* createTemp(const char* path, char* tempPath) {
    size_t length = std::strlen(path);
    // The suffix needs at most 7 bytes, as in ".tmp99" and its terminator; the longest path
    // accepted is 4080 characters.
    if (length + 16 > TEMP_PATH_MAX) return nullptr;
    for (int n = 0; n < TEMP_ATTEMPTS; n++) {
        std::snprintf(tempPath, TEMP_PATH_MAX, "%s.tmp%d", path, n);
        if (void* file = fileSink.create(tempPath)) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

const FileSink kStdioSink = {stdioCreate, stdioWrite, stdioFlush, stdioSync,
                             stdioClose,  stdioRename, stdioRemove};
FileSink fileSink = kStdioSink;

bool saveReplacing(const char* path, const void* data, size_t size) {
    static char tempPath[TEMP_PATH_MAX];
    // A stale EEXIST would keep createTemp looping after a create that failed without setting
    // errno.
    errno = 0;
    void* file = createTemp(path, tempPath);
    if (!file) return false;
    bool ok = fileSink.write(file, data, size);
    ok = ok && fileSink.flush(file);
    ok = ok && fileSink.sync(file);
    // Close comes first in the expression so the file is closed even after a failed write.
    ok = fileSink.close(file) && ok;
    ok = ok && fileSink.rename(tempPath, path);
    if (!ok) fileSink.remove(tempPath);
    return ok;
}

bool promptFileName(const char* prompt10, const char* extension) {
    constexpr int TYPED_MAX = 8;
    setField(fileName, sizeof fileName, "default");
    promptText(prompt10, TYPED_MAX, fileName);
    if (quitRequested()) return false;
    int length = fieldLength(fileName, TYPED_MAX);
    // For "level" the length is 5, so the extension starts at fileName + 5.
    setField(fileName + length, static_cast<int>(sizeof fileName) - length, extension);
    return true;
}
