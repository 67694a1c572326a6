// The null platform: the same frame and palette, no window, and a keyboard
// that plays back a fixed string of bytes. Used by tests and scripted runs.
#pragma once
#include <cstddef>
#include <cstdint>

// Called when the editor asks for a key after the last one was played. It
// must not return: a scripted run writes its screenshot and exits, a test
// harness unwinds to its caller.
using KeysOutHandler = void (*)();

// Makes the headless display the backend and queues `count` key bytes.
void headlessStart(const uint8_t* keys, size_t count, KeysOutHandler onKeysOut);
// How many queued bytes readKey has handed out so far.
size_t headlessKeysUsed();
// How many frames were presented (a frame counts when it changed).
int headlessPresentCount();
