// How the game's map compiler lays a texture on a face from the face
// line's shift, rotation and scale: the base axes of the first of +Z, -Z,
// +X, -X, +Y, -Y nearest the face's normal, turned by the rotation in the
// plane of those axes and divided by the scales. A point p of the face
// takes the texel s = p . s + shiftS, t = p . t + shiftT. The preview,
// the texture lock and the import of Valve 220 faces all go through here.
#pragma once

#include "core/world.h"

struct TexelAxes {
    double s[3], t[3];  // already divided by the scales
    double shiftS, shiftT;
};

// 0..5 for +Z, -Z, +X, -X, +Y, -Y: the first whose dot with the normal is
// the largest.
int baseAxisOf(const double normal[3]);
// The unturned, unscaled s and t axes of a base axis.
void baseTextureAxes(int base, double s[3], double t[3]);
// As the compiler does it; a scale of 0 counts as 1, as it does there.
TexelAxes textureAxes(const double normal[3], const FaceAlign& a);
// The outward normal of face f of a brush, from the three corners the map
// export writes for it (not of unit length); all 0 for a face without
// area, which the export leaves out.
void faceNormal(const Brush& b, int f, double normal[3]);

// A Valve 220 face's axes (u, v with their offsets in [3]), rotation and
// scales as the nearest standard alignment. True when it is exact: the
// axes are the standard ones turned by some angle (and v perhaps mirrored).
bool alignFromValve(const double normal[3], const double u[4], const double v[4], double rotate, double scaleU,
                    double scaleV, FaceAlign& out);

// The shortest text that reads back as `v` (at most 15 characters and a
// NUL), as the panel and the prompts show a value.
int shortestText(float v, char out[16]);

// The shifts that keep the texture where it was on the face when the
// brush moves by `delta`: what texture lock does.
void lockAlignToMove(FaceAlign& a, const double normal[3], const int delta[3]);
