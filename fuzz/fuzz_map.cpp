// The map import on any bytes. What it takes passes the level check's
// shape rules; its export always reads again, and when every face it took
// is flat to the unit the export of that second import is the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/world.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "files/map_import.h"

namespace {

void countShapeProblem(const LevelProblem& p, void* context) {
    switch (p.kind) {
    case ProblemKind::NoVolume:
    case ProblemKind::InsideOut:
    case ProblemKind::PlanePointsOnLine:
    case ProblemKind::FaceNotPlanar:
    case ProblemKind::NotConvex: ++*static_cast<int*>(context); break;
    default: break;
    }
}

// Whether the fourth corner of every face lies exactly on the plane the
// export writes through the other three.
bool flatToTheUnit(const Brush& b) {
    for (int f = 0; f < kFaceCount; f++) {
        const int* p = kFacePlanePoints[f];
        int64_t a[3], c[3];
        const int16_t* axes[3] = {b.x, b.y, b.z};
        for (int i = 0; i < 3; i++) {
            a[i] = axes[i][p[0]] - axes[i][p[1]];
            c[i] = axes[i][p[2]] - axes[i][p[1]];
        }
        int64_t n[3] = {a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
        for (int k : kFaceVertices[f]) {
            int64_t d = 0;
            for (int i = 0; i < 3; i++) d += n[i] * (axes[i][k] - axes[i][p[1]]);
            if (d != 0) return false;
        }
    }
    return true;
}

std::string exported() {
    std::string text(mapSizeBound(), '\0');
    size_t length = formatMap(text.data(), text.size());
    if (length == 0) __builtin_trap();
    text.resize(length);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImportResult r = importMap(reinterpret_cast<const char*>(data), size, nullptr, nullptr);
    if (r.status != ImportStatus::Imported) return 0;
    const EditorState& s = editorState;
    if (s.brushCount < 0 || s.brushCount > MAX_BRUSHES || s.entityCount < 0 || s.entityCount > MAX_ENTITIES)
        __builtin_trap();
    bool flat = true;
    for (int i = 0; i < s.brushCount; i++) {
        int problems = 0;
        checkBrush(brushes[i], i, countShapeProblem, &problems);
        if (problems > 0) __builtin_trap();
        flat = flat && flatToTheUnit(brushes[i]);
    }

    const std::string first = exported();
    ImportResult again = importMap(first.data(), first.size(), nullptr, nullptr);
    if (again.status != ImportStatus::Imported) __builtin_trap();
    if (flat && (again.leftOut != 0 || exported() != first)) __builtin_trap();
    return 0;
}
