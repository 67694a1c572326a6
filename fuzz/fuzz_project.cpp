// The project loader on any bytes, and everything a loaded level then
// meets: the view, the redraw and the map export. A file that loads saves
// back to the same bytes (the selections aside, which loading brings
// within the records).
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/loop.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/font.h"
#include "view/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        resetWorld();
        textStyle.txo_font = fontBuiltin();
        started = true;
    }
    editorState.brushCount = 0;
    editorState.entityCount = 0;
    LoadResult r = parseProject(data, size);
    if (r.status != LoadStatus::Loaded) return 0;

    std::vector<uint8_t> again(projectSize());
    if (projectBytes(again.data(), again.size()) != size) __builtin_trap();
    if (std::memcmp(again.data(), data, size - 8) != 0) __builtin_trap();

    transformView(kStartView.yaw, kStartView.pitch);
    drawScreen();
    std::vector<char> map(mapSizeBound());
    size_t length = formatMap(map.data(), map.size());
    if (length == 0 || length > map.size()) __builtin_trap();
    return 0;
}
