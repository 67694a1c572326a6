// The textured preview of any level that loads, from its start camera and
// with the eye on corners of its brushes (every plane through a corner
// then passes through the eye), with textures of odd and even sizes and
// names that are not there.
#include <cstdint>

#include "core/world.h"
#include "files/project.h"
#include "view/preview.h"

namespace {

PreviewFrame frame;

const TextureSet& textures() {
    static uint8_t pixels[7 * 5];
    static TextureSet set = [] {
        for (int i = 0; i < 35; i++) pixels[i] = static_cast<uint8_t>(i * 29);
        TextureSet s;
        PreviewTexture odd{}, even{};
        setField(odd.name, 16, kDefaultTexture);
        odd.width = 7, odd.height = 5, odd.pixels = pixels;
        setField(even.name, 16, "a");
        even.width = 4, even.height = 8, even.pixels = pixels;
        addTexture(s, odd);
        addTexture(s, even);
        return s;
    }();
    return set;
}

const ShadeTable& shades() {
    static ShadeTable table = [] {
        uint8_t palette[256][3];
        for (int i = 0; i < 256; i++) palette[i][0] = palette[i][1] = palette[i][2] = static_cast<uint8_t>(i);
        ShadeTable t;
        buildShadeTable(palette, t);
        return t;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    editorState.brushCount = 0;
    editorState.entityCount = 0;
    if (parseProject(data, size).status != LoadStatus::Loaded) return 0;
    renderPreview(startCamera(), textures(), shades(), frame);
    for (int i = 0; i < editorState.brushCount && i < 3; i++) {
        const Brush& b = brushes[i];
        Camera c = {b.x[i], b.y[i], b.z[i], b.z[7] * 7, b.y[6] % 91};
        renderPreview(c, textures(), shades(), frame);
    }
    return 0;
}
