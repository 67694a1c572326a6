#include "core/title.h"

#include "platform/keyboard.h"

// Not built yet: waits for one key on a blank screen.
void showTitleImage() { readKey(); }
