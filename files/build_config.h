// The build's configuration, build.cfg: one `key = value` a line, `#`
// starting a comment line. Keys: qbsp, vis, light (the build's steps, in
// that order), game, copy_to, timeout. Text in, settings out; a broken
// line is named by its number and nothing of the file is taken.
#pragma once
#include <cstddef>

enum BuildStepIndex { STEP_QBSP, STEP_VIS, STEP_LIGHT, BUILD_STEP_COUNT };

// A line's longest value, and the longest line.
constexpr int BUILD_VALUE_MAX = 2048;

struct BuildSetting {
    bool named;  // the file gives the key (an empty value then means: skip)
    char value[BUILD_VALUE_MAX];
};

// With no time limit in the file, each step may run this long.
constexpr int DEFAULT_STEP_TIMEOUT_SECONDS = 1800;

struct BuildConfig {
    BuildSetting step[BUILD_STEP_COUNT];
    BuildSetting game;
    BuildSetting copyTo;
    int timeoutSeconds;  // 0: no limit
};

// The step names as the file and the messages spell them, and the command
// line each runs with when the file does not name it.
extern const char* const kBuildStepNames[BUILD_STEP_COUNT];
extern const char* const kBuildStepDefaults[BUILD_STEP_COUNT];

// Every key unnamed, the default time limit.
void defaultBuildConfig(BuildConfig& config);

struct ConfigError {
    int line;  // 0: no error
    char text[96];
};

// Reads the text of a build.cfg over the defaults. On a broken line,
// returns its number and what is wrong, leaving `config` at the defaults.
ConfigError parseBuildConfig(const char* text, size_t size, BuildConfig& config);
