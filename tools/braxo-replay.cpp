// Runs the editor from start-up with the headless display and the bytes of
// a key file as the keyboard:  braxo-replay KEYFILE [--screenshot OUT.png]
// Exits 0 at Ctrl-Q, 3 when the keys ran out first.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "platform/headless.h"
#include "platform/screenshot.h"
#include "platform/whole_file.h"

namespace {

const char* screenshotPath = nullptr;

int finish(int status) {
    if (screenshotPath && !writeScreenshotPng(screenshotPath)) {
        std::fprintf(stderr, "braxo-replay: cannot write %s\n", screenshotPath);
        return 1;
    }
    return status;
}

int usage() {
    std::fprintf(stderr, "usage: braxo-replay KEYFILE [--screenshot OUT.png]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* keyFile = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshotPath = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0) return usage(), 0;
        else if (!keyFile) keyFile = argv[i];
        else return usage();
    }
    if (!keyFile) return usage();
    static std::vector<uint8_t> keys;
    if (readWholeFile(keyFile, keys, SIZE_MAX, FileKind::AnyStream) != ReadStatus::Ok) {
        std::fprintf(stderr, "braxo-replay: cannot read %s\n", keyFile);
        return 2;
    }
    headlessStart(keys.data(), keys.size());
    return finish(editorMain());
}
