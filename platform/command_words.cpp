/*
 * Takes a configured command line apart into words and finds the executable file a program name
 * stands for. splitCommandLine collects each word without its quotes in a scratch buffer, then
 * appendWord copies it into out.text with placeholders filled in. The entries of out.word point
 * into that text and end with a null pointer, so a plain copy of the struct would still point into
 * the first one. findProgram works on a name alone, testing it directly when it has a slash and
 * searching PATH otherwise.
 */
#include "platform/command_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends `n` bytes at out.text[used]; false when they do not fit with the NUL.
bool append(CommandWords& out, size_t& used, const char* s, size_t n) {
    // The extra byte keeps room for the NUL after whatever is appended.
    if (used + n + 1 > sizeof out.text) return false;
    std::memcpy(out.text + used, s, n);
    used += n;
    return true;
}

// The first match in table order wins, which matters when one name begins another. An empty name
// is skipped: it would match everywhere and never move appendWord forward.
const Placeholder* placeholderAt(const char* s, size_t left, const Placeholder* p, int count) {
    for (int i = 0; i < count; i++) {
        size_t n = std::strlen(p[i].name);
        if (n > 0 && n <= left && std::memcmp(s, p[i].name, n) == 0) return &p[i];
    }
    return nullptr;
}

// One raw word (quotes already taken out) into the text, placeholders replaced.
bool appendWord(CommandWords& out, size_t& used, const char* raw, size_t n, const Placeholder* p, int count) {
    // A replaced value is not scanned again, and splitting is already done, so blanks, quotes or
    // placeholder names inside it stay literal. A {map} of "/a b.map" remains one word.
    for (size_t i = 0; i < n;) {
        if (const Placeholder* hit = placeholderAt(raw + i, n - i, p, count)) {
            if (!append(out, used, hit->value, std::strlen(hit->value))) return false;
            i += std::strlen(hit->name);
        } else {
            if (!append(out, used, raw + i, 1)) return false;
            i++;
        }
    }
    // An empty word has had no append to make room for its end.
    if (used == sizeof out.text) return false;
    out.text[used++] = '\0';
    return true;
}

// The regular file test is needed because directories usually pass the X_OK check too.
bool isExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// `dir` may be a slice of PATH with no NUL at its end, hence the explicit length. A result cut
// short is refused, as it would name another file.
bool joinPath(char* out, size_t size, const char* dir, size_t dirLength, const char* name) {
    int n = std::snprintf(out, size, "%.*s/%s", static_cast<int>(dirLength), dir, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

SplitStatus splitCommandLine(const char* line, const Placeholder* placeholders, int placeholderCount,
                             CommandWords& out) {
    out.count = 0;
    out.word[0] = nullptr;
    size_t used = 0;
    static char raw[COMMAND_TEXT_MAX];
    const char* s = line;
    for (;;) {
        while (isBlank(*s)) s++;
        if (*s == '\0') break;
        size_t n = 0;
        bool quoted = false;
        // Quotes may open and close inside a word: a"b c"d gives "ab cd". A bare pair of quotes
        // gives an empty word, which is kept.
        for (; *s != '\0' && (quoted || !isBlank(*s)); s++) {
            if (*s == '"') {
                quoted = !quoted;
                continue;
            }
            if (n + 1 >= sizeof raw) return SplitStatus::TooLong;
            raw[n++] = *s;
        }
        if (quoted) return SplitStatus::OpenQuote;
        // Checked before the word is stored; the closing null takes one entry beyond
        // COMMAND_WORDS_MAX.
        if (out.count == COMMAND_WORDS_MAX) return SplitStatus::TooManyWords;
        size_t start = used;
        if (!appendWord(out, used, raw, n, placeholders, placeholderCount)) return SplitStatus::TooLong;
        out.word[out.count++] = out.text + start;
        // Closing the list after each word keeps it well formed when a later word fails.
        out.word[out.count] = nullptr;
    }
    return out.count == 0 ? SplitStatus::Empty : SplitStatus::Ok;
}

const char* splitStatusText(SplitStatus status) {
    switch (status) {
    case SplitStatus::Ok: return "ok";
    case SplitStatus::Empty: return "no program named";
    case SplitStatus::OpenQuote: return "a quote is not closed";
    case SplitStatus::TooLong: return "the command line is too long";
    case SplitStatus::TooManyWords: return "the command line has too many words";
    }
    return "?";
}

bool findProgram(const char* name, const char* folder, char* out, size_t size) {
    // For a name with a slash this copy is the result. A relative one is tested against `folder`
    // but returned as given, so it must be started from there.
    int n = std::snprintf(out, size, "%s", name);
    if (n < 0 || static_cast<size_t>(n) >= size || name[0] == '\0') return false;
    if (std::strchr(name, '/')) {
        if (name[0] == '/') return isExecutableFile(name);
        char full[4096];
        if (!joinPath(full, sizeof full, folder, std::strlen(folder), name)) return false;
        return isExecutableFile(full);
    }
    const char* path = std::getenv("PATH");
    if (!path) path = "/usr/local/bin:/usr/bin:/bin";
    for (const char* dir = path;;) {
        const char* end = std::strchr(dir, ':');
        // The last entry has no colon and runs to the end of the string.
        size_t length = end ? static_cast<size_t>(end - dir) : std::strlen(dir);
        // An empty entry would mean the folder the build runs in: a level's
        // folder is no place programs are taken from.
        if (length > 0 && dir[0] == '/') {
            char candidate[4096];
            if (joinPath(candidate, sizeof candidate, dir, length, name) && isExecutableFile(candidate)) {
                std::snprintf(out, size, "%s", candidate);
                // A match too long for `out` ends the search with false; later folders are not
                // tried.
                return std::strlen(candidate) < size;
            }
        }
        if (!end) break;
        dir = end + 1;
    }
    return false;
}
