// The map import on any bytes. What it takes passes the level check's
// shape rules; its export reads again, whole, into a level whose export is
// the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/world.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "files/map_import.h"

namespace {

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
    for (int i = 0; i < s.brushCount; i++)
        if (shapeProblems(brushes[i]) > 0) __builtin_trap();

    const std::string first = exported();
    ImportResult again = importMap(first.data(), first.size(), nullptr, nullptr);
    if (again.status != ImportStatus::Imported) __builtin_trap();
    if (again.leftOut != 0 || exported() != first) __builtin_trap();
    return 0;
}
