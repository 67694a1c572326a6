// The project loader on any bytes, and everything a loaded level then
// meets: the view, the redraw and the map export. A file that loads saves
// back to the same bytes (the selections aside, which loading brings
// within the records), and loads the same inside the undo history's
// bracket for a load, over the level the input before left, whose undo
// and redo then lead back to either level byte for byte, the faces'
// alignment and the extra keys of its section included.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/loop.h"
#include "core/extra_keys.h"
#include "core/history.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/font.h"
#include "view/panel.h"
#include "view/view.h"

namespace {

// Every record and the editor state, as the load and the history see them.
struct Level {
    Brush b[MAX_BRUSHES];
    FaceAlign a[MAX_BRUSHES][6];
    Entity e[MAX_ENTITIES];
    WorldSettings w;
    EditorState s;
    uint16_t keyCount[EXTRA_OWNERS];
    std::vector<char> keyText;
    void take() {
        std::memcpy(b, brushes, sizeof b);
        std::memcpy(a, brushAlign, sizeof a);
        std::memcpy(e, entities, sizeof e);
        w = worldSettings;
        std::memcpy(&s, &editorState, sizeof s);
        std::memcpy(keyCount, extraKeys.count, sizeof keyCount);
        keyText.assign(extraKeys.text, extraKeys.text + extraKeys.used);
    }
    void put() const {
        std::memcpy(brushes, b, sizeof b);
        std::memcpy(brushAlign, a, sizeof a);
        std::memcpy(entities, e, sizeof e);
        worldSettings = w;
        std::memcpy(&editorState, &s, sizeof s);
        std::memcpy(extraKeys.count, keyCount, sizeof keyCount);
        if (!keyText.empty()) std::memcpy(extraKeys.text, keyText.data(), keyText.size());
        extraKeys.used = static_cast<uint32_t>(keyText.size());
        extraKeysReindex();
    }
    bool live() const {
        return std::memcmp(b, brushes, sizeof b) == 0 && std::memcmp(a, brushAlign, sizeof a) == 0 &&
               std::memcmp(e, entities, sizeof e) == 0 &&
               std::memcmp(&w, &worldSettings, sizeof w) == 0 && std::memcmp(&s, &editorState, sizeof s) == 0 &&
               std::memcmp(keyCount, extraKeys.count, sizeof keyCount) == 0 && keyText.size() == extraKeys.used &&
               (keyText.empty() || std::memcmp(keyText.data(), extraKeys.text, keyText.size()) == 0);
    }
};
Level before, plain;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        resetWorld();
        textStyle.txo_font = fontBuiltin();
        started = true;
    }
    editorState.brushCount = 0;
    editorState.entityCount = 0;
    before.take();
    LoadResult r = parseProject(data, size);
    if (r.status != LoadStatus::Loaded) return 0;

    plain.take();
    before.put();
    historyReset();
    historyBegin(Touches::Load);
    if (parseProject(data, size).status != LoadStatus::Loaded) __builtin_trap();
    historyEnd();
    if (!plain.live()) __builtin_trap();
    if (historyUndo()) {
        if (!before.live()) __builtin_trap();
        if (!historyRedo() || !plain.live()) __builtin_trap();
    } else {
        // No step: nothing changed but perhaps the selection, which alone
        // makes none.
        before.s.currentBrush = editorState.currentBrush;
        before.s.currentEntity = editorState.currentEntity;
        if (!before.live()) __builtin_trap();
    }

    std::vector<uint8_t> again(projectSize());
    if (projectBytes(again.data(), again.size()) != size) __builtin_trap();
    // Everything but the selections, which end the fixed layout.
    const size_t fixedEnd = PROJECT_FIXED_BYTES + PROJECT_BRUSH_BYTES * size_t(editorState.brushCount) +
                            PROJECT_ENTITY_BYTES * size_t(editorState.entityCount);
    if (std::memcmp(again.data(), data, fixedEnd - 8) != 0) __builtin_trap();
    if (std::memcmp(again.data() + fixedEnd, data + fixedEnd, size - fixedEnd) != 0) __builtin_trap();

    transformView(kStartView.yaw, kStartView.pitch);
    drawScreen();
    std::vector<char> map(mapSizeBound());
    size_t length = formatMap(map.data(), map.size());
    if (length == 0 || length > map.size()) __builtin_trap();
    return 0;
}
