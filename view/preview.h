// The textured preview: the level as the player will see it, from an eye
// inside it, drawn into a 640x480 frame of palette indices. The renderer
// is pure: it reads the world records and the textures and shade table it
// is given, and writes only the frame it is handed and its own scratch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/grx.h"

// The eye in whole world units and whole degrees, so that what the top
// line shows is the whole camera and a tool given those numbers draws the
// same picture.
struct Camera {
    int x, y, z;
    int yaw;    // 0..359: 0 looks along +X, 90 along +Y
    int pitch;  // -90..90: positive looks up
};

// The first info_player_start, 22 units above its origin (the player's
// eye), looking along its angle; without one, the centre of the level's
// bounding box looking along +X.
Camera startCamera();

enum class CameraMove { None, Forward, Back, TurnLeft, TurnRight, LookUp, LookDown, Level, Rise, Sink };
// Forward and Back go 32 units along the view's direction on the level
// (pitch does not lift the eye), turns are 15 degrees, Rise and Sink 32
// units. The eye stays within +-CAMERA_LIMIT on every axis.
Camera moveCamera(Camera c, CameraMove move);
constexpr int CAMERA_LIMIT = 1000000;
// The camera with its angles brought into range: yaw into 0..359, pitch
// held within -90..90.
Camera normalizedCamera(Camera c);

// One texture: `width` x `height` palette indices, rows from the top; no
// pixels for a name known to be missing.
struct PreviewTexture {
    char name[16];  // up to its NUL or all 16 bytes
    int width, height;
    const uint8_t* pixels;
};

// The textures a level is drawn with, found by name as map compilers
// compare names. A texture that is not in the set, or has no pixels,
// draws as the checker.
struct TextureSet {
    std::vector<PreviewTexture> items;
    std::vector<int> slots;  // open addressing over items; -1 empty
};
// Adds the texture unless one of its name is there already.
void addTexture(TextureSet& set, const PreviewTexture& texture);
// The texture named by a 16-byte field, or null when the set has none.
const PreviewTexture* findTexture(const TextureSet& set, const char* name);

// A texture that is not there draws as a checker of these two colours in
// squares of CHECKER_UNITS texture units.
constexpr int CHECKER_LIGHT = 175;
constexpr int CHECKER_DARK = 4;
constexpr int CHECKER_UNITS = 16;
// Point entities are solid boxes of this size, in this colour, unshaded.
constexpr int ENTITY_BOX_UNITS = 16;
constexpr int ENTITY_BOX_COLOR = 230;

// Each palette colour darkened to each light level, as the nearest colour
// of the palette; level SHADE_LEVELS - 1 is the colour itself.
constexpr int SHADE_LEVELS = 32;
struct ShadeTable {
    uint8_t shade[SHADE_LEVELS][256];
};
void buildShadeTable(const uint8_t palette[256][3], ShadeTable& table);
// The light level of a face from its normal (any length, not zero): faces
// up brightest, down darkest, those along Y a little brighter than those
// along X so that corners read.
int shadeLevel(double nx, double ny, double nz);

using PreviewFrame = uint8_t[GR_SCREEN_HEIGHT][GR_SCREEN_WIDTH];

struct PreviewStats {
    uint64_t depthTests;  // pixels tested against the depth buffer
    int polygons;         // polygons that reached the rasterizer
};

// Draws every shown face of every brush in use and a box for every point
// entity, seen from the camera, into `frame`; colour 0 where nothing is.
PreviewStats renderPreview(const Camera& camera, const TextureSet& textures, const ShadeTable& shades,
                           PreviewFrame& frame);

// The depth the last renderPreview left, row after row: 1/z of the nearest
// surface at each pixel (z the distance along the view), 0 where none.
const float* previewDepthBuffer();

// ---- The preview on the editor's screen -----------------------------------

// The textures of the WAD that the world setting `wad` names, or of
// base.wad when that one cannot be read; any earlier contents of `set`
// are dropped.
void loadPreviewTextures(TextureSet& set);
// After loadPreviewTextures: what to tell about the level's WAD when it
// was not found (the file and the folders searched), the first time for
// that name; "" otherwise.
const std::string& previewTextureNotice();
// The picture for the camera with the camera's line on top, on the screen.
void drawPreviewScreen(const Camera& camera, const TextureSet& textures);
// P: the preview until Escape, Enter or P, which return true, or Ctrl-Q,
// which returns false: it quits here as everywhere. Changes nothing but
// the screen.
bool showPreview();
