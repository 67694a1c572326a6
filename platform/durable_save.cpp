#include "platform/durable_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void* stdioCreate(const char* path) { return std::fopen(path, "wbx"); }

bool stdioSetMode(void* file, unsigned mode) {
    return fchmod(fileno(static_cast<FILE*>(file)), static_cast<mode_t>(mode)) == 0;
}

bool stdioWrite(void* file, const void* data, size_t size) {
    return std::fwrite(data, 1, size, static_cast<FILE*>(file)) == size;
}

bool stdioFlush(void* file) { return std::fflush(static_cast<FILE*>(file)) == 0; }

bool stdioSync(void* file) {
    int fd = fileno(static_cast<FILE*>(file));
    while (fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool stdioClose(void* file) { return std::fclose(static_cast<FILE*>(file)) == 0; }
bool stdioRename(const char* from, const char* to) { return std::rename(from, to) == 0; }
bool stdioRemove(const char* path) { return std::remove(path) == 0; }

// A file system that cannot sync a folder (EINVAL) has nothing more to
// make durable.
bool stdioSyncDir(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    while ((result = fsync(fd)) != 0 && errno == EINTR) {
    }
    bool ok = result == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Room for a typed path of 8 characters, its extension and our suffix; a
// longer path only comes from a caller outside the editor's prompt or
// from a symbolic link.
constexpr size_t TEMP_PATH_MAX = 4096;
// As many links in a row as the kernel follows itself.
constexpr int LINK_HOPS_MAX = 40;

// Copies `text` into `out` when it fits, with its NUL.
bool copyPath(char* out, const char* text) {
    size_t length = std::strlen(text);
    if (length >= TEMP_PATH_MAX) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// The folder part of `path`: "." for a bare name, "/" for a file in the root.
void folderOf(const char* path, char* dir) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(dir, ".");
        return;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(dir, path, length);
    dir[length] = '\0';
}

// The file a save to `path` replaces: `path`, or the file at the end of
// the symbolic links it starts (which need not exist yet). A relative link
// leads on from the folder the link is in.
bool followLinks(const char* path, char* out) {
    if (!copyPath(out, path)) return false;
    for (int hop = 0; hop < LINK_HOPS_MAX; hop++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        static char link[TEMP_PATH_MAX];
        ssize_t n = readlink(out, link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return false;
        link[n] = '\0';
        if (link[0] == '/') {
            std::memcpy(out, link, static_cast<size_t>(n) + 1);
            continue;
        }
        static char dir[TEMP_PATH_MAX];
        folderOf(out, dir);
        size_t dirLength = std::strlen(dir);
        if (dirLength + 1 + static_cast<size_t>(n) >= TEMP_PATH_MAX) return false;
        std::memcpy(out, dir, dirLength);
        out[dirLength] = '/';
        std::memcpy(out + dirLength + 1, link, static_cast<size_t>(n) + 1);
    }
    errno = ELOOP;
    return false;
}

// A file without any write bit stays protected also from a user the
// system would let write it (root): a rename in a writable folder would
// override that protection without a word.
bool writeProtected(const char* path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || access(path, W_OK) != 0;
}

// Only a regular file holds a level; anything else a save would replace
// by its rename, or write into.
bool replaceable(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
}

// A new file beside `path` (same directory, so the rename cannot cross
// file systems), never one that is there already: the process id keeps
// other runs' names apart and the count this run's, so names left by
// saves a signal ended never block a save. The bound only keeps a file
// system that answers "exists" to every name from hanging the editor.
void* createTemp(const char* path, char* tempPath) {
    constexpr int TEMP_ATTEMPTS_MAX = 1 << 20;
    static unsigned count = 0;
    size_t length = std::strlen(path);
    if (length + 32 > TEMP_PATH_MAX) return nullptr;
    for (int attempt = 0; attempt < TEMP_ATTEMPTS_MAX; attempt++) {
        std::snprintf(tempPath, TEMP_PATH_MAX, "%s.tmp%ld-%u", path, static_cast<long>(getpid()), count++);
        if (void* file = fileSink.create(tempPath)) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// A regular file that neither its mode nor this process's rights protect;
// errno says why not.
bool mayReplaceFile(const char* path, const struct stat& st) {
    if (!replaceable(st)) return false;
    if (!writeProtected(path, st)) return true;
    errno = EACCES;
    return false;
}

bool confirmed = true;

// Digits from `p`, at least one; where they end.
const char* digits(const char* p) {
    const char* start = p;
    while (*p >= '0' && *p <= '9') p++;
    return p > start ? p : nullptr;
}

bool endsWith(const char* text, size_t length, const char* end) {
    size_t n = std::strlen(end);
    return length >= n && std::memcmp(text + length - n, end, n) == 0;
}

}  // namespace

bool lastSaveConfirmed() { return confirmed; }

bool mayReplace(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && mayReplaceFile(path, st);
}

bool isSaveTempName(const char* name, char* saved, size_t savedSize) {
    const char* tmp = std::strstr(name, ".tmp");
    while (tmp && std::strstr(tmp + 1, ".tmp")) tmp = std::strstr(tmp + 1, ".tmp");
    if (!tmp) return false;
    const char* p = digits(tmp + 4);
    if (p && *p == '-') p = digits(p + 1);
    size_t stem = static_cast<size_t>(tmp - name);
    if (!p || *p != '\0' || !(endsWith(name, stem, ".brx") || endsWith(name, stem, ".map"))) return false;
    if (stem >= savedSize) return false;
    std::memcpy(saved, name, stem);
    saved[stem] = '\0';
    return true;
}

const FileSink kStdioSink = {stdioCreate, stdioSetMode, stdioWrite,  stdioFlush,  stdioSync,
                             stdioClose,  stdioRename,  stdioRemove, stdioSyncDir};
FileSink fileSink = kStdioSink;

bool saveReplacing(const char* path, const void* data, size_t size) {
    static char target[TEMP_PATH_MAX];
    static char tempPath[TEMP_PATH_MAX];
    errno = 0;
    confirmed = true;
    if (!followLinks(path, target)) return false;
    struct stat old;
    bool replacing = stat(target, &old) == 0;
    if (replacing && !mayReplaceFile(target, old)) return false;
    void* file = createTemp(target, tempPath);
    if (!file) return false;
    bool ok = !replacing || fileSink.setMode(file, old.st_mode & 07777);
    ok = ok && fileSink.write(file, data, size);
    ok = ok && fileSink.flush(file);
    ok = ok && fileSink.sync(file);
    ok = fileSink.close(file) && ok;
    ok = ok && fileSink.rename(tempPath, target);
    if (!ok) {
        // The step's reason is what the caller shows, not the clean-up's.
        const int reason = errno;
        fileSink.remove(tempPath);
        errno = reason;
        return false;
    }
    folderOf(target, tempPath);
    confirmed = fileSink.syncDir(tempPath);
    return true;
}
