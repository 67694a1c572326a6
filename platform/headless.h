// The null platform: the same frame and palette, no window, and a keyboard
// that plays back a fixed string of bytes. Used by tests and scripted runs.
#pragma once
#include <cstddef>
#include <cstdint>

// Makes the headless display the backend, queues `count` key bytes and
// clears any quit request. A key asked for after the last one requests a
// quit (QuitCause::KeysRanOut), so the run ends as at a closed window.
void headlessStart(const uint8_t* keys, size_t count);
// How many queued bytes readKey has handed out so far.
size_t headlessKeysUsed();
// How many frames were presented (a frame counts when it changed).
int headlessPresentCount();
