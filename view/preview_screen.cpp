// The preview on the editor's screen: the keys that move the eye, the
// camera's line on top, and the picture through the drawing layer.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/world.h"
#include "platform/keyboard.h"
#include "view/panel.h"
#include "view/preview.h"
#include "view/trail.h"

namespace {

struct ScanMove {
    int scan;
    CameraMove move;
};

constexpr ScanMove kScanMoves[] = {
    {SCAN_UP, CameraMove::Forward},     {SCAN_DOWN, CameraMove::Back},
    {SCAN_LEFT, CameraMove::TurnLeft},  {SCAN_RIGHT, CameraMove::TurnRight},
    {SCAN_PGUP, CameraMove::LookUp},    {SCAN_PGDN, CameraMove::LookDown},
    {SCAN_HOME, CameraMove::Level},
};

CameraMove moveForScan(int scan) {
    for (const ScanMove& m : kScanMoves)
        if (m.scan == scan) return m.move;
    return CameraMove::None;
}

CameraMove moveForKey(int key) {
    if (key == '+' || key == '=') return CameraMove::Rise;
    if (key == '-') return CameraMove::Sink;
    return CameraMove::None;
}

// Built from the palette the first time and again only when it changed.
const ShadeTable& shadesForPalette() {
    static ShadeTable table;
    static uint8_t builtFrom[256][3];
    static bool built = false;
    if (!built || std::memcmp(builtFrom, grPalette, sizeof builtFrom) != 0) {
        std::memcpy(builtFrom, grPalette, sizeof builtFrom);
        buildShadeTable(builtFrom, table);
        built = true;
    }
    return table;
}

void drawCameraLine(const Camera& c) {
    char line[96];
    int n = std::snprintf(line, sizeof line, "X: %d  Y: %d  Z: %d  Yaw: %d  Pitch: %d", c.x, c.y, c.z, c.yaw,
                          c.pitch);
    if (n > 0) GrDrawString(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1, 0, 0,
                            &textStyle);
}

}  // namespace

void drawPreviewScreen(const Camera& camera, const TextureSet& textures) {
    static PreviewFrame frame;
    Camera c = normalizedCamera(camera);
    renderPreview(c, textures, shadesForPalette(), frame);
    drawTrailPreview(c, frame);
    GrDrawFrame(frame);
    drawCameraLine(c);
}

bool showPreview() {
    static TextureSet textures;
    loadPreviewTextures(textures);
    Camera camera = startCamera();
    // Said on the first frame only, below the camera line.
    bool first = true;
    for (;;) {
        drawPreviewScreen(camera, textures);
        if (first && !previewTextureNotice().empty()) drawTextRows(previewTextureNotice().c_str(), GR_FONT_HEIGHT + 1, 3);
        first = false;
        int key = std::toupper(readKey());
        // At a quit request the command loop ends the program.
        if (quitRequested()) return true;
        if (key == KEY_CTRL_Q) return false;
        if (key == KEY_ESCAPE || key == KEY_ENTER || key == 'P') return true;
        if (key == PREVIEW_NEXT_TRAIL_POINT) {
            camera = nextTrailCamera(camera);
            continue;
        }
        if (key == PREVIEW_CLEAR_TRAIL) {
            clearTrail();
            continue;
        }
        CameraMove move = key == 0 ? moveForScan(readKey()) : moveForKey(key);
        if (quitRequested()) return true;
        camera = moveCamera(camera, move);
    }
}
