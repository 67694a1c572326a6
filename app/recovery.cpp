#include "app/recovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/history.h"
#include "files/project.h"

namespace {

constexpr size_t RECOVERY_PATH_MAX = 4096;

// Makes every missing folder of `path` (an absolute one), private to the
// user as state folders are.
bool makeFolders(const char* path) {
    static char partial[RECOVERY_PATH_MAX];
    size_t length = std::strlen(path);
    if (length >= sizeof partial) return false;
    for (size_t i = 1; i <= length; i++) {
        if (path[i] != '/' && path[i] != '\0') continue;
        std::memcpy(partial, path, i);
        partial[i] = '\0';
        if (mkdir(partial, 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The state folder's path into `out`; false when there is none or it does
// not fit.
bool stateFolder(char* out, size_t size) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int n = -1;
    if (state && state[0] == '/') n = std::snprintf(out, size, "%s/braxo", state);
    else if (home && home[0] != '\0') n = std::snprintf(out, size, "%s/.local/state/braxo", home);
    return n > 0 && static_cast<size_t>(n) < size;
}

enum class Kept { Here, InStateFolder, Nowhere };

// The working folder first, then the state folder. `where` gets the
// state folder's file, or the folder tried, or "" when there is none.
Kept writeRecoveryFile(char* where, size_t size) {
    where[0] = '\0';
    if (saveProjectFile(RECOVERY_FILE_NAME)) return Kept::Here;
    if (!stateFolder(where, size)) return Kept::Nowhere;
    size_t folderLength = std::strlen(where);
    if (!makeFolders(where) || folderLength + 1 + sizeof RECOVERY_FILE_NAME > size) return Kept::Nowhere;
    std::snprintf(where + folderLength, size - folderLength, "/%s", RECOVERY_FILE_NAME);
    if (saveProjectFile(where)) return Kept::InStateFolder;
    where[folderLength] = '\0';
    return Kept::Nowhere;
}

// One line: where the changes went, or which places refused them and why.
void report(Kept kept, const char* where, int error) {
    if (kept == Kept::Here) {
        std::fprintf(stderr, "braxo: unsaved changes kept in %s\n", RECOVERY_FILE_NAME);
    } else if (kept == Kept::InStateFolder) {
        std::fprintf(stderr, "braxo: unsaved changes kept in %s\n", where);
    } else {
        const char* why = error != 0 ? std::strerror(error) : "the write failed";
        if (*where)
            std::fprintf(stderr, "braxo: unsaved changes not kept: %s cannot be written here or in %s (%s)\n",
                         RECOVERY_FILE_NAME, where, why);
        else
            std::fprintf(stderr,
                         "braxo: unsaved changes not kept: %s cannot be written here (%s) and no state folder "
                         "is set (XDG_STATE_HOME, HOME)\n",
                         RECOVERY_FILE_NAME, why);
    }
}

// Writes the file and counts the changes from here on, also after a
// failure, so a full disk is not tried again after every key.
Kept keepNow(char* where, size_t size, int& error) {
    Kept kept = writeRecoveryFile(where, size);
    error = errno;
    historyMarkKept();
    return kept;
}

}  // namespace

void keepChangesEveryFew() {
    if (historyChangesSinceKept() < RECOVERY_EVERY_CHANGES) return;
    static char where[RECOVERY_PATH_MAX];
    int error = 0;
    Kept kept = keepNow(where, sizeof where, error);
    if (kept == Kept::Nowhere) report(kept, where, error);
}

bool keepUnsavedChanges() {
    if (historyAtSaved()) return true;
    static char where[RECOVERY_PATH_MAX];
    int error = 0;
    Kept kept = keepNow(where, sizeof where, error);
    report(kept, where, error);
    return kept != Kept::Nowhere;
}
