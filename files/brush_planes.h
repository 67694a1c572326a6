// A brush of a map file, given as the planes of its faces, turned into the
// editor's brush: the intersection of the half-spaces behind the planes,
// laid out in the world model's corner and face order so that the map
// export writes every face as its plane with the normal pointing out. A
// solid of four to six faces whose structure fits the eight corners (a
// box however sheared, a wedge, a pyramid, a tetrahedron: corners that
// meet where the solid has fewer) is one brush; any other convex solid is
// split into such pieces by splitBrush.
#pragma once

#include "core/world.h"
#include "files/map_reader.h"

// More planes than this are not looked at: the brush has too many faces.
constexpr int MAX_BRUSH_PLANES = 32;
// A vertex this near a plane lies on it, in world units.
constexpr double ON_PLANE = 1.0 / 1024;
// A corner this near whole units in each coordinate is rounded to them.
constexpr double WHOLE_TOLERANCE = 1.0 / 64;
// Plane points beyond this, in any coordinate, are not taken.
constexpr double PLANE_POINT_LIMIT = 1e9;

enum class PlaneBrushFault {
    None,
    FaceCount,     // `faces` planes: fewer than four, or more than MAX_BRUSH_PLANES
    PointsOnLine,  // the three points of `plane` lie on one line
    PointTooFar,   // a point of `plane` lies beyond PLANE_POINT_LIMIT
    NoVolume,      // the half-spaces hold nothing, or nothing with volume
    NotWhole,      // corner `at` is not whole, and moved to whole units the brush is no solid
    OutOfRange,    // corner `at` lies outside the signed 16-bit range
    Reshaped,      // rounded to whole units the corners no longer make the faces
    Split,         // `faces` faces that no eight corners make: for splitBrush
    TooManyPieces, // splitBrush would need more than MAX_PIECES pieces
    Open,          // the faces leave the solid open: the half-spaces hold no closed solid
};

struct PlaneBrush {
    PlaneBrushFault fault;
    int plane;
    int faces;
    double at[3];
    // With no fault: the plane each face 0..5 of the brush lies on, or -1
    // for a face whose corners meet on a line or a point.
    int facePlane[6];
    // A corner was further than WHOLE_TOLERANCE from whole units: the
    // brush was moved to the nearest, and passes the shape check so.
    bool moved;
};

// Sets the corners of `out` (and nothing else) when there is no fault.
PlaneBrush brushFromPlanes(const MapPlane* planes, int count, Brush& out);

// A brush of more pieces than this is left out; a convex brush of
// MAX_BRUSH_PLANES faces needs fewer.
constexpr int MAX_PIECES = 128;

// The pieces of a split brush, each given as the planes of its faces for
// brushFromPlanes. A face on a plane of the brush is that plane's line
// (its points, texture and alignment) and `source` names it; a face
// inside the brush is a plane through three of the brush's corners with
// the first plane's texture at the default alignment, and `source` -1.
struct BrushPieces {
    int count;
    int planeCount[MAX_PIECES];
    MapPlane plane[MAX_PIECES][6];
    int source[MAX_PIECES][6];
};

// A convex brush cut into pieces of at most six faces, each a solid the
// eight corners make, whose union is exactly the brush, using only its own
// corners: a prism (two caps joined by four-sided faces, as a cylinder) is
// cut across both caps along the same diagonals, any other solid into
// cones from its corner on the most faces. The fault of the planes as a
// whole (none, TooManyPieces, or Open for planes that close nothing) is
// returned.
PlaneBrushFault splitBrush(const MapPlane* planes, int count, BrushPieces& out);
