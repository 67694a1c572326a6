// The map import on any bytes. What it takes passes the level check's
// shape rules and lies on the planes it came from: each face it writes on
// one of its brush's planes, facing the same way, or for a piece of a
// split brush inside it, and every corner within the brush. Its export
// reads again, whole, into a level whose export is the same text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/world.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/map_reader.h"

namespace {

std::string exported() {
    std::string text(mapSizeBound(), '\0');
    size_t length = formatMap(text.data(), text.size());
    if (length == 0) __builtin_trap();
    text.resize(length);
    return text;
}

struct Plane {
    double n[3];  // unit, pointing out
    double at[3];
};

// The planes of each brush of the text, in the file's order; a plane whose
// points give none is left out (the import leaves its brush out).
std::vector<std::vector<Plane>> sourceBrushes(const uint8_t* data, size_t size) {
    static MapReader r;
    startMapReader(r, reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<Plane>> out;
    for (MapItem it = nextMapItem(r); it.kind != MapItemKind::End && it.kind != MapItemKind::Error; it = nextMapItem(r)) {
        if (it.kind == MapItemKind::BrushStart) out.emplace_back();
        if (it.kind != MapItemKind::Plane || out.empty()) continue;
        const double(*p)[3] = it.plane.point;
        const double a[3] = {p[0][0] - p[1][0], p[0][1] - p[1][1], p[0][2] - p[1][2]};
        const double b[3] = {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0) || !std::isfinite(length)) continue;
        out.back().push_back({{n[0] / length, n[1] / length, n[2] / length}, {p[1][0], p[1][1], p[1][2]}});
    }
    return out;
}

double outside(const Plane& q, const Brush& b, int k) {
    return q.n[0] * (b.x[k] - q.at[0]) + q.n[1] * (b.y[k] - q.at[1]) + q.n[2] * (b.z[k] - q.at[2]);
}

// Within the rounding to whole units the import allows: 1/64 in each
// coordinate, or half a unit for a brush it moved.
bool onItsPlanes(const Brush& b, const std::vector<Plane>& planes, const ImportedBrush& from) {
    const double tolerance = from.moved ? 0.9 : 0.03;
    for (int k = 0; k < 8; k++)
        for (const Plane& q : planes)
            if (outside(q, b, k) > tolerance) return false;
    if (from.piece) return true;
    for (int f = 0; f < kFaceCount; f++) {
        int t[3];
        if (!facePlaneCorners(b, f, t)) continue;
        const double a[3] = {double(b.x[t[0]] - b.x[t[1]]), double(b.y[t[0]] - b.y[t[1]]), double(b.z[t[0]] - b.z[t[1]])};
        const double c[3] = {double(b.x[t[2]] - b.x[t[1]]), double(b.y[t[2]] - b.y[t[1]]), double(b.z[t[2]] - b.z[t[1]])};
        const double n[3] = {a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
        bool found = false;
        for (const Plane& q : planes) {
            bool on = from.moved || n[0] * q.n[0] + n[1] * q.n[1] + n[2] * q.n[2] > 0;
            for (int k : kFaceVertices[f]) on = on && std::fabs(outside(q, b, k)) <= tolerance;
            found = found || on;
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportResult r = importMap(reinterpret_cast<const char*>(data), size, nullptr, nullptr);
    if (r.status != ImportStatus::Imported) return 0;
    const EditorState& s = editorState;
    if (s.brushCount < 0 || s.brushCount > MAX_BRUSHES || s.entityCount < 0 || s.entityCount > MAX_ENTITIES)
        __builtin_trap();
    const std::vector<std::vector<Plane>> sources = sourceBrushes(data, size);
    for (int i = 0; i < s.brushCount; i++) {
        if (shapeProblems(brushes[i]) > 0) __builtin_trap();
        const ImportedBrush from = importedBrush(i);
        if (from.source < 0 || from.source >= static_cast<int>(sources.size())) __builtin_trap();
        if (!onItsPlanes(brushes[i], sources[from.source], from)) __builtin_trap();
    }

    const std::string first = exported();
    ImportResult again = importMap(first.data(), first.size(), nullptr, nullptr);
    if (again.status != ImportStatus::Imported) __builtin_trap();
    if (again.leftOut != 0 || exported() != first) __builtin_trap();
    return 0;
}
