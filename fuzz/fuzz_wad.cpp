// The texture file on any bytes, read as the editor reads it: the palette
// at start-up, then the browser's header, directory, miptex names and
// pictures while the arrows step through every lump and Enter takes one.
// The readers only open files, so each input goes through a file.
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/palette.h"
#include "core/world.h"
#include "edit/texture.h"
#include "platform/font.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

namespace {

std::string keys() {
    std::string k;
    for (int i = 0; i < 12; i++) k += std::string(1, '\0') + '\x4d';  // right arrow
    for (int i = 0; i < 3; i++) k += std::string(1, '\0') + '\x4b';   // left arrow
    return k + "\r\r";  // Enter; one more for a message that waits
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/braxo-fuzz-wad-" + std::to_string(::getpid()) + ".wad";
    static const std::string script = keys();
    static const bool cleanUp = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)cleanUp;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;

    textStyle.txo_font = fontBuiltin();
    loadPalette(path.c_str());
    resetTextureBrowser();
    char name[16] = "ecop1_6";
    headlessStart(reinterpret_cast<const uint8_t*>(script.data()), script.size());
    int taken = browseTextures(path.c_str(), name);
    if (quitRequested()) __builtin_trap();  // the browser would not end
    // The name the browser gives a face always fits its field.
    if (taken && fieldLength(name, 16) > 15) __builtin_trap();
    return 0;
}
