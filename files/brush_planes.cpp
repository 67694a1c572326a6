#include "files/brush_planes.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "files/level_check.h"

namespace {

// Everything is worked out relative to a whole-unit point of the first
// plane, so whole-unit plane points stay whole. For points within 2^16 of
// it, as every brush of a level has them, each normal (below 2^35) and
// offset (below 2^53) is then exact in double, and a vertex loses only the
// rounding of one 3x3 solve: far below ON_PLANE unless planes meet at an
// angle of almost nothing, and then the structure checks refuse the brush
// rather than take a wrong one.
struct Vec {
    double x, y, z;
};

Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scale(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

// n . x = d, the brush on the side where n . x < d; `unit` is n / |n|
// and `unitD` is d / |n|.
struct Plane {
    Vec n;
    double d;
    double length;
    Vec unit;
    double unitD;
};

struct Vertex {
    Vec at;
    uint32_t on;  // bit i: the vertex lies on plane i
};

// At most one vertex per three planes.
constexpr int MAX_VERTICES = MAX_BRUSH_PLANES * (MAX_BRUSH_PLANES - 1) * (MAX_BRUSH_PLANES - 2) / 6;

struct Solid {
    Plane plane[MAX_BRUSH_PLANES];
    int count;
    uint32_t duplicate;  // planes that repeat an earlier one
    Vertex vertex[MAX_VERTICES];
    int vertexCount;
    int onPlane[MAX_BRUSH_PLANES];  // vertices on each plane
};

PlaneBrush result(PlaneBrushFault fault, int plane = -1, int faces = 0) {
    PlaneBrush r{};
    r.fault = fault;
    r.plane = plane;
    r.faces = faces;
    return r;
}

Vec pointOf(const MapPlane& p, int k) { return {p.point[k][0], p.point[k][1], p.point[k][2]}; }

bool tooFar(const MapPlane& p) {
    for (const auto& point : p.point)
        for (double c : point)
            if (std::fabs(c) > PLANE_POINT_LIMIT) return true;
    return false;
}

// Signed distance, positive outside.
double distance(const Plane& p, Vec v) { return dot(p.unit, v) - p.unitD; }

PlaneBrushFault makePlanes(const MapPlane* planes, Solid& s, Vec origin, int& bad) {
    for (int i = 0; i < s.count; i++) {
        bad = i;
        if (tooFar(planes[i])) return PlaneBrushFault::PointTooFar;
        Vec p0 = sub(pointOf(planes[i], 0), origin);
        Vec p1 = sub(pointOf(planes[i], 1), origin);
        Vec p2 = sub(pointOf(planes[i], 2), origin);
        Vec a = sub(p0, p1), b = sub(p2, p1);
        Vec n = cross(a, b);
        double len = length(n);
        // Collinear to within a billionth of the angle a plane needs.
        if (!(len > 1e-9 * length(a) * length(b))) return PlaneBrushFault::PointsOnLine;
        double d = dot(n, p1);
        s.plane[i] = {n, d, len, scale(n, 1.0 / len), d / len};
    }
    return PlaneBrushFault::None;
}

void findDuplicates(Solid& s) {
    s.duplicate = 0;
    for (int j = 1; j < s.count; j++)
        for (int i = 0; i < j; i++) {
            const Plane& a = s.plane[i];
            const Plane& b = s.plane[j];
            if (dot(a.unit, b.unit) > 1 - 1e-12 && std::fabs(a.unitD - b.unitD) <= ON_PLANE) {
                s.duplicate |= 1u << j;
                break;
            }
        }
}

bool inUse(const Solid& s, int i) { return !(s.duplicate >> i & 1); }

// Adds the point where planes i, j, k meet when it lies inside every other
// plane; a point already found by other planes gains their bits.
void addVertex(Solid& s, int i, int j, int k) {
    const Plane &a = s.plane[i], &b = s.plane[j], &c = s.plane[k];
    Vec bc = cross(b.n, c.n);
    double det = dot(a.n, bc);
    if (!(std::fabs(det) > 1e-12 * a.length * b.length * c.length)) return;  // two of them nearly parallel
    Vec v = scale(add(add(scale(bc, a.d), scale(cross(c.n, a.n), b.d)), scale(cross(a.n, b.n), c.d)), 1.0 / det);
    uint32_t on = 0;
    for (int m = 0; m < s.count; m++) {
        if (!inUse(s, m)) continue;
        double dist = distance(s.plane[m], v);
        if (dist > ON_PLANE) return;
        if (dist >= -ON_PLANE) on |= 1u << m;
    }
    for (int t = 0; t < s.vertexCount; t++) {
        Vertex& w = s.vertex[t];
        Vec gap = sub(w.at, v);
        if (std::fabs(gap.x) <= ON_PLANE && std::fabs(gap.y) <= ON_PLANE && std::fabs(gap.z) <= ON_PLANE) {
            w.on |= on;
            return;
        }
    }
    s.vertex[s.vertexCount++] = {v, on};
}

void findVertices(Solid& s) {
    s.vertexCount = 0;
    for (int i = 0; i < s.count; i++)
        for (int j = i + 1; j < s.count; j++)
            for (int k = j + 1; k < s.count; k++)
                if (inUse(s, i) && inUse(s, j) && inUse(s, k)) addVertex(s, i, j, k);
    for (int m = 0; m < s.count; m++) s.onPlane[m] = 0;
    for (int t = 0; t < s.vertexCount; t++)
        for (uint32_t on = s.vertex[t].on; on; on &= on - 1) s.onPlane[std::countr_zero(on)]++;
}

int verticesOn(const Solid& s, uint32_t planes) {
    int n = 0;
    for (int t = 0; t < s.vertexCount; t++) n += (s.vertex[t].on & planes) == planes;
    return n;
}

// Flat: some plane holds every vertex.
bool hasVolume(const Solid& s) {
    if (s.vertexCount < 4) return false;
    for (int m = 0; m < s.count; m++)
        if (inUse(s, m) && s.onPlane[m] == s.vertexCount) return false;
    return true;
}

// Eight vertices each on three of the six faces, four on each face, and
// every edge a segment between two of them: a box's structure, closed.
bool boxShaped(const Solid& s, uint32_t faces) {
    if (s.vertexCount != 8) return false;
    for (int m = 0; m < s.count; m++)
        if ((faces >> m & 1) && s.onPlane[m] != 4) return false;
    for (int t = 0; t < 8; t++) {
        uint32_t on = s.vertex[t].on & faces;
        if (std::popcount(on) != 3) return false;
        for (uint32_t rest = on; rest; rest &= rest - 1) {
            uint32_t edge = on & ~(rest & (~rest + 1));  // two of its three faces
            if (verticesOn(s, edge) != 2) return false;
        }
    }
    return true;
}

// The first of `faces` that `better` prefers to every other.
template <typename Better>
int bestFace(const Solid& s, uint32_t faces, Better better) {
    int best = -1;
    for (int m = 0; m < s.count; m++)
        if ((faces >> m & 1) && (best < 0 || better(s.plane[m].unit, s.plane[best].unit))) best = m;
    return best;
}

// Most nearly along -Z, then -Y, then -X.
bool lower(Vec a, Vec b) {
    if (a.z != b.z) return a.z < b.z;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
}

// Most nearly along -Y, then -X.
bool nearerMinusY(Vec a, Vec b) {
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
}

// The vertex on all of `planes` other than `not`; -1 when there is none.
int vertexOnAll(const Solid& s, uint32_t planes, int not_ = -1) {
    for (int t = 0; t < s.vertexCount; t++)
        if (t != not_ && (s.vertex[t].on & planes) == planes) return t;
    return -1;
}

uint32_t facesAt(const Solid& s, int t, uint32_t faces) { return s.vertex[t].on & faces; }

int faceBetween(const Solid& s, int a, int b, uint32_t faces, uint32_t exclude) {
    uint32_t common = facesAt(s, a, faces) & facesAt(s, b, faces) & ~exclude;
    return std::countr_zero(common);
}

// Each vertex and each face used once: the structure check makes it so,
// and this keeps a slip from ever indexing outside the solid.
bool laidOutWhole(const int corner[8], const int facePlane[6]) {
    uint32_t corners = 0, faces = 0;
    for (int k = 0; k < 8; k++)
        if (corner[k] >= 0 && corner[k] < 8) corners |= 1u << corner[k];
    for (int f = 0; f < 6; f++)
        if (facePlane[f] >= 0 && facePlane[f] < MAX_BRUSH_PLANES) faces |= 1u << facePlane[f];
    return corners == 0xFF && std::popcount(faces) == 6;
}

// The corners in the world model's order: the lowest face is the bottom
// ring 0..3, the side face nearest -Y holds 0, 1, 5, 4, and 0 -> 1 runs
// along its normal crossed with the bottom's, as the unit cube's do.
bool layOut(const Solid& s, uint32_t faces, int corner[8], int facePlane[6]) {
    int bottom = bestFace(s, faces, lower);
    uint32_t sides = 0;
    for (int t = 0; t < 8; t++)
        if (facesAt(s, t, faces) >> bottom & 1) sides |= facesAt(s, t, faces);
    sides &= ~(1u << bottom);
    uint32_t tops = faces & ~sides & ~(1u << bottom);
    if (std::popcount(sides) != 4 || std::popcount(tops) != 1) return false;
    int front = bestFace(s, sides, nearerMinusY);

    uint32_t bottomEdge = 1u << bottom | 1u << front;
    int a = vertexOnAll(s, bottomEdge);
    int b = a < 0 ? -1 : vertexOnAll(s, bottomEdge, a);
    if (b < 0) return false;
    Vec along = cross(s.plane[front].unit, s.plane[bottom].unit);
    if (dot(sub(s.vertex[b].at, s.vertex[a].at), along) < 0) std::swap(a, b);
    uint32_t lefts = facesAt(s, a, faces) & ~bottomEdge;
    if (std::popcount(lefts) != 1) return false;
    int left = std::countr_zero(lefts);
    corner[0] = a;
    corner[1] = b;
    corner[3] = vertexOnAll(s, 1u << bottom | 1u << left, a);
    for (int t = 0; t < 8; t++)
        if ((facesAt(s, t, faces) >> bottom & 1) && t != a && t != b && t != corner[3]) corner[2] = t;
    for (int k = 0; k < 4; k++) {
        if (corner[k] < 0) return false;
        uint32_t upright = facesAt(s, corner[k], faces) & ~(1u << bottom);
        corner[k + 4] = vertexOnAll(s, upright, corner[k]);
    }
    facePlane[0] = front;
    facePlane[1] = faceBetween(s, corner[1], corner[2], faces, 1u << bottom);
    facePlane[2] = faceBetween(s, corner[2], corner[3], faces, 1u << bottom);
    facePlane[3] = left;
    facePlane[4] = std::countr_zero(tops);
    facePlane[5] = bottom;
    return laidOutWhole(corner, facePlane);
}

// Rounding moves each corner by at most sqrt(3)/64 off the planes it came
// from; the map checks then hold, or the rounding has changed the shape.
bool keepsShape(const Solid& s, const Brush& b, const int facePlane[6], Vec origin, bool rounded) {
    // Corners that are the planes' own meeting points make the solid the
    // planes enclose; only rounding can have bent or turned it.
    if (rounded && shapeProblems(b) > 0) return false;
    for (int f = 0; f < 6; f++)
        for (int k : kFaceVertices[f]) {
            Vec at = sub({double(b.x[k]), double(b.y[k]), double(b.z[k])}, origin);
            if (std::fabs(distance(s.plane[facePlane[f]], at)) > 2 * WHOLE_TOLERANCE) return false;
        }
    return true;
}

bool fitsInt16(double c) { return c >= -32768 && c <= 32767; }

bool whole(double c) { return std::fabs(c - std::nearbyint(c)) <= WHOLE_TOLERANCE; }

bool wholeInt16(double c) { return fitsInt16(c) && c == std::nearbyint(c); }

// The brush as the editor's export writes it: face f's plane through its
// corners kFacePlanePoints[f], the faces in order. When the 18 points are
// whole and give each corner one value, and those corners pass the map
// checks, they are the brush the editor held, exactly, even where a face
// is bent by less than the check allows and the planes meet elsewhere:
// exported again they give the same lines. Another editor's points lie
// anywhere on their planes and almost never fit this pattern; when they
// do, the brush they make still exports onto the same planes.
bool cornersAsWritten(const MapPlane* planes, Brush& b) {
    bool named[8] = {};
    for (int f = 0; f < 6; f++)
        for (int n = 0; n < 3; n++) {
            const double* p = planes[f].point[n];
            if (!wholeInt16(p[0]) || !wholeInt16(p[1]) || !wholeInt16(p[2])) return false;
            int k = kFacePlanePoints[f][n];
            auto x = static_cast<int16_t>(p[0]), y = static_cast<int16_t>(p[1]), z = static_cast<int16_t>(p[2]);
            if (named[k] && (b.x[k] != x || b.y[k] != y || b.z[k] != z)) return false;
            b.x[k] = x, b.y[k] = y, b.z[k] = z;
            named[k] = true;
        }
    for (bool n : named)
        if (!n) return false;
    return shapeProblems(b) == 0;
}

PlaneBrush cornerFault(PlaneBrushFault fault, Vec at) {
    PlaneBrush r = result(fault);
    r.at[0] = at.x, r.at[1] = at.y, r.at[2] = at.z;
    return r;
}

// The corners of `b` into `out`, face f lying on plane facePlane[f].
PlaneBrush taken(const Brush& b, const int facePlane[6], Brush& out) {
    for (int k = 0; k < 8; k++) out.x[k] = b.x[k], out.y[k] = b.y[k], out.z[k] = b.z[k];
    PlaneBrush r = result(PlaneBrushFault::None, -1, 6);
    for (int f = 0; f < 6; f++) r.facePlane[f] = facePlane[f];
    return r;
}

}  // namespace

PlaneBrush brushFromPlanes(const MapPlane* planes, int count, Brush& out) {
    if (count < 4 || count > MAX_BRUSH_PLANES) return result(PlaneBrushFault::FaceCount, -1, count);
    static constexpr int kInOrder[6] = {0, 1, 2, 3, 4, 5};
    if (Brush written = out; count == 6 && cornersAsWritten(planes, written)) return taken(written, kInOrder, out);
    static Solid s;
    s.count = count;
    Vec origin = {std::nearbyint(planes[0].point[1][0]), std::nearbyint(planes[0].point[1][1]),
                  std::nearbyint(planes[0].point[1][2])};
    if (std::fabs(origin.x) > PLANE_POINT_LIMIT || std::fabs(origin.y) > PLANE_POINT_LIMIT ||
        std::fabs(origin.z) > PLANE_POINT_LIMIT)
        return result(PlaneBrushFault::PointTooFar, 0);
    int bad = -1;
    if (PlaneBrushFault f = makePlanes(planes, s, origin, bad); f != PlaneBrushFault::None) return result(f, bad);
    findDuplicates(s);
    findVertices(s);
    if (!hasVolume(s)) return result(PlaneBrushFault::NoVolume);

    uint32_t faces = 0;
    for (int m = 0; m < count; m++) {
        if (!inUse(s, m) || s.onPlane[m] < 3) return result(PlaneBrushFault::Redundant, m);
        faces |= 1u << m;
    }
    if (count != 6) return result(PlaneBrushFault::FaceCount, -1, count);
    if (!boxShaped(s, faces)) return result(PlaneBrushFault::NotBoxShaped, -1, 6);

    int corner[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, facePlane[6];
    if (!layOut(s, faces, corner, facePlane)) return result(PlaneBrushFault::NotBoxShaped, -1, 6);
    Brush b = out;
    bool rounded = false;
    for (int k = 0; k < 8; k++) {
        Vec at = add(s.vertex[corner[k]].at, origin);
        if (!whole(at.x) || !whole(at.y) || !whole(at.z)) return cornerFault(PlaneBrushFault::NotWhole, at);
        Vec w = {std::nearbyint(at.x), std::nearbyint(at.y), std::nearbyint(at.z)};
        Vec moved = sub(at, w);
        rounded = rounded || std::fabs(moved.x) > 1e-6 || std::fabs(moved.y) > 1e-6 || std::fabs(moved.z) > 1e-6;
        if (!fitsInt16(w.x) || !fitsInt16(w.y) || !fitsInt16(w.z))
            return cornerFault(PlaneBrushFault::OutOfRange, at);
        b.x[k] = static_cast<int16_t>(w.x);
        b.y[k] = static_cast<int16_t>(w.y);
        b.z[k] = static_cast<int16_t>(w.z);
    }
    if (!keepsShape(s, b, facePlane, origin, rounded)) return result(PlaneBrushFault::Reshaped);
    return taken(b, facePlane, out);
}
