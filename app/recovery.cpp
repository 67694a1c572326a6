#include "app/recovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/history.h"
#include "edit/prompt.h"
#include "files/project.h"
#include "platform/durable_save.h"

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

// The recovery file `number` in `folder` ("" the working folder): 0 is
// autosave.brx, 1 to 9 the earlier runs' autosave-N.brx. `extension`
// false leaves ".brx" off, as Ctrl-L is typed.
bool recoveryPath(char* out, size_t size, const char* folder, int number, bool extension = true) {
    const char* slash = folder[0] != '\0' ? "/" : "";
    const char* ext = extension ? ".brx" : "";
    int n = number == 0 ? std::snprintf(out, size, "%s%sautosave%s", folder, slash, ext)
                        : std::snprintf(out, size, "%s%sautosave-%d%s", folder, slash, number, ext);
    return n > 0 && static_cast<size_t>(n) < size;
}

// This run's recovery file once written: where, and which file it is, so
// that a later write of the run replaces it, and only it. A file another
// run wrote there since is an earlier run's like any other.
struct OwnFile {
    char path[RECOVERY_PATH_MAX];
    dev_t device;
    ino_t inode;
};
OwnFile own;

bool isOwnFile(const char* path) {
    struct stat st;
    return own.path[0] != '\0' && std::strcmp(own.path, path) == 0 && stat(path, &st) == 0 &&
           st.st_dev == own.device && st.st_ino == own.inode;
}

void rememberOwnFile(const char* path) {
    struct stat st;
    if (std::strlen(path) >= sizeof own.path || stat(path, &st) != 0) return;
    std::strcpy(own.path, path);
    own.device = st.st_dev;
    own.inode = st.st_ino;
}

// Whether an earlier autosave.brx may move aside: a file a save could
// replace, or a link (which moves as it is, its file untouched) unless it
// leads to something that is no regular file.
bool movable(const char* path, const struct stat& st) {
    if (!S_ISLNK(st.st_mode)) return mayReplace(path);
    struct stat target;
    if (stat(path, &target) != 0 || S_ISREG(target.st_mode)) return true;
    errno = EINVAL;
    return false;
}

// Moves an earlier run's autosave.brx to autosave-1.brx, each earlier one
// a number up, the last dropped. False, having replaced nothing, when the
// folder cannot take a new file so: the one there may not be moved, or a
// rename failed.
bool moveEarlierAside(const char* folder) {
    char from[RECOVERY_PATH_MAX], to[RECOVERY_PATH_MAX];
    struct stat st;
    if (!recoveryPath(from, sizeof from, folder, 0)) return false;
    if (lstat(from, &st) != 0) return errno == ENOENT;
    if (!movable(from, st)) return false;
    for (int n = RECOVERY_EARLIER_KEPT - 1; n >= 0; n--) {
        if (!recoveryPath(from, sizeof from, folder, n) || !recoveryPath(to, sizeof to, folder, n + 1)) return false;
        if (std::rename(from, to) != 0 && errno != ENOENT) return false;
    }
    return true;
}

// The file in `folder`, written into `path`.
bool writeIn(const char* folder, char* path, size_t size) {
    if (!recoveryPath(path, size, folder, 0)) return false;
    if (!isOwnFile(path) && !moveEarlierAside(folder)) return false;
    if (!saveProjectFile(path)) return false;
    rememberOwnFile(path);
    return true;
}

enum class Kept { Here, InStateFolder, Nowhere };

// The working folder first, then the state folder. `where` gets the
// state folder's file, or the folder tried, or "" when there is none.
Kept writeRecoveryFile(char* where, size_t size) {
    static char path[RECOVERY_PATH_MAX];
    where[0] = '\0';
    if (writeIn("", path, sizeof path)) return Kept::Here;
    int error = errno;
    if (!stateFolder(where, size)) return Kept::Nowhere;
    if (!makeFolders(where)) return Kept::Nowhere;
    if (writeIn(where, path, sizeof path)) {
        std::snprintf(where, size, "%s", path);
        return Kept::InStateFolder;
    }
    if (errno == 0) errno = error;
    return Kept::Nowhere;
}

// One line: where the changes went, or which places refused them and why.
void report(Kept kept, const char* where, int error) {
    const char* unconfirmed = lastSaveConfirmed() ? "" : " (not confirmed on disk)";
    if (kept == Kept::Here) {
        std::fprintf(stderr, "braxo: unsaved changes kept in %s%s\n", RECOVERY_FILE_NAME, unconfirmed);
    } else if (kept == Kept::InStateFolder) {
        std::fprintf(stderr, "braxo: unsaved changes kept in %s%s\n", where, unconfirmed);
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
    errno = 0;
    Kept kept = writeRecoveryFile(where, size);
    error = errno;
    historyMarkKept();
    return kept;
}

// ---- at start ----

// The text shown over the first screen; empty when there is none or it
// was shown.
char startNotice[2 * RECOVERY_PATH_MAX + 64];

// One line on standard error, and the notice when it is the first.
void tell(const char* text) {
    std::fprintf(stderr, "braxo: %s\n", text);
    if (startNotice[0] != '\0') return;
    size_t length = std::strlen(text) < sizeof startNotice ? std::strlen(text) : sizeof startNotice - 1;
    std::memcpy(startNotice, text, length);
    startNotice[length] = '\0';
    // The notice is a sentence; the line on stderr follows the program's name.
    if (startNotice[0] >= 'a' && startNotice[0] <= 'z') startNotice[0] = static_cast<char>(startNotice[0] - 'a' + 'A');
}

// The newest recovery file of the folder, and how many older ones lie
// beside it.
void tellRecoveryFiles(const char* folder) {
    int newest = -1, older = 0;
    for (int n = 0; n <= RECOVERY_EARLIER_KEPT; n++) {
        char path[RECOVERY_PATH_MAX];
        struct stat st;
        if (!recoveryPath(path, sizeof path, folder, n) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (newest < 0) newest = n;
        else older++;
    }
    if (newest < 0) return;
    char path[RECOVERY_PATH_MAX], typed[RECOVERY_PATH_MAX], more[64] = "";
    recoveryPath(path, sizeof path, folder, newest);
    recoveryPath(typed, sizeof typed, folder, newest, false);
    if (older > 0) std::snprintf(more, sizeof more, " (%d older beside it, autosave-N.brx)", older);
    char line[3 * RECOVERY_PATH_MAX];
    std::snprintf(line, sizeof line, "recovery file %s: Ctrl-L %s to open it%s", path, typed, more);
    tell(line);
}

// A save's temporary file holds the whole new file until its rename: one
// still there was cut short after it may have been written whole.
void tellUnfinishedSaves(const char* folder) {
    DIR* dir = opendir(folder[0] != '\0' ? folder : ".");
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        char saved[RECOVERY_PATH_MAX];
        if (!isSaveTempName(entry->d_name, saved, sizeof saved)) continue;
        const char* slash = folder[0] != '\0' ? "/" : "";
        char line[4 * RECOVERY_PATH_MAX];
        std::snprintf(line, sizeof line, "unfinished save %s%s%s may hold newer work than %s%s%s", folder, slash,
                      entry->d_name, folder, slash, saved);
        tell(line);
    }
    closedir(dir);
}

// Words of the notice into rows of the prompt line's width, the last on
// the prompt line and the others above it; a word longer than a row is
// cut where the row ends.
constexpr int NOTICE_COLUMNS = (GR_SCREEN_WIDTH - PROMPT_X) / GR_FONT_WIDTH;
constexpr int NOTICE_ROWS_MAX = 8;
constexpr int NOTICE_ROW_STEP = PROMPT_Y - HEADING_Y;

int wrapNotice(const char* text, const char* rows[], int lengths[]) {
    int count = 0;
    while (*text != '\0' && count < NOTICE_ROWS_MAX) {
        int length = static_cast<int>(std::strlen(text));
        int cut = length;
        if (length > NOTICE_COLUMNS) {
            cut = NOTICE_COLUMNS;
            while (cut > 0 && text[cut] != ' ') cut--;
            if (cut == 0) cut = NOTICE_COLUMNS;
        }
        rows[count] = text;
        lengths[count++] = cut;
        text += cut;
        while (*text == ' ') text++;
    }
    return count;
}

}  // namespace

void resetRecovery() {
    own.path[0] = '\0';
    startNotice[0] = '\0';
}

void findRecoveryFiles() {
    startNotice[0] = '\0';
    char state[RECOVERY_PATH_MAX];
    bool hasState = stateFolder(state, sizeof state);
    tellRecoveryFiles("");
    if (hasState) tellRecoveryFiles(state);
    tellUnfinishedSaves("");
    if (hasState) tellUnfinishedSaves(state);
}

void showStartNotice() {
    if (startNotice[0] == '\0') return;
    const char* rows[NOTICE_ROWS_MAX];
    int lengths[NOTICE_ROWS_MAX];
    int count = wrapNotice(startNotice, rows, lengths);
    for (int i = 0; i < count; i++) {
        int y = PROMPT_Y - NOTICE_ROW_STEP * (count - 1 - i);
        clearPromptLine(y);
        GrDrawString(rows[i], lengths[i], PROMPT_X, y, &textStyle);
    }
    startNotice[0] = '\0';
}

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

bool isRecoveryFileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    char own[RECOVERY_PATH_MAX];
    for (int n = 0; n <= RECOVERY_EARLIER_KEPT; n++)
        if (recoveryPath(own, sizeof own, "", n) && std::strcmp(name, own) == 0) return true;
    return false;
}
