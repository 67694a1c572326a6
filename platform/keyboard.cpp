#include "platform/keyboard.h"

#include <cstdlib>
#include <cstring>

#include "platform/grx.h"
#include "platform/headless.h"
#include "platform/vga.h"

namespace {

const uint8_t* scriptKeys = nullptr;
size_t scriptCount = 0;
size_t scriptPos = 0;
KeysOutHandler keysOut = nullptr;
int presents = 0;

int headlessWaitKey() {
    if (scriptPos < scriptCount) return scriptKeys[scriptPos++];
    if (keysOut) keysOut();
    // A handler that returned, or none: a scripted run without keys ends.
    std::exit(3);
}

void headlessPresent() {
    if (grFrameDirty || grPaletteDirty || vgaDirty) presents++;
    grFrameDirty = grPaletteDirty = vgaDirty = false;
}

const PlatformBackend headlessBackend = {headlessWaitKey, headlessPresent};
const PlatformBackend* current = &headlessBackend;

}  // namespace

void platformSetBackend(const PlatformBackend* backend) {
    current = backend ? backend : &headlessBackend;
}

void headlessStart(const uint8_t* keys, size_t count, KeysOutHandler onKeysOut) {
    scriptKeys = keys;
    scriptCount = count;
    scriptPos = 0;
    keysOut = onKeysOut;
    presents = 0;
    current = &headlessBackend;
}

size_t headlessKeysUsed() { return scriptPos; }
int headlessPresentCount() { return presents; }

int readKey() {
    current->present();
    return current->waitKey() & 0xFF;
}
