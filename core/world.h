// The world model: every record the editor works on, as global instances
// that live for the whole run, and the constant tables that give every
// brush the same corner, edge and face structure.
#pragma once
#include <cstdint>
#include <cstring>

constexpr int MAX_BRUSHES = 10000;
constexpr int MAX_ENTITIES = 1000;

// How a face's texture lies on it: shifted along s and t (texels), turned
// by `rotate` degrees and scaled along s and t, as the map's face line
// gives them. Floats, so a value read from a map comes back as written.
struct FaceAlign {
    float shiftS, shiftT, rotate, scaleS, scaleT;
};
inline constexpr FaceAlign kDefaultAlign = {0, 0, 0, 1, 1};
// Compared bit for bit, so a -0 typed at a prompt is not the default: it
// writes what was typed.
inline bool isDefaultAlign(const FaceAlign& a) {
    uint32_t w[5], d[5];
    std::memcpy(w, &a, sizeof w);
    std::memcpy(d, &kDefaultAlign, sizeof d);
    return ((w[0] ^ d[0]) | (w[1] ^ d[1]) | (w[2] ^ d[2]) | (w[3] ^ d[3]) | (w[4] ^ d[4])) == 0;
}
static_assert(sizeof(FaceAlign) == 20);

// One six-sided brush given by its eight corners. Corners 0..3 are the
// low-Z ring, 4..7 the high-Z ring, corner i + 4 above corner i.
struct Brush {
    int16_t x[8];
    int16_t y[8];
    int16_t z[8];
    // Scratch for the current view, written by transformView. 32 bits so
    // far corners stay where they belong when zoomed in; never stored.
    int32_t viewX[8];
    int32_t viewY[8];
    uint16_t faceHidden[6];
    char texture[6][16];
    uint16_t hidden;
    // 1 when brushAlign holds the faces' alignment, 0 when all six lie at
    // the defaults, whatever brushAlign's row says. The flag sits in the
    // record's padding, so a plain level's brushes are what they were.
    uint16_t aligned;
};

// One placed entity. Which fields apply is decided by its class's mask.
struct Entity {
    uint16_t classIndex;
    int32_t originX, originY, originZ;
    int32_t viewX, viewY;
    int16_t angle;
    uint16_t spawnflags;
    uint16_t light;
    uint16_t style;
    uint16_t killtarget;
    uint16_t target;
    uint16_t targetname;
    uint16_t delay;
    char map[8];
    uint16_t speed;
    uint16_t sounds;
    int16_t wait;
    int16_t lip;
    uint16_t height;
    int16_t dmg;
    int32_t mangleX, mangleY, mangleZ;
    uint16_t useMessage;
    char message[80];
    uint32_t brushIndex;
    uint16_t health;
    uint16_t count;
};
// The brushIndex of a brush entity that has no brush, as an entity a map
// brings without one (most levels' trigger_relay): -1 typed at the brush
// prompt. The map export writes it without a brush, as it writes every
// entity whose index names no brush, and the level check takes it as meant.
constexpr uint32_t NO_BRUSH = UINT32_MAX;

struct WorldSettings {
    char wad[12];
    char message[20];
    int16_t worldtype;
    int16_t sounds;
    uint16_t light;
};

// Scoped, since Brush and Entity also name the records.
enum class EditMode : int { Move = 0, Vertex = 1, Linedef = 2, Face = 3, Brush = 4, Entity = 5 };

struct EditorState {
    double zoom;
    EditMode mode;
    int currentVertex;
    int currentEdge;
    int currentFace;
    int currentBrush;
    int currentEntity;
    int panX;
    int panY;
    int deltaMode;
    int brushCount;
    int entityCount;
    char showHidden;
    // Moving or copying a whole brush moves its textures with it.
    char textureLock;
};

// The editor state at start and after every reset: zoom 2 (the panel's
// 1/2), Vertex mode, the first of everything selected, the view centred.
constexpr EditorState kStartState = {2.0, EditMode::Vertex, 0, 0, 0, 0, 0, 320, 240, 0, 0, 0, 0, 0};

extern Brush brushes[MAX_BRUSHES];
// Each brush slot's six faces' alignment, slot for slot with brushes; a
// row counts only while its brush's `aligned` flag is set. Beside the
// records rather than in them: most levels align nothing, and the
// wireframe, the saves and the loads then never touch these bytes.
extern FaceAlign brushAlign[MAX_BRUSHES][6];
extern Entity entities[MAX_ENTITIES];
extern WorldSettings worldSettings;
extern EditorState editorState;
// The alignment of face f of brush slot i, the defaults for a brush
// without its own.
inline const FaceAlign& faceAlign(int i, int f) { return brushes[i].aligned ? brushAlign[i][f] : kDefaultAlign; }
// Brush slot i's row to change: its flag set, the defaults written out
// where it had none.
FaceAlign* ownAlign(int i);
// Whether a brush of slots from..to-1 has its own alignment: only then
// does deleting one of them move alignment rows.
bool alignedFrom(int from, int to);

// Every brush has these corners, edges and faces, numbered from 0; the
// selection in Vertex, Linedef and Face mode stays within them.
constexpr int kCornerCount = 8;
constexpr int kEdgeCount = 12;
constexpr int kFaceCount = 6;

// Constant here so that drawing code can lay a box's corners out at
// compile time.
inline constexpr int kUnitCube[kCornerCount][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
};
extern const int kEdgeVertices[kEdgeCount][2];
// Outline order, counter-clockwise seen from outside a box laid out like
// the unit cube: low Y, high X, high Y, low X, high Z, low Z. Constant
// here so the wireframe plans can be worked out from it at compile time.
inline constexpr int kFaceVertices[kFaceCount][4] = {
    {5, 4, 0, 1}, {6, 5, 1, 2}, {7, 6, 2, 3},
    {4, 7, 3, 0}, {4, 5, 6, 7}, {3, 2, 1, 0},
};
extern const int kFacePlanePoints[kFaceCount][3];
// The three corners whose points a map writes for face f of `b`, in the
// order of kFacePlanePoints (so the plane's normal points out), into
// `out`. They are kFacePlanePoints[f] unless those lie on one line, as
// when two of them meet in a brush with collapsed corners (a wedge, a
// pyramid): then the three of the face's corners, in its outline's order,
// that span the largest triangle. False when every corner of the face
// lies on one line or one point: the face has no area and no plane, and
// the brush has one face fewer.
bool facePlaneCorners(const Brush& b, int f, int out[3]);
// What each face is called, by the way it faces on a box laid out like the
// unit cube (+Y north, +X east, +Z up).
inline constexpr const char* kFaceNames[kFaceCount] = {"south", "east", "north", "west", "top", "bottom"};

// The default texture name every face of every brush slot gets at start.
extern const char kDefaultTexture[];

// Puts every record back to the state of a program that has just started:
// all zeros but the faces' default alignment, the editor state's values at
// start, no texture names yet, no extra keys, an empty undo history. The
// editor's own state above the model (the text style, the file names) is
// reset by resetEditor.
// Start-up itself then sets the world settings and the texture names.
void resetWorld();

// Whether the current brush is one in use: a slot past the count holds
// what it last held but is no brush, and a key acting on the current
// brush changes nothing there.
bool currentBrushInUse();
// The brush slots in use: the count held to the array, whatever it holds.
inline int brushSlotsInUse() {
    const int n = editorState.brushCount;
    return n < 0 ? 0 : n < MAX_BRUSHES ? n : MAX_BRUSHES;
}

// Copies text into a fixed-width field of `width` bytes, cut so that the
// NUL always fits.
void setField(char* field, int width, const char* text);

// The length of a fixed-width text field: up to its NUL or its width.
int fieldLength(const char* field, int width);

// A-Z as a-z and every other byte as it is: texture names compare so,
// whatever the locale.
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
