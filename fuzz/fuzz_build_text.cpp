// The build's own readers on any bytes: build.cfg, a point file, and each
// configured command line taken apart with its placeholders. A file that
// reads leaves values that fit their fields and words that fit the text.
#include <cstdint>
#include <cstring>

#include "files/build_config.h"
#include "files/point_file.h"
#include "platform/command_words.h"

namespace {

BuildConfig config;
PointTrail trail;
CommandWords words;

void checkWords(const char* line) {
    const Placeholder values[] = {{"{map}", "/a b/\"c\";$d.map"}, {"{bsp}", "/x.bsp"}, {"{name}", ""}};
    if (splitCommandLine(line, values, 3, words) != SplitStatus::Ok) return;
    if (words.count < 1 || words.count > COMMAND_WORDS_MAX || words.word[words.count] != nullptr) __builtin_trap();
    for (int i = 0; i < words.count; i++)
        if (words.word[i] < words.text || words.word[i] >= words.text + sizeof words.text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ConfigError e = parseBuildConfig(text, size, config);
    if (e.line == 0) {
        for (const BuildSetting& s : config.step) {
            if (std::memchr(s.value, '\0', sizeof s.value) == nullptr) __builtin_trap();
            checkWords(s.value);
        }
        checkWords(config.game.value);
    }
    PointFileResult r = parsePointFile(text, size, trail);
    if (r.status == PointFileStatus::Loaded && (trail.count < 1 || trail.count > MAX_TRAIL_POINTS)) __builtin_trap();
    if (r.status != PointFileStatus::Loaded && trail.count != 0) __builtin_trap();
    return 0;
}
