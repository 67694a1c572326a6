/*
 * Sends key waits and frame presentation to the current backend, with a scripted keyboard as the
 * default. readKey and pollKey test the quit flag before touching the backend and again
 * afterwards, because the wait itself may raise the request. headlessStart resets the script, the
 * present count and the quit flag together; the title carries over.
 */
#include "platform/keyboard.h"

#include <csignal>
#include <cstring>

#include "platform/grx.h"
#include "platform/headless.h"
#include "platform/vga.h"

namespace {

// Borrowed, not copied: the caller's bytes must stay valid while keys are still read.
const uint8_t* scriptKeys = nullptr;
size_t scriptCount = 0;
size_t scriptPos = 0;
int presents = 0;
char title[WINDOW_TITLE_MAX + 1] = "BRAXO";
// A QuitCause; sig_atomic_t so that a signal handler may set it.
volatile std::sig_atomic_t quitRequest = static_cast<int>(QuitCause::None);

int headlessWaitKey() {
    if (scriptPos < scriptCount) return scriptKeys[scriptPos++];
    // The 0 returned next never reaches readKey's caller, which gets KEY_ESCAPE instead.
    requestQuit(QuitCause::KeysRanOut);
    return 0;
}

void headlessPresent() {
    if (grFrameDirty || grPaletteDirty || vgaDirty) presents++;
    grFrameDirty = grPaletteDirty = vgaDirty = false;
}

int headlessPollKey(int) {
    // The wait time is ignored, so a scripted poll returns at once.
    if (scriptPos < scriptCount && scriptKeys[scriptPos] == KEY_ESCAPE) return scriptKeys[scriptPos++];
    return -1;
}

const PlatformBackend headlessBackend = {headlessWaitKey, headlessPresent, nullptr, headlessPollKey};
const PlatformBackend* current = &headlessBackend;

}  // namespace

void platformSetBackend(const PlatformBackend* backend) {
    current = backend ? backend : &headlessBackend;
}

void headlessStart(const uint8_t* keys, size_t count) {
    scriptKeys = keys;
    scriptCount = count;
    scriptPos = 0;
    presents = 0;
    current = &headlessBackend;
    clearQuitRequest();
}

size_t headlessKeysUsed() { return scriptPos; }
int headlessPresentCount() { return presents; }

void setWindowTitle(const char* text) {
    char next[sizeof title];
    std::strncpy(next, text, WINDOW_TITLE_MAX);
    // strncpy writes no terminator when the text fills the limit. Comparing after the cut makes
    // titles differing only past 63 characters equal.
    next[WINDOW_TITLE_MAX] = '\0';
    if (std::strcmp(next, title) == 0) return;
    std::memcpy(title, next, sizeof title);
    if (current->setTitle) current->setTitle(title);
}

const char* windowTitle() { return title; }

int readKey() {
    if (quitRequested()) return KEY_ESCAPE;
    current->present();
    int key = current->waitKey() & 0xFF;
    return quitRequested() ? KEY_ESCAPE : key;
}

int pollKey(int waitMs) {
    if (quitRequested()) return KEY_ESCAPE;
    current->present();
    int key = current->pollKey ? current->pollKey(waitMs) : headlessPollKey(waitMs);
    if (quitRequested()) return KEY_ESCAPE;
    // The sign is tested before masking, since -1 & 0xFF would be 255, a key byte.
    return key < 0 ? -1 : key & 0xFF;
}

void requestQuit(QuitCause cause) {
    if (quitRequest == static_cast<int>(QuitCause::None)) quitRequest = static_cast<int>(cause);
}

bool quitRequested() { return quitRequest != static_cast<int>(QuitCause::None); }
QuitCause quitCause() { return static_cast<QuitCause>(quitRequest); }
void clearQuitRequest() { quitRequest = static_cast<int>(QuitCause::None); }
