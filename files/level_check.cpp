#include "files/level_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/classes.h"

namespace {

// Corner differences of 16-bit values and their products stay exact in 64
// bits: a cross product is below 2^34, a dot product with it below 2^51.
struct Vec {
    int64_t x, y, z;
};

Vec cornerOf(const Brush& b, int k) { return {b.x[k], b.y[k], b.z[k]}; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
int64_t dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double length(Vec a) {
    double x = static_cast<double>(a.x), y = static_cast<double>(a.y), z = static_cast<double>(a.z);
    return std::sqrt(x * x + y * y + z * z);
}

// A face's plane as the export writes it: the three corners facePlaneCorners
// picks, and the normal (p0 - p1) x (p2 - p1) a compiler takes from them.
// `area` is false for a face whose corners all lie on one line or one
// point: the export leaves it out, so it bounds nothing.
struct FacePlane {
    bool area;
    int points[3];
    Vec normal;
};

FacePlane facePlane(const Brush& b, int f) {
    FacePlane fp = {false, {0, 0, 0}, {0, 0, 0}};
    fp.area = facePlaneCorners(b, f, fp.points);
    if (!fp.area) return fp;
    Vec p0 = cornerOf(b, fp.points[0]);
    Vec p1 = cornerOf(b, fp.points[1]);
    Vec p2 = cornerOf(b, fp.points[2]);
    fp.normal = cross(sub(p0, p1), sub(p2, p1));
    return fp;
}

// Signed distance of corner k from the face's plane, positive on the side
// the normal points to.
double planeDistance(const Brush& b, const FacePlane& fp, int k) {
    Vec p1 = cornerOf(b, fp.points[1]);
    return static_cast<double>(dot(fp.normal, sub(cornerOf(b, k), p1))) / length(fp.normal);
}

bool onFace(int f, int k) {
    for (int c : kFaceVertices[f])
        if (c == k) return true;
    return false;
}

// The one corner of a face's outline that its plane points leave out.
int fourthCorner(int f, const FacePlane& fp) {
    for (int c : kFaceVertices[f])
        if (c != fp.points[0] && c != fp.points[1] && c != fp.points[2]) return c;
    return kFaceVertices[f][0];
}

// Six times the volume the outlines enclose: positive when they run
// counter-clockwise seen from outside, as for a box laid out like the unit
// cube; negative for a mirrored brush, whose normals all point in.
int64_t signedVolume6(const Brush& b) {
    int64_t sum = 0;
    for (const auto& outline : kFaceVertices) {
        Vec v0 = cornerOf(b, outline[0]);
        for (int t = 1; t < 3; t++)
            sum += dot(v0, cross(cornerOf(b, outline[t]), cornerOf(b, outline[t + 1])));
    }
    return sum;
}

struct Reporter {
    ProblemReport report;
    void* context;
    int count;
};

void emit(Reporter& r, const LevelProblem& p) {
    r.report(p, r.context);
    r.count++;
}

LevelProblem brushProblem(ProblemKind kind, int brush, int face) {
    return {kind, brush, face, -1, -1, -1, 0.0, 0};
}

LevelProblem cornerProblem(ProblemKind kind, int brush, int face, int corner, double distance) {
    return {kind, brush, face, -1, corner, -1, distance, 0};
}

LevelProblem entityProblem(ProblemKind kind, int entity, int brush, int other) {
    return {kind, brush, -1, entity, -1, other, 0.0, 0};
}

void checkPlane(Reporter& r, const Brush& b, int index, int f, const FacePlane& fp, int orientation) {
    int fourth = fourthCorner(f, fp);
    double off = planeDistance(b, fp, fourth);
    if (std::fabs(off) > PLANE_TOLERANCE)
        emit(r, cornerProblem(ProblemKind::FaceNotPlanar, index, f, fourth, std::fabs(off)));
    // The face's own corners are the planarity check's business.
    int worst = -1;
    double worstOut = PLANE_TOLERANCE;
    for (int k = 0; k < 8; k++) {
        if (onFace(f, k)) continue;
        double out = orientation * planeDistance(b, fp, k);
        if (out > worstOut) {
            worst = k;
            worstOut = out;
        }
    }
    if (worst >= 0) emit(r, cornerProblem(ProblemKind::NotConvex, index, f, worst, worstOut));
}

// A face's plane as a compiler keeps it: the unit normal and the distance
// of plane point p1 along it.
struct Plane {
    bool valid;
    double nx, ny, nz, dist;
};

Plane compilerPlane(const Brush& b, const FacePlane& fp) {
    if (!fp.area) return {false, 0.0, 0.0, 0.0, 0.0};
    Vec n = fp.normal;
    double len = length(n);
    Plane p = {true, static_cast<double>(n.x) / len, static_cast<double>(n.y) / len,
               static_cast<double>(n.z) / len, 0.0};
    Vec p1 = cornerOf(b, fp.points[1]);
    p.dist = p.nx * static_cast<double>(p1.x) + p.ny * static_cast<double>(p1.y) +
             p.nz * static_cast<double>(p1.z);
    return p;
}

// The compiler's tolerances for taking two planes as one: on each normal
// component, and on the distance.
constexpr double NORMAL_EPSILON = 0.000001;
constexpr double DIST_EPSILON = 0.0001;

// The same plane when `sign` is 1; the same plane facing the other way when -1.
bool samePlane(const Plane& a, const Plane& b, double sign) {
    return std::fabs(a.nx - sign * b.nx) < NORMAL_EPSILON && std::fabs(a.ny - sign * b.ny) < NORMAL_EPSILON &&
           std::fabs(a.nz - sign * b.nz) < NORMAL_EPSILON && std::fabs(a.dist - sign * b.dist) < DIST_EPSILON;
}

// A compiler compares each face's plane with those of the faces it has kept
// so far: it drops a face whose plane it already has, and warns about one
// facing the other way too (that brush has no inside). A face without
// area was never written.
void checkDuplicatePlane(Reporter& r, const Plane planes[6], bool kept[6], int index, int f) {
    kept[f] = planes[f].valid;
    if (!kept[f]) return;
    int first = -1;
    for (int g = 0; g < f; g++) {
        if (!kept[g]) continue;
        bool same = samePlane(planes[g], planes[f], 1.0);
        if (!same && !samePlane(planes[g], planes[f], -1.0)) continue;
        if (first < 0) first = g;
        if (same) kept[f] = false;
    }
    if (first < 0) return;
    LevelProblem p = brushProblem(ProblemKind::DuplicatePlane, index, f);
    p.other = first;
    emit(r, p);
}

// Any byte up to the blank, and DEL, ends a word for a map reader.
bool splitsWords(unsigned char c) { return c <= ' ' || c == 127; }
// So does a byte above 127, read as a negative character.
bool notAscii(unsigned char c) { return c > 127; }

// A word a map reader does not take for a name where the name stands: //
// starts a comment, a bracket a point or a texture axis, and a brace alone
// opens or closes a brush ({fence, a masked texture, is a name).
bool readsAsSyntax(const char* name, int n) {
    if (n == 0) return false;
    char c = name[0];
    if (c == '(' || c == ')' || c == '[' || c == ']') return true;
    if (c == '/' && n >= 2 && name[1] == '/') return true;
    return n == 1 && (c == '{' || c == '}');
}

void checkTexture(Reporter& r, const char* name, int index, int f) {
    int n = fieldLength(name, 16);
    if (n == 0) emit(r, brushProblem(ProblemKind::TextureEmpty, index, f));
    if (n == 16) emit(r, brushProblem(ProblemKind::TextureTooLong, index, f));
    bool blank = false, quote = false, high = false;
    for (int i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        blank = blank || splitsWords(c);
        high = high || notAscii(c);
        quote = quote || c == '"';
    }
    if (blank) emit(r, brushProblem(ProblemKind::TextureBlank, index, f));
    if (quote) emit(r, brushProblem(ProblemKind::TextureQuote, index, f));
    if (high) emit(r, brushProblem(ProblemKind::TextureNotAscii, index, f));
    if (readsAsSyntax(name, n)) emit(r, brushProblem(ProblemKind::TextureSyntax, index, f));
}

// How a compiler of this format reads contents from a face name, first rule
// that matches, letters in either case; any other name is solid. After the
// star of a liquid only the word right behind it counts: `*lava1` is lava,
// `*04lava` water. A hint face gives no contents at all.
struct ContentsRule {
    const char* name;
    bool prefix;  // the name begins with it; else it is the whole name
    bool counts;
    Contents contents;
};

const ContentsRule kContentsRules[] = {
    {"origin", false, true, Contents::Origin},
    {"hint", false, false, Contents::Solid},
    {"hintskip", false, false, Contents::Solid},
    {"clip", false, true, Contents::Clip},
    {"*lava", true, true, Contents::Lava},
    {"*slime", true, true, Contents::Slime},
    {"*", true, true, Contents::Water},
    {"sky", true, true, Contents::Sky},
};

// The names describeProblem prints, in the order of Contents.
const char* const kContentsNames[] = {"solid", "water", "slime", "lava", "sky", "clip", "origin"};
static_assert(std::size(kContentsNames) == static_cast<size_t>(Contents::Origin) + 1);

bool matchesRule(const char* name, int n, const ContentsRule& rule) {
    int len = static_cast<int>(std::strlen(rule.name));
    if (rule.prefix ? n < len : n != len) return false;
    for (int i = 0; i < len; i++)
        if (lowerAscii(name[i]) != rule.name[i]) return false;
    return true;
}

// Bit 1 << Contents for the face's name, or 0 for a name that gives none.
unsigned contentsBit(const char* name) {
    int n = fieldLength(name, 16);
    for (const ContentsRule& rule : kContentsRules)
        if (matchesRule(name, n, rule)) return rule.counts ? 1u << static_cast<int>(rule.contents) : 0u;
    return 1u << static_cast<int>(Contents::Solid);
}

// A compiler gives the whole brush the contents of one face and warns when
// the others differ.
void checkContents(Reporter& r, const Brush& b, int index) {
    unsigned mask = 0;
    for (const auto& name : b.texture) mask |= contentsBit(name);
    if ((mask & (mask - 1)) == 0) return;
    LevelProblem p = brushProblem(ProblemKind::MixedContents, index, -1);
    p.contents = mask;
    emit(r, p);
}

int brushCountInUse() { return std::clamp(editorState.brushCount, 0, MAX_BRUSHES); }

void checkEntities(Reporter& r) {
    static int owner[MAX_BRUSHES];
    std::fill(owner, owner + MAX_BRUSHES, -1);
    const int brushCount = brushCountInUse();
    const int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    for (int j = 0; j < entityCount; j++) {
        const Entity& e = entities[j];
        const EntityClass* c = entityClassAt(e.classIndex);
        if (!c) {
            emit(r, entityProblem(ProblemKind::UnknownClass, j, -1, -1));
            continue;
        }
        if (!(c->fieldMask & FieldBrush)) continue;
        if (e.brushIndex >= static_cast<uint32_t>(brushCount)) {
            if (e.brushIndex != NO_BRUSH) emit(r, entityProblem(ProblemKind::BrushMissing, j, -1, -1));
            continue;
        }
        int& first = owner[e.brushIndex];
        if (first >= 0) emit(r, entityProblem(ProblemKind::BrushShared, j, static_cast<int>(e.brushIndex), first));
        else first = j;
    }
}

}  // namespace

namespace {

// The brush's problems in report order; its names only when `names`.
int checkBrushParts(const Brush& b, int index, ProblemReport report, void* context, bool names) {
    Reporter r = {report, context, 0};
    FacePlane faces[6];
    Plane planes[6];
    bool kept[6];
    int withArea = 0;
    for (int f = 0; f < 6; f++) {
        faces[f] = facePlane(b, f);
        planes[f] = compilerPlane(b, faces[f]);
        withArea += faces[f].area;
    }
    int64_t volume = signedVolume6(b);
    if (volume == 0) emit(r, brushProblem(ProblemKind::NoVolume, index, -1));
    if (volume < 0) emit(r, brushProblem(ProblemKind::InsideOut, index, -1));
    // A compiler makes no solid of fewer than four planes, whatever their
    // corners enclose (they do only when some face is bent).
    if (volume != 0 && withArea < 4) {
        LevelProblem p = brushProblem(ProblemKind::TooFewFaces, index, -1);
        p.other = withArea;
        emit(r, p);
    }
    if (names) checkContents(r, b, index);
    // A flat brush has no planes worth judging; its names still are. A
    // face without area is left out of the map: nothing of it to judge
    // but its name.
    for (int f = 0; f < 6; f++) {
        if (volume != 0 && faces[f].area) {
            checkPlane(r, b, index, f, faces[f], volume > 0 ? 1 : -1);
            checkDuplicatePlane(r, planes, kept, index, f);
        } else {
            kept[f] = false;
        }
        if (names) checkTexture(r, b.texture[f], index, f);
        // Only a slot of the level has an alignment beside it; an index
        // beyond the slots names none (nor may its address be formed).
        if (names && b.aligned && index >= 0 && index < MAX_BRUSHES && &b == &brushes[index] &&
            (brushAlign[index][f].scaleS == 0 || brushAlign[index][f].scaleT == 0))
            emit(r, brushProblem(ProblemKind::ScaleZero, index, f));
    }
    return r.count;
}

}  // namespace

int checkBrush(const Brush& b, int index, ProblemReport report, void* context) {
    return checkBrushParts(b, index, report, context, true);
}

int shapeProblems(const Brush& b) {
    return checkBrushParts(b, 0, [](const LevelProblem&, void*) {}, nullptr, false);
}

int checkLevel(ProblemReport report, void* context) {
    int count = 0;
    const int brushCount = brushCountInUse();
    for (int i = 0; i < brushCount; i++) count += checkBrush(brushes[i], i, report, context);
    Reporter r = {report, context, 0};
    checkEntities(r);
    const WorldSettings& w = worldSettings;
    if (std::memchr(w.wad, ';', static_cast<size_t>(fieldLength(w.wad, sizeof w.wad))))
        emit(r, brushProblem(ProblemKind::WadList, -1, -1));
    return count + r.count;
}

void describeProblem(const LevelProblem& p, char* out, size_t size) {
    if (size == 0) return;
    char where[64];
    if (p.entity >= 0) {
        const Entity& e = entities[p.entity];
        const EntityClass* c = entityClassAt(e.classIndex);
        if (c) std::snprintf(where, sizeof where, "entity %d (%s)", p.entity, c->classname);
        else std::snprintf(where, sizeof where, "entity %d", p.entity);
    } else if (p.brush < 0) {
        std::snprintf(where, sizeof where, "world");
    } else if (p.face >= 0) {
        std::snprintf(where, sizeof where, "brush %d face %d", p.brush, p.face);
    } else {
        std::snprintf(where, sizeof where, "brush %d", p.brush);
    }
    switch (p.kind) {
    case ProblemKind::NoVolume:
        std::snprintf(out, size, "%s: encloses no volume", where);
        break;
    case ProblemKind::InsideOut:
        std::snprintf(out, size, "%s: turned inside out (every face's normal points into the brush)", where);
        break;
    case ProblemKind::TooFewFaces:
        std::snprintf(out, size, "%s: only %d faces have area; a solid needs at least four", where, p.other);
        break;
    case ProblemKind::FaceNotPlanar:
        std::snprintf(out, size, "%s: corners not on one plane (corner %d is %.2f units off it)", where,
                      p.corner, p.distance);
        break;
    case ProblemKind::NotConvex:
        std::snprintf(out, size, "%s: brush not convex (corner %d is %.2f units outside this face's plane)",
                      where, p.corner, p.distance);
        break;
    case ProblemKind::TextureEmpty:
        std::snprintf(out, size, "%s: texture name is empty", where);
        break;
    case ProblemKind::TextureTooLong:
        std::snprintf(out, size, "%s: texture name longer than 15 characters", where);
        break;
    case ProblemKind::TextureBlank:
        std::snprintf(out, size, "%s: texture name holds a blank", where);
        break;
    case ProblemKind::TextureQuote:
        std::snprintf(out, size, "%s: texture name holds a quote", where);
        break;
    case ProblemKind::TextureNotAscii:
        std::snprintf(out, size, "%s: texture name holds a character outside ASCII", where);
        break;
    case ProblemKind::TextureSyntax:
        std::snprintf(out, size, "%s: texture name reads as the map's syntax (a bracket or // at its start, or a lone brace)",
                      where);
        break;
    case ProblemKind::ScaleZero:
        std::snprintf(out, size, "%s: texture scale of 0", where);
        break;
    case ProblemKind::DuplicatePlane:
        std::snprintf(out, size, "%s: lies on the same plane as face %d", where, p.other);
        break;
    case ProblemKind::MixedContents: {
        char list[64] = "";
        int used = 0;
        for (int c = 0; c < static_cast<int>(std::size(kContentsNames)); c++)
            if (p.contents & (1u << c))
                used += std::snprintf(list + used, sizeof list - used, "%s%s", used ? ", " : "", kContentsNames[c]);
        std::snprintf(out, size, "%s: faces mix contents (%s); a compiler gives the whole brush one", where, list);
        break;
    }
    case ProblemKind::UnknownClass:
        std::snprintf(out, size, "%s: class %u is not in the class table", where,
                      static_cast<unsigned>(entities[p.entity].classIndex));
        break;
    case ProblemKind::BrushMissing:
        std::snprintf(out, size, "%s: brush %u does not exist (%d brushes)", where,
                      static_cast<unsigned>(entities[p.entity].brushIndex), brushCountInUse());
        break;
    case ProblemKind::WadList:
        std::snprintf(out, size, "%s: WAD name %.*s holds a ;, which a compiler reads as a list of WAD files", where,
                      fieldLength(worldSettings.wad, sizeof worldSettings.wad), worldSettings.wad);
        break;
    case ProblemKind::BrushShared:
        std::snprintf(out, size, "%s: brush %d is already the brush of entity %d", where, p.brush, p.other);
        break;
    }
}
