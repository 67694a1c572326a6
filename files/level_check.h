// The problems a map compiler of this format rejects or silently mangles,
// found in the world records as they stand: brushes 0..brushCount-1 and
// entities 0..entityCount-1. Reads only; changes nothing.
//
// A compiler builds each brush from the planes of its face lines, the
// normal of a plane being (p0 - p1) x (p2 - p1) for the three points p0,
// p1, p2 the export writes (facePlaneCorners), pointing out of the brush.
// A face whose corners meet on one line or one point has no area: the
// export leaves it out, and the brush (a wedge, a pyramid) is the solid of
// the faces left, which must be at least four.
#pragma once
#include <cstddef>

#include "core/world.h"

// How far a corner may lie off a plane before the compiled brush differs
// from the one the editor shows, in world units.
constexpr double PLANE_TOLERANCE = 0.1;

enum class ProblemKind {
    NoVolume,           // every corner on one plane: nothing to compile
    InsideOut,          // mirrored: every face's normal points into the brush
    TooFewFaces,        // fewer than four faces have area (`other` of them): no solid
    FaceNotPlanar,      // `corner` lies `distance` off the plane of the three points
    NotConvex,          // `corner` lies `distance` outside the face's plane
    TextureEmpty,
    TextureTooLong,     // fills all 16 bytes of its field: more than 15 characters
    TextureBlank,       // holds a blank or another character a reader splits words at
    TextureQuote,
    TextureNotAscii,    // holds a byte above 127: a map reader splits words there too
    TextureSyntax,      // begins with a bracket or //, or is a lone brace: read as the line's syntax
    ScaleZero,          // a texture scale of 0, which compilers take as 1: never what was meant
    DuplicatePlane,     // the face's plane is that of the earlier face `other`, either way round
    MixedContents,      // the face names give the brush more than one of `contents`
    UnknownClass,       // the entity's class index names no class
    BrushMissing,       // a brush entity's brushIndex is not below brushCount
    BrushShared,        // a brush entity's brush is already that of entity `other`
    WadList,            // the world's WAD name holds a ;, which a compiler reads as a list
};

// What a compiler makes of the space inside a brush, from its face names.
enum class Contents { Solid, Water, Slime, Lava, Sky, Clip, Origin };

struct LevelProblem {
    ProblemKind kind;
    int brush;     // the brush, or -1
    int face;      // the face, or -1 for the whole brush
    int entity;    // the entity, or -1
    int corner;    // the corner off the plane, or -1
    int other;     // the entity that already owns the brush, the earlier face on the same plane,
                   // the faces with area of a brush of too few, or -1
    double distance;
    unsigned contents;  // bit 1 << Contents for each contents the faces give, or 0
};

// Called once per problem, in order: brushes by index (the whole brush
// first, then faces 0 to 5), then entities by index, then the world
// settings (brush, face and entity all -1).
using ProblemReport = void (*)(const LevelProblem& problem, void* context);

// Checks one brush as slot `index`; returns how many problems it reported.
int checkBrush(const Brush& b, int index, ProblemReport report, void* context);
// How many problems of its shape `b` has: 0 exactly when the brush, as
// the export writes it, is a solid the compiler takes (texture names and
// contents aside).
int shapeProblems(const Brush& b);
// Checks the whole level; returns how many problems it reported.
int checkLevel(ProblemReport report, void* context);

// One line describing the problem, without a line end, cut to `size`.
void describeProblem(const LevelProblem& problem, char* out, size_t size);
