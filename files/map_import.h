// A .map file made by this editor or another, brought into the world
// records: every convex brush (one of more faces than the eight corners
// make split into pieces, corners not whole moved to whole units where the
// brush stays a solid), with its faces' texture alignment, every entity of
// the class table with the keys its class takes, the world settings, and
// every other key as an extra key of its entity or of the world. What
// cannot be carried over is reported, line by line, and so is, as a note,
// what is carried over differently.
//
// A text with a syntax error leaves the world records as they were and
// reports nothing else. Any other text replaces the records in use:
// brushCount and entityCount, the brushes and entities below them, the
// world settings, the extra keys, and the current brush and entity (0). Slots above the
// counts and the rest of the editor state stay as they were.
#pragma once
#include <cstddef>

enum class ImportNoteKind {
    LeftOut,  // something the level lost: the import does not count as whole
    Note,     // carried over, but differently
};

struct ImportNote {
    ImportNoteKind kind;
    int line;
    const char* text;  // one line without a line end, valid during the call
};

// Called once per note as the reading meets it (an entity's own when it
// closes); the numbers given to names and what concerns the whole file
// (the limits, a missing WAD) come last.
using ImportReport = void (*)(const ImportNote& note, void* context);

enum class ImportStatus { Imported, SyntaxError, CannotRead, CannotWrite };

struct ImportResult {
    ImportStatus status;
    int line;           // of the syntax error
    const char* error;  // what was expected there, valid until the next import
    int leftOut;        // LeftOut notes made
    int notes;          // Note notes made
    bool cut;           // brushes or entities left out past a level's limits
};

// The text in memory into the world records: Imported or SyntaxError.
ImportResult importMap(const char* text, size_t size, ImportReport report, void* context);

// Where brush slot `slot` of the last import came from: the brush's place
// among all of the file's brushes (from 0), whether it is one of the
// pieces a brush of many faces was split into, and whether its corners
// were moved to whole units. Source -1 for a slot it did not fill.
struct ImportedBrush {
    int source;
    bool piece;
    bool moved;
};
ImportedBrush importedBrush(int slot);

// The largest map file taken, far beyond any level the editor can hold.
constexpr size_t MAP_FILE_MAX = size_t{256} << 20;

// Reads the map file, imports it and, unless its syntax is wrong, saves
// the level as a project file to `projectPath` without ever destroying an
// existing file. CannotRead and CannotWrite leave errno as the failing
// call set it (0 for a map file beyond MAP_FILE_MAX).
ImportResult importMapFile(const char* mapPath, const char* projectPath, ImportReport report, void* context);
