// A brush of a map file, given as the planes of its faces, turned into the
// editor's brush: the intersection of the half-spaces behind the planes,
// taken only when it is a six-sided solid with a box's structure (however
// sheared) and whole-unit corners, laid out in the world model's corner
// and face order so that the map export writes every face as its plane
// with the normal pointing out.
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
    FaceCount,     // `faces` faces, not six (also more planes than MAX_BRUSH_PLANES)
    PointsOnLine,  // the three points of `plane` lie on one line
    PointTooFar,   // a point of `plane` lies beyond PLANE_POINT_LIMIT
    NoVolume,      // the half-spaces hold nothing, or nothing with volume
    Redundant,     // `plane` bounds nothing: no face lies on it
    NotBoxShaped,  // six faces, but not meeting three at each of eight corners
    NotWhole,      // corner `at` is not within WHOLE_TOLERANCE of whole units
    OutOfRange,    // corner `at` lies outside the signed 16-bit range
    Reshaped,      // rounded to whole units the corners no longer make the faces
};

struct PlaneBrush {
    PlaneBrushFault fault;
    int plane;
    int faces;
    double at[3];
    // With no fault: the plane each face 0..5 of the brush lies on.
    int facePlane[6];
};

// Sets the corners of `out` (and nothing else) when there is no fault.
PlaneBrush brushFromPlanes(const MapPlane* planes, int count, Brush& out);
