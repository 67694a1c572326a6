/*
 * Turns the text of a build configuration into a BuildConfig, one line at a time. parseBuildConfig
 * sets the defaults, cuts the text at newlines and hands each piece to parseLine, which writes
 * straight into the caller's config. Lines and keys travel as pointer and length into the caller's
 * text, without a terminator, until a value is copied. The first error stops the reading and puts
 * the defaults back, so settings from earlier lines do not survive it.
 */
#include "files/build_config.h"

#include <cstdio>
#include <cstring>

#include "platform/command_words.h"

const char* const kBuildStepNames[BUILD_STEP_COUNT] = {"qbsp", "vis", "light"};
const char* const kBuildStepDefaults[BUILD_STEP_COUNT] = {"qbsp {map}", "vis {bsp}", "light {bsp}"};

namespace {

// The longest time limit a file may give: a day.
constexpr long TIMEOUT_MAX_SECONDS = 86400;

// Counting '\r' as blank lets files with CRLF line ends parse like those with LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Line {
    const char* s;
    size_t n;
};

Line trimmed(const char* s, size_t n) {
    while (n > 0 && isBlank(*s)) s++, n--;
    while (n > 0 && isBlank(s[n - 1])) n--;
    return {s, n};
}

// The key is cut to 40 characters so that message and key fit the 96 bytes of `text`; the
// precision is needed because a key has no terminator.
ConfigError broken(int line, const char* what, Line key = {"", 0}) {
    ConfigError e{line, {}};
    std::snprintf(e.text, sizeof e.text, "%s%.*s", what, static_cast<int>(key.n > 40 ? 40 : key.n), key.s);
    return e;
}

BuildSetting* settingFor(BuildConfig& c, Line key) {
    auto is = [&](const char* name) { return key.n == std::strlen(name) && std::memcmp(key.s, name, key.n) == 0; };
    for (int i = 0; i < BUILD_STEP_COUNT; i++)
        if (is(kBuildStepNames[i])) return &c.step[i];
    if (is("game")) return &c.game;
    if (is("copy_to")) return &c.copyTo;
    return nullptr;
}

// At most six digits are taken, so the sum stays within 999999 and cannot overflow a long before
// the range test. `out` is written only on success.
bool parseSeconds(Line v, int& out) {
    if (v.n == 0 || v.n > 6) return false;
    long seconds = 0;
    for (size_t i = 0; i < v.n; i++) {
        if (v.s[i] < '0' || v.s[i] > '9') return false;
        seconds = seconds * 10 + (v.s[i] - '0');
    }
    if (seconds > TIMEOUT_MAX_SECONDS) return false;
    out = static_cast<int>(seconds);
    return true;
}

// A folder, written with or without one pair of double quotes around it.
Line unquoted(Line v) {
    if (v.n >= 2 && v.s[0] == '"' && v.s[v.n - 1] == '"') return {v.s + 1, v.n - 2};
    return v;
}

ConfigError parseLine(Line line, int number, BuildConfig& c, bool& timeoutNamed) {
    line = trimmed(line.s, line.n);
    if (line.n == 0 || line.s[0] == '#') return {0, {}};
    // The first '=' divides the line, so a value may hold more of them: `vis = a=b` gives `a=b`.
    const char* eq = static_cast<const char*>(std::memchr(line.s, '=', line.n));
    if (!eq) return broken(number, "expected key = value");
    Line key = trimmed(line.s, static_cast<size_t>(eq - line.s));
    Line value = trimmed(eq + 1, line.n - static_cast<size_t>(eq - line.s) - 1);
    // A value of exactly BUILD_VALUE_MAX bytes is refused too, as the terminator needs one. Quotes
    // around a folder still count here.
    if (value.n >= static_cast<size_t>(BUILD_VALUE_MAX)) return broken(number, "value too long for ", key);
    if (std::memchr(value.s, '\0', value.n)) return broken(number, "a NUL byte in the value of ", key);
    if (key.n == 7 && std::memcmp(key.s, "timeout", 7) == 0) {
        if (timeoutNamed) return broken(number, "given twice: ", key);
        timeoutNamed = true;
        if (!parseSeconds(value, c.timeoutSeconds)) return broken(number, "timeout is not a number of seconds 0..86400");
        return {0, {}};
    }
    BuildSetting* s = settingFor(c, key);
    if (!s) return broken(number, "unknown key ", key);
    if (s->named) return broken(number, "given twice: ", key);
    if (s == &c.copyTo) value = unquoted(value);
    s->named = true;
    std::memcpy(s->value, value.s, value.n);
    s->value[value.n] = '\0';
    // An empty command is valid and is not split. For others only the status matters here, so a
    // malformed command is reported with its line number.
    if (s != &c.copyTo && value.n > 0) {
        static CommandWords words;
        SplitStatus split = splitCommandLine(s->value, nullptr, 0, words);
        if (split != SplitStatus::Ok) return broken(number, splitStatusText(split));
    }
    return {0, {}};
}

}  // namespace

void defaultBuildConfig(BuildConfig& config) {
    for (BuildSetting& s : config.step) s.named = false, s.value[0] = '\0';
    config.game.named = config.copyTo.named = false;
    config.game.value[0] = config.copyTo.value[0] = '\0';
    config.timeoutSeconds = DEFAULT_STEP_TIMEOUT_SECONDS;
}

ConfigError parseBuildConfig(const char* text, size_t size, BuildConfig& config) {
    defaultBuildConfig(config);
    bool timeoutNamed = false;
    int number = 1;
    for (size_t start = 0; start < size; number++) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = nl ? static_cast<size_t>(nl - text) : size;
        ConfigError e = parseLine({text + start, end - start}, number, config, timeoutNamed);
        if (e.line != 0) {
            defaultBuildConfig(config);
            return e;
        }
        // Without a final newline `end` is `size`, so this steps past it and the loop ends.
        start = end + 1;
    }
    return {0, {}};
}
