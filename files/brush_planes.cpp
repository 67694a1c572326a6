#include "files/brush_planes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Without a popcount instruction in the build, std::popcount is a library
// call; a brush's bit sets are small, and this is quicker.
int countBits(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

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
        if (countBits(on) != 3) return false;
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
    return corners == 0xFF && countBits(faces) == 6;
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
    if (countBits(sides) != 4 || countBits(tops) != 1) return false;
    int front = bestFace(s, sides, nearerMinusY);

    uint32_t bottomEdge = 1u << bottom | 1u << front;
    int a = vertexOnAll(s, bottomEdge);
    int b = a < 0 ? -1 : vertexOnAll(s, bottomEdge, a);
    if (b < 0) return false;
    Vec along = cross(s.plane[front].unit, s.plane[bottom].unit);
    if (dot(sub(s.vertex[b].at, s.vertex[a].at), along) < 0) std::swap(a, b);
    uint32_t lefts = facesAt(s, a, faces) & ~bottomEdge;
    if (countBits(lefts) != 1) return false;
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
PlaneBrush taken(const Brush& b, const int facePlane[6], Brush& out, bool moved = false) {
    for (int k = 0; k < 8; k++) out.x[k] = b.x[k], out.y[k] = b.y[k], out.z[k] = b.z[k];
    PlaneBrush r = result(PlaneBrushFault::None, -1, 6);
    for (int f = 0; f < 6; f++) r.facePlane[f] = facePlane[f];
    r.moved = moved;
    return r;
}

// ---- the solid the planes enclose ----

// Its faces, each a convex polygon of vertices counter-clockwise seen from
// outside; the vertices in an order of their places alone (low Z, then Y,
// then X), so the same solid from other lines is laid out the same.
// A face meets each other plane at most along one edge: two vertices each.
constexpr int MAX_FACE_VERTICES = MAX_BRUSH_PLANES * 2;
struct Faces {
    uint32_t planes;  // the planes that are faces
    int count;
    int order[MAX_VERTICES];  // vertex indices in place order
    int rank[MAX_VERTICES];   // place of each vertex in `order`
    int polygon[MAX_BRUSH_PLANES][MAX_FACE_VERTICES];
    int size[MAX_BRUSH_PLANES];
};

Vec origin;
Faces faces;

// The planes into the solid: its vertices and the planes that are faces.
PlaneBrushFault buildSolid(const MapPlane* planes, int count, Solid& s, int& bad) {
    s.count = count;
    origin = {std::nearbyint(planes[0].point[1][0]), std::nearbyint(planes[0].point[1][1]),
              std::nearbyint(planes[0].point[1][2])};
    bad = 0;
    if (std::fabs(origin.x) > PLANE_POINT_LIMIT || std::fabs(origin.y) > PLANE_POINT_LIMIT ||
        std::fabs(origin.z) > PLANE_POINT_LIMIT)
        return PlaneBrushFault::PointTooFar;
    if (PlaneBrushFault f = makePlanes(planes, s, origin, bad); f != PlaneBrushFault::None) return f;
    findDuplicates(s);
    findVertices(s);
    // A plane given twice, or one that touches the solid only along an
    // edge or at a corner, bounds nothing: it is no face (findFaces), and
    // the solid is the other planes', as a compiler takes it.
    if (!hasVolume(s)) return PlaneBrushFault::NoVolume;
    return PlaneBrushFault::None;
}

// Sixteenths: a vertex found again from other planes lands on the same
// key, whatever the last bits of its solve.
double placeKey(double c) { return std::nearbyint(c * 16); }

struct PlaceKey {
    double z, y, x;
};
PlaceKey placeKeys[MAX_VERTICES];

bool placedBefore(int a, int b) {
    const PlaceKey &p = placeKeys[a], &q = placeKeys[b];
    if (p.z != q.z) return p.z < q.z;
    if (p.y != q.y) return p.y < q.y;
    return p.x < q.x;
}

// Rising with the angle of (x, y) from the +x axis, as atan2 does, without
// its cost: only the order of a face's vertices is wanted.
double pseudoAngle(double y, double x) {
    double sum = std::fabs(x) + std::fabs(y);
    if (sum == 0) return 0;
    double p = x / sum;
    return y < 0 ? p - 1 : 1 - p;
}

void orderPolygon(const Solid& s, int m, int* poly, int n) {
    Vec centre = {0, 0, 0};
    for (int i = 0; i < n; i++) centre = add(centre, s.vertex[poly[i]].at);
    centre = scale(centre, 1.0 / n);
    Vec normal = s.plane[m].unit;
    Vec u = sub(s.vertex[poly[0]].at, centre);
    Vec w = cross(normal, u);
    double angle[MAX_FACE_VERTICES];
    for (int i = 0; i < n; i++) {
        Vec d = sub(s.vertex[poly[i]].at, centre);
        angle[i] = pseudoAngle(dot(d, w), dot(d, u));
    }
    // Insertion sort: a face has few vertices.
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && angle[j] < angle[j - 1]; j--) {
            std::swap(angle[j], angle[j - 1]);
            std::swap(poly[j], poly[j - 1]);
        }
    // From its first vertex in place order.
    int first = 0;
    for (int i = 1; i < n; i++)
        if (faces.rank[poly[i]] < faces.rank[poly[first]]) first = i;
    std::rotate(poly, poly + first, poly + n);
}

void findFaces(const Solid& s) {
    Faces& fc = faces;
    for (int t = 0; t < s.vertexCount; t++) {
        fc.order[t] = t;
        const Vec at = s.vertex[t].at;
        placeKeys[t] = {placeKey(at.z), placeKey(at.y), placeKey(at.x)};
    }
    std::sort(fc.order, fc.order + s.vertexCount, placedBefore);
    for (int r = 0; r < s.vertexCount; r++) fc.rank[fc.order[r]] = r;
    fc.planes = 0;
    fc.count = 0;
    for (int m = 0; m < s.count; m++) {
        fc.size[m] = 0;
        if (!inUse(s, m)) continue;
        for (int r = 0; r < s.vertexCount; r++) {
            int t = fc.order[r];
            if ((s.vertex[t].on >> m & 1) && fc.size[m] < MAX_FACE_VERTICES) fc.polygon[m][fc.size[m]++] = t;
        }
        if (fc.size[m] < 3) continue;
        orderPolygon(s, m, fc.polygon[m], fc.size[m]);
        fc.planes |= 1u << m;
        fc.count++;
    }
}

// ---- eight corners laid over a solid of fewer ----

// The corners of a box with some of its edges drawn to a point: each
// corner's class (the corners of one class meet), and each face's
// outline of classes, 0 long for a face that has no area.
struct Layout {
    int8_t cls[8];
    int classes;
    int faceCount;
    int8_t outline[6][4];
    int8_t length[6];
    uint8_t near[8];    // the classes joined to each by an edge of a face with area
    // The corners facePlaneCorners names for each face with area, which
    // the classes decide: the usual three when they are apart, else the
    // first three apart of the outline taken backwards.
    int8_t points[6][3];
};
constexpr int MAX_LAYOUTS = 4096;
Layout layouts[MAX_LAYOUTS];
int layoutCount;
// Layouts firstLayout[c][f] .. firstLayout[c][f + 1] - 1 have c classes and
// f faces with area (the table counts on past the last f).
int firstLayout[9][8];

int findRoot(int* parent, int k) {
    while (parent[k] != k) k = parent[k];
    return k;
}

// False when the outline would cross itself: two corners of one class
// that are not neighbours on it.
bool makeOutline(Layout& l, int f) {
    int8_t out[4];
    int n = 0;
    for (int i = 0; i < 4; i++) {
        int8_t c = l.cls[kFaceVertices[f][i]];
        if (n == 0 || out[n - 1] != c) out[n++] = c;
    }
    if (n > 1 && out[n - 1] == out[0]) n--;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (out[i] == out[j]) return false;
    l.length[f] = static_cast<int8_t>(n >= 3 ? n : 0);
    for (int i = 0; i < n; i++) l.outline[f][i] = out[i];
    return true;
}

bool apart(const Layout& l, int a, int b, int c) { return l.cls[a] != l.cls[b] && l.cls[b] != l.cls[c] && l.cls[a] != l.cls[c]; }

void namePoints(Layout& l, int f) {
    const int* d = kFacePlanePoints[f];
    if (apart(l, d[0], d[1], d[2])) {
        for (int k = 0; k < 3; k++) l.points[f][k] = static_cast<int8_t>(d[k]);
        return;
    }
    const int* v = kFaceVertices[f];
    for (int skip = 0; skip < 4; skip++) {
        int t[3], n = 0;
        for (int k = 3; k >= 0; k--)
            if (k != skip) t[n++] = v[k];
        if (!apart(l, t[0], t[1], t[2])) continue;
        for (int k = 0; k < 3; k++) l.points[f][k] = static_cast<int8_t>(t[k]);
        return;
    }
}

// Every way of drawing edges of the box to points that leaves a solid's
// structure: from each set of the twelve edges, once per result.
void makeLayouts() {
    if (layoutCount > 0) return;
    for (int edges = 0; edges < 1 << kEdgeCount; edges++) {
        int parent[8];
        for (int k = 0; k < 8; k++) parent[k] = k;
        for (int e = 0; e < kEdgeCount; e++)
            if (edges >> e & 1) {
                int a = findRoot(parent, kEdgeVertices[e][0]), b = findRoot(parent, kEdgeVertices[e][1]);
                parent[std::max(a, b)] = std::min(a, b);
            }
        Layout l{};
        int classOf[8], classes = 0;
        for (int k = 0; k < 8; k++) classOf[k] = -1;
        for (int k = 0; k < 8; k++) {
            int root = findRoot(parent, k);
            if (classOf[root] < 0) classOf[root] = classes++;
            l.cls[k] = static_cast<int8_t>(classOf[root]);
        }
        if (classes < 4) continue;
        l.classes = classes;
        bool fits = true;
        for (int f = 0; f < 6 && fits; f++) fits = makeOutline(l, f);
        for (int f = 0; f < 6; f++) l.faceCount += l.length[f] > 0;
        if (!fits || l.faceCount < 4) continue;
        bool seen = false;
        for (int i = 0; i < layoutCount && !seen; i++) seen = std::memcmp(layouts[i].cls, l.cls, 8) == 0;
        if (seen || layoutCount == MAX_LAYOUTS) continue;
        for (int f = 0; f < 6; f++) {
            if (l.length[f] == 0) continue;
            namePoints(l, f);
            for (int k = 0; k < l.length[f]; k++) {
                int a = l.outline[f][k], b = l.outline[f][(k + 1) % l.length[f]];
                l.near[a] = static_cast<uint8_t>(l.near[a] | 1u << b);
                l.near[b] = static_cast<uint8_t>(l.near[b] | 1u << a);
            }
        }
        // Every class a corner of a face with area, and V - E + F = 2, as
        // a convex solid's vertices, edges and faces give.
        int edgeEnds = 0;
        bool cornered = true;
        for (int c = 0; c < l.classes; c++) edgeEnds += countBits(l.near[c]), cornered = cornered && l.near[c] != 0;
        if (!cornered || l.classes - edgeEnds / 2 + l.faceCount != 2) continue;
        layouts[layoutCount++] = l;
    }
    std::stable_sort(layouts, layouts + layoutCount, [](const Layout& a, const Layout& b) {
        return a.classes != b.classes ? a.classes < b.classes : a.faceCount < b.faceCount;
    });
    int at = 0;
    for (int c = 0; c < 9; c++)
        for (int f = 0; f < 8; f++) {
            firstLayout[c][f] = at;
            while (at < layoutCount && layouts[at].classes == c && layouts[at].faceCount == f) at++;
        }
}

bool adjacent(const Solid& s, int a, int b) {
    uint32_t both = s.vertex[a].on & s.vertex[b].on & faces.planes;
    if (countBits(both) < 2) return false;
    // On two faces: an edge, unless the two only share a corner elsewhere
    // (neighbours on the first face's outline settle it).
    int m = std::countr_zero(both);
    const int* poly = faces.polygon[m];
    int n = faces.size[m];
    for (int i = 0; i < n; i++)
        if ((poly[i] == a && poly[(i + 1) % n] == b) || (poly[i] == b && poly[(i + 1) % n] == a)) return true;
    return false;
}

// The face of the solid whose outline is `vertices`, in the same turn;
// -1 when there is none.
int faceWithOutline(const int* vertices, int n) {
    for (uint32_t rest = faces.planes; rest; rest &= rest - 1) {
        int m = std::countr_zero(rest);
        if (faces.size[m] != n) continue;
        const int* poly = faces.polygon[m];
        for (int start = 0; start < n; start++) {
            if (poly[start] != vertices[0]) continue;
            bool same = true;
            for (int i = 1; i < n && same; i++) same = poly[(start + i) % n] == vertices[i];
            if (same) return m;
        }
    }
    return -1;
}

// Each face of the layout on its own face of the solid, vertex[c] the
// solid's vertex of class c.
bool facesMatch(const Layout& l, const int* vertex, int facePlane[6]) {
    uint32_t used = 0;
    for (int f = 0; f < 6; f++) {
        facePlane[f] = -1;
        if (l.length[f] == 0) continue;
        int outline[4];
        for (int i = 0; i < l.length[f]; i++) outline[i] = vertex[l.outline[f][i]];
        int m = faceWithOutline(outline, l.length[f]);
        if (m < 0 || (used >> m & 1)) return false;
        used |= 1u << m;
        facePlane[f] = m;
    }
    return true;
}

// The placing found: each corner's vertex and each face's plane.
struct Search {
    bool any;
    int corner[8];
    int facePlane[6];
};

// Classes 0..c-1 are given vertices; the next takes each free one in turn
// (in place order) joined by an edge to each neighbour already placed.
bool place(const Solid& s, const Layout& l, int c, int* vertex, uint32_t usedVertices, Search& want) {
    if (c == l.classes) {
        if (!facesMatch(l, vertex, want.facePlane)) return false;
        for (int k = 0; k < 8; k++) want.corner[k] = vertex[l.cls[k]];
        return want.any = true;
    }
    for (int r = 0; r < s.vertexCount; r++) {
        int t = faces.order[r];
        if (usedVertices >> t & 1) continue;
        bool fits = true;
        for (int d = 0; d < c && fits; d++)
            if (l.near[c] >> d & 1) fits = adjacent(s, t, vertex[d]);
        if (!fits) continue;
        vertex[c] = t;
        if (place(s, l, c + 1, vertex, usedVertices | 1u << t, want)) return true;
    }
    return false;
}

// The first layout (and the first placing of it) that makes exactly the
// solid's faces: each corner's vertex and each face's plane.
bool layOutCollapsed(const Solid& s, int corner[8], int facePlane[6]) {
    makeLayouts();
    if (s.vertexCount < 4 || s.vertexCount > 8 || faces.count > 6) return false;
    Search want{};
    for (int i = firstLayout[s.vertexCount][faces.count]; i < firstLayout[s.vertexCount][faces.count + 1]; i++) {
        int vertex[8];
        if (place(s, layouts[i], 0, vertex, 0, want)) break;
    }
    if (!want.any) return false;
    std::memcpy(corner, want.corner, sizeof want.corner);
    std::memcpy(facePlane, want.facePlane, sizeof want.facePlane);
    return true;
}

bool wholePoints(const MapPlane* planes, int count) {
    for (int n = 0; n < count; n++)
        for (const auto& point : planes[n].point)
            for (double c : point)
                if (!wholeInt16(c)) return false;
    return true;
}

// Corners of one layout named by the lines as the export names them; false
// when the lines name a class two ways or leave one out.
bool namedCorners(const Layout& l, const MapPlane* planes, Brush& b) {
    bool named[8] = {};
    int16_t at[8][3] = {};
    for (int f = 0, line = 0; f < 6; f++) {
        if (l.length[f] == 0) continue;
        for (int k = 0; k < 3; k++) {
            const int c = l.cls[l.points[f][k]];
            const double* p = planes[line].point[k];
            const int16_t x = static_cast<int16_t>(p[0]), y = static_cast<int16_t>(p[1]), z = static_cast<int16_t>(p[2]);
            if (named[c] && (at[c][0] != x || at[c][1] != y || at[c][2] != z)) return false;
            at[c][0] = x, at[c][1] = y, at[c][2] = z;
            named[c] = true;
        }
        line++;
    }
    for (int c = 0; c < l.classes; c++)
        if (!named[c]) return false;
    for (int k = 0; k < 8; k++) b.x[k] = at[l.cls[k]][0], b.y[k] = at[l.cls[k]][1], b.z[k] = at[l.cls[k]][2];
    return true;
}

// Whether the export of `b` is the lines, point for point; face f on line
// facePlane[f].
bool exportsAs(const Brush& b, const MapPlane* planes, int count, int facePlane[6]) {
    int n = 0;
    for (int f = 0; f < 6; f++) {
        int t[3];
        facePlane[f] = -1;
        if (!facePlaneCorners(b, f, t)) continue;
        if (n == count) return false;
        for (int k = 0; k < 3; k++) {
            const double* p = planes[n].point[k];
            if (p[0] != b.x[t[k]] || p[1] != b.y[t[k]] || p[2] != b.z[t[k]]) return false;
        }
        facePlane[f] = n++;
    }
    return n == count;
}

// cornersAsWritten for a brush whose corners meet: the lines of the export
// of a brush that passes the map checks are that brush, exactly, even
// where a face is bent by less than the check allows.
bool collapsedAsWritten(const MapPlane* planes, int count, Brush& b, int facePlane[6]) {
    if (count < 4 || count > 6 || !wholePoints(planes, count)) return false;
    makeLayouts();
    for (int c = 4; c <= 8; c++)
        for (int i = firstLayout[c][count]; i < firstLayout[c][count + 1]; i++)
            if (namedCorners(layouts[i], planes, b) && exportsAs(b, planes, count, facePlane) && shapeProblems(b) == 0)
                return true;
    return false;
}

// Each face with area writes its own plane, facing out, and each face
// without area writes nothing: the brush is the solid, whatever the
// rounding to whole units did.
bool writesItsPlanes(const Solid& s, const Brush& b, const int facePlane[6]) {
    for (int f = 0; f < 6; f++) {
        int points[3];
        bool area = facePlaneCorners(b, f, points);
        if (area != (facePlane[f] >= 0)) return false;
        if (!area) continue;
        Vec p[3];
        for (int n = 0; n < 3; n++) {
            int k = points[n];
            p[n] = sub({double(b.x[k]), double(b.y[k]), double(b.z[k])}, origin);
        }
        Vec normal = cross(sub(p[0], p[1]), sub(p[2], p[1]));
        if (!(dot(normal, s.plane[facePlane[f]].unit) > 0)) return false;
        for (int k : kFaceVertices[f]) {
            Vec at = sub({double(b.x[k]), double(b.y[k]), double(b.z[k])}, origin);
            if (std::fabs(distance(s.plane[facePlane[f]], at)) > 2 * WHOLE_TOLERANCE) return false;
        }
    }
    return true;
}

bool canonicalizing;

// A brush whose corners were rounded, laid out again from the planes its
// export writes, as an import of that export lays it out: corners that the
// rounding drew together then sit where they would in that import, and
// the level exports the same text again after an import of its export.
PlaneBrush laidOutAgain(const Brush& b, const int facePlane[6], bool moved, Brush& out) {
    MapPlane written[6] = {};
    int face[6], n = 0;
    for (int f = 0; f < 6; f++) {
        int t[3];
        if (!facePlaneCorners(b, f, t)) continue;
        for (int k = 0; k < 3; k++)
            written[n].point[k][0] = b.x[t[k]], written[n].point[k][1] = b.y[t[k]], written[n].point[k][2] = b.z[t[k]];
        face[n++] = f;
    }
    Brush again = b;
    canonicalizing = true;
    PlaneBrush r = brushFromPlanes(written, n, again);
    canonicalizing = false;
    if (r.fault != PlaneBrushFault::None) return taken(b, facePlane, out, moved);
    int planes[6];
    for (int g = 0; g < 6; g++) planes[g] = r.facePlane[g] < 0 ? -1 : facePlane[face[r.facePlane[g]]];
    return taken(again, planes, out, moved);
}

// The vertices of `corner` as whole units into the brush: within
// WHOLE_TOLERANCE they are the planes' corners, and the shape checks below
// hold; further off they are moved when the moved brush is still a solid.
PlaneBrush wholeCorners(const Solid& s, const int corner[8], const int facePlane[6], bool collapsed, Brush& out) {
    Brush b = out;
    bool rounded = false;
    bool far = false;
    Vec farAt = {0, 0, 0};
    for (int k = 0; k < 8; k++) {
        Vec at = add(s.vertex[corner[k]].at, origin);
        if (!far && (!whole(at.x) || !whole(at.y) || !whole(at.z))) far = true, farAt = at;
        Vec w = {std::nearbyint(at.x), std::nearbyint(at.y), std::nearbyint(at.z)};
        Vec moved = sub(at, w);
        rounded = rounded || std::fabs(moved.x) > 1e-6 || std::fabs(moved.y) > 1e-6 || std::fabs(moved.z) > 1e-6;
        if (!fitsInt16(w.x) || !fitsInt16(w.y) || !fitsInt16(w.z))
            return cornerFault(PlaneBrushFault::OutOfRange, at);
        b.x[k] = static_cast<int16_t>(w.x);
        b.y[k] = static_cast<int16_t>(w.y);
        b.z[k] = static_cast<int16_t>(w.z);
    }
    if (far) {
        if (shapeProblems(b) > 0) return cornerFault(PlaneBrushFault::NotWhole, farAt);
        int kept[6];
        for (int f = 0; f < 6; f++) {
            int points[3];
            kept[f] = facePlaneCorners(b, f, points) ? facePlane[f] : -1;
        }
        return canonicalizing ? taken(b, kept, out, true) : laidOutAgain(b, kept, true, out);
    }
    if (!collapsed && !keepsShape(s, b, facePlane, origin, rounded)) return result(PlaneBrushFault::Reshaped);
    if (collapsed && (!writesItsPlanes(s, b, facePlane) || (rounded && shapeProblems(b) > 0)))
        return result(PlaneBrushFault::Reshaped);
    if (rounded && !canonicalizing) return laidOutAgain(b, facePlane, false, out);
    return taken(b, facePlane, out);
}

// ---- a brush of many faces in pieces ----

// A piece as outlines of the solid's vertices: the face of the solid each
// lies on is found from the vertices.
struct PieceShape {
    int outline[6][4];
    int length[6];
    int faces;
};

uint32_t commonPlanes(const Solid& s, const int* vertices, int n) {
    uint32_t on = faces.planes;
    for (int i = 0; i < n; i++) on &= s.vertex[vertices[i]].on;
    return on;
}

// A face inside the brush with four corners must be flat for the pieces to
// meet exactly.
bool flat(const Solid& s, const int* v, int n) {
    if (n < 4 || commonPlanes(s, v, n) != 0) return true;
    Vec a = s.vertex[v[0]].at, b = s.vertex[v[1]].at, c = s.vertex[v[2]].at;
    Vec normal = cross(sub(b, a), sub(c, a));
    double len = length(normal);
    if (!(len > 0)) return false;
    return std::fabs(dot(sub(s.vertex[v[3]].at, a), normal)) / len <= ON_PLANE;
}

Vec vertexAt(const Solid& s, int t) { return add(s.vertex[t].at, origin); }

// The three of `v` spanning the largest triangle.
void widest(const Solid& s, const int* v, int n, int out[3]) {
    double best = -1;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            for (int k = j + 1; k < n; k++) {
                double span = length(cross(sub(s.vertex[v[j]].at, s.vertex[v[i]].at), sub(s.vertex[v[k]].at, s.vertex[v[i]].at)));
                if (span > best) best = span, out[0] = v[i], out[1] = v[j], out[2] = v[k];
            }
}

void setPoint(double* point, Vec at) { point[0] = at.x, point[1] = at.y, point[2] = at.z; }

bool addPiece(const Solid& s, const MapPlane* planes, const PieceShape& shape, BrushPieces& out) {
    if (out.count >= MAX_PIECES) return false;
    const int i = out.count++;
    Vec centre = {0, 0, 0};
    int corners = 0;
    for (int f = 0; f < shape.faces; f++)
        for (int k = 0; k < shape.length[f]; k++) centre = add(centre, s.vertex[shape.outline[f][k]].at), corners++;
    centre = scale(centre, 1.0 / corners);
    out.planeCount[i] = shape.faces;
    for (int f = 0; f < shape.faces; f++) {
        uint32_t on = commonPlanes(s, shape.outline[f], shape.length[f]);
        MapPlane& p = out.plane[i][f];
        if (on) {
            out.source[i][f] = std::countr_zero(on);
            p = planes[out.source[i][f]];
            continue;
        }
        out.source[i][f] = -1;
        p = planes[0];
        int t[3];
        widest(s, shape.outline[f], shape.length[f], t);
        Vec normal = cross(sub(s.vertex[t[0]].at, s.vertex[t[1]].at), sub(s.vertex[t[2]].at, s.vertex[t[1]].at));
        if (dot(normal, sub(centre, s.vertex[t[1]].at)) > 0) std::swap(t[0], t[2]);
        for (int n = 0; n < 3; n++) setPoint(p.point[n], vertexAt(s, t[n]));
        p.valve = false;
        const double placement[5] = {0, 0, 0, 1, 1};
        std::memcpy(p.placement, placement, sizeof placement);
    }
    return true;
}

// The solid between two caps, cap a's outline over cap b's: two faces with
// no vertex in common, joined vertex to vertex by edges, every other face
// four-sided.
bool findPrism(const Solid& s, int& capA, int& capB, int partner[]) {
    for (uint32_t ra = faces.planes; ra; ra &= ra - 1) {
        int a = std::countr_zero(ra);
        int n = faces.size[a];
        if (faces.count != n + 2 || s.vertexCount != 2 * n) continue;
        for (uint32_t rb = faces.planes & ~(1u << a); rb; rb &= rb - 1) {
            int b = std::countr_zero(rb);
            if (faces.size[b] != n) continue;
            bool joined = true;
            for (int i = 0; i < n && joined; i++) {
                int v = faces.polygon[a][i], found = -1;
                if (s.vertex[v].on >> b & 1) joined = false;
                for (int j = 0; j < n && joined; j++)
                    if (adjacent(s, v, faces.polygon[b][j])) found = found < 0 ? faces.polygon[b][j] : -2;
                joined = joined && found >= 0;
                partner[v] = found;
                for (int j = 0; j < i && joined; j++) joined = partner[faces.polygon[a][j]] != found;
            }
            for (uint32_t rest = faces.planes & ~(1u << a | 1u << b); rest && joined; rest &= rest - 1)
                joined = faces.size[std::countr_zero(rest)] == 4;
            if (joined) {
                capA = a, capB = b;
                return true;
            }
        }
    }
    return false;
}

// Cap a's outline cut into fans of four and three corners from its first,
// cap b's along the same diagonals: box and wedge pieces.
bool splitPrism(const Solid& s, const MapPlane* planes, BrushPieces& out) {
    int capA, capB;
    static int partner[MAX_VERTICES];
    if (!findPrism(s, capA, capB, partner)) return false;
    const int* a = faces.polygon[capA];
    const int n = faces.size[capA];
    static PieceShape shapes[MAX_PIECES];
    int count = 0;
    for (int i = 1; i + 1 < n; i += 2) {
        int m = i + 2 < n ? 4 : 3;
        int fan[4] = {a[0], a[i], a[i + 1], m == 4 ? a[i + 2] : -1};
        PieceShape& p = shapes[count++];
        p.faces = 0;
        // Cap a's part as the cap turns, cap b's turned back.
        for (int k = 0; k < m; k++) p.outline[0][k] = fan[k], p.outline[1][k] = partner[fan[m - 1 - k]];
        p.length[0] = p.length[1] = m;
        p.faces = 2;
        for (int k = 0; k < m; k++) {
            int u = fan[k], w = fan[(k + 1) % m];
            int side[4] = {w, u, partner[u], partner[w]};
            std::memcpy(p.outline[p.faces], side, sizeof side);
            p.length[p.faces++] = 4;
            if (!flat(s, side, 4)) return false;
        }
    }
    out.count = 0;
    for (int i = 0; i < count; i++)
        if (!addPiece(s, planes, shapes[i], out)) return false;
    return true;
}

// Cones from the vertex on the most faces over every face not touching it,
// each face cut into fans of four and three corners: pyramid and
// tetrahedron pieces, every face inside the brush a triangle.
PlaneBrushFault splitCones(const Solid& s, const MapPlane* planes, BrushPieces& out) {
    int apex = faces.order[0];
    for (int r = 1; r < s.vertexCount; r++) {
        int t = faces.order[r];
        if (countBits(s.vertex[t].on & faces.planes) > countBits(s.vertex[apex].on & faces.planes)) apex = t;
    }
    out.count = 0;
    for (uint32_t rest = faces.planes & ~s.vertex[apex].on; rest; rest &= rest - 1) {
        int m = std::countr_zero(rest);
        const int* poly = faces.polygon[m];
        for (int i = 1; i + 1 < faces.size[m]; i += 2) {
            int n = i + 2 < faces.size[m] ? 4 : 3;
            int fan[4] = {poly[0], poly[i], poly[i + 1], n == 4 ? poly[i + 2] : -1};
            PieceShape p{};
            for (int k = 0; k < n; k++) p.outline[0][k] = fan[k];
            p.length[0] = n;
            p.faces = 1;
            for (int k = 0; k < n; k++) {
                int side[3] = {fan[(k + 1) % n], fan[k], apex};
                std::memcpy(p.outline[p.faces], side, sizeof side);
                p.length[p.faces++] = 3;
            }
            if (!addPiece(s, planes, p, out)) return PlaneBrushFault::TooManyPieces;
        }
    }
    return PlaneBrushFault::None;
}

// Every edge of every face the edge of one other face, run the other way:
// the faces close the solid. Planes that leave it open on a side (a roof
// and walls with no floor) have vertices and faces too, but no pieces of
// them make the brush.
bool closed(const Solid& s) {
    for (uint32_t rest = faces.planes; rest; rest &= rest - 1) {
        const int m = std::countr_zero(rest);
        const int* poly = faces.polygon[m];
        const int n = faces.size[m];
        for (int i = 0; i < n; i++) {
            const int a = poly[i], b = poly[(i + 1) % n];
            int back = 0;
            for (uint32_t other = faces.planes & s.vertex[a].on & s.vertex[b].on & ~(1u << m); other;
                 other &= other - 1) {
                const int k = std::countr_zero(other);
                for (int j = 0; j < faces.size[k]; j++)
                    back += faces.polygon[k][j] == b && faces.polygon[k][(j + 1) % faces.size[k]] == a;
            }
            if (back != 1) return false;
        }
    }
    return true;
}

Solid solid;

}  // namespace

PlaneBrush brushFromPlanes(const MapPlane* planes, int count, Brush& out) {
    if (count < 4 || count > MAX_BRUSH_PLANES) return result(PlaneBrushFault::FaceCount, -1, count);
    static constexpr int kInOrder[6] = {0, 1, 2, 3, 4, 5};
    if (Brush written = out; count == 6 && cornersAsWritten(planes, written)) return taken(written, kInOrder, out);
    int asWritten[6];
    if (Brush written = out; collapsedAsWritten(planes, count, written, asWritten)) return taken(written, asWritten, out);
    Solid& s = solid;
    int bad = -1;
    if (PlaneBrushFault f = buildSolid(planes, count, s, bad); f != PlaneBrushFault::None) {
        if (f == PlaneBrushFault::NoVolume) return result(f);
        return result(f, bad);
    }
    findFaces(s);
    int corner[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, facePlane[6];
    if (count == 6 && boxShaped(s, faces.planes) && layOut(s, faces.planes, corner, facePlane))
        return wholeCorners(s, corner, facePlane, false, out);
    if (layOutCollapsed(s, corner, facePlane)) return wholeCorners(s, corner, facePlane, true, out);
    return result(PlaneBrushFault::Split, -1, faces.count);
}

PlaneBrushFault splitBrush(const MapPlane* planes, int count, BrushPieces& out) {
    out.count = 0;
    if (count < 4 || count > MAX_BRUSH_PLANES) return PlaneBrushFault::FaceCount;
    Solid& s = solid;
    int bad = -1;
    if (PlaneBrushFault f = buildSolid(planes, count, s, bad); f != PlaneBrushFault::None) return f;
    findFaces(s);
    if (!closed(s)) return PlaneBrushFault::Open;
    if (splitPrism(s, planes, out)) return PlaneBrushFault::None;
    return splitCones(s, planes, out);
}
