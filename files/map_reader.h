// Reads the text of a .map file as the game's map compilers do: entities
// of "key" "value" lines and brushes, a brush being plane lines
//   ( x y z ) ( x y z ) ( x y z ) TEXTURE xoff yoff rot xscale yscale
// or in the Valve 220 form
//   ( x y z ) ( x y z ) ( x y z ) TEXTURE [ ux uy uz uoff ] [ vx vy vz voff ] rot xscale yscale
// with integer or decimal numbers, any numbers some editors add after the
// scales, // comments, CR LF or LF line ends and any white space. A brush
// of another form some editors write (a patch, patchDef2 or patchDef3; a
// brushDef or brushDef3 of plane equations), a name and a braced block,
// is read over whole and given as one item for the caller to report.
//
// A pull reader over text held by the caller: each call gives the next
// item, names and values pointing into that text. It never reads outside
// it and always moves on, so it ends on any input.
#pragma once
#include <cstddef>

// The three points of a plane line, any three points of its plane. The
// brush lies behind it: its normal is (p0 - p1) x (p2 - p1).
struct MapPlane {
    double point[3][3];
    const char* texture;
    int textureLength;
    int line;
    // The texture's placement as the line gives it: shift s and t,
    // rotation, scale s and t; for a Valve 220 line the two axes with
    // their offsets, and the rotation and scales in placement[2..4].
    bool valve;
    double axis[2][4];
    double placement[5];
};

enum class MapItemKind {
    EntityStart,  // `line` is its brace's
    Key,          // `key` and `value`
    BrushStart,   // `line` is its brace's
    Plane,        // `plane`
    BrushEnd,
    Form,         // a brush of another form, read over whole: `key` names it, `line` is its brace's
    EntityEnd,
    End,          // the text is read whole
    Error,        // a syntax error: `line` and `error` say where and what
};

struct MapItem {
    MapItemKind kind;
    int line;
    const char* key;
    int keyLength;
    const char* value;
    int valueLength;
    MapPlane plane;
    const char* error;  // one line naming what was expected, while the reader lives
};

struct MapReader {
    const char* pos;
    const char* end;
    int line;
    int lastTokenLine;  // the line the last token read ended on
    int depth;          // 0 between entities, 1 in an entity, 2 in a brush
    int openLine[3];    // the line of the brace that opened each depth
    bool done;
    char error[160];
};

void startMapReader(MapReader& r, const char* text, size_t size);
// The next item. After End or Error it gives the same again.
MapItem nextMapItem(MapReader& r);

// A number as the format writes it: integer or decimal, an exponent
// allowed, no infinity or NaN; all `size` bytes must be the number. One
// too small for a double (1e-400) is 0, as map compilers read it; one too
// large fails.
bool parseMapNumber(const char* text, size_t size, double& out);
