// The editor: no arguments, one window, until Ctrl-Q or the window closes.
#include "app/startup.h"
#include "platform/sdl_display.h"

int main() {
    if (!sdlOpen()) return 1;
    int status = editorMain();
    sdlClose();
    return status;
}
