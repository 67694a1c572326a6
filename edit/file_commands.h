// The file commands the keys start: each asks for a name on the prompt
// line, calls its format and shows the format's failure until a key; a
// success is told at the prompt line until the next key.
#pragma once

// Shared by the project save and load and the map export: at most
// LOAD_TYPED_MAX typed characters plus a 4-character extension and the NUL.
// Save and export take a name of 8 and its extension; load takes a path,
// so that a recovery file in the state folder opens by the name the start
// gives.
constexpr int LOAD_TYPED_MAX = 255;
extern char fileName[LOAD_TYPED_MAX + 5];
// The file the level was last saved to or loaded from, as typed with its
// extension; empty before either.
extern char levelFileName[sizeof fileName];
// The map file last exported to; empty before any export.
extern char mapFileName[16];

// The characters a file prompt takes: a name of 8 and its extension.
constexpr int FILE_FIELD_MAX = 12;

// Whether `name` ends in `extension`, in any case: "ROOM.BRX" has ".brx".
bool hasExtension(const char* name, const char* extension);

// The file prompt of save, load and export: draws the 10-character
// `prompt10` with `offered` (may be empty) as the field's text, and puts
// the name into `fileName`: as typed when it already ends in `extension`
// (in any case), else with `extension` appended; "default" with it on
// Enter in an empty field. A name without the extension keeps its first 8
// characters. False, with nothing to touch, at Escape (the command is
// cancelled) or at a quit request.
bool promptFileName(const char* prompt10, const char* extension, const char* offered = "");

// Ctrl-S: asks for a name (offering the level's own) and saves; a file of
// that name that is not the level's own is overwritten only after "Y" to
// "Overwrite NAME? (Y/N)". True when the file was written.
bool saveProject();

// Ctrl-L in two halves, so that the loop can keep unsaved work between
// them. promptLoadName asks for the name; Enter on the empty field lists
// the folder's .brx files instead (arrows choose, Enter takes, Escape
// leaves). False when nothing is to be loaded. loadNamed loads `fileName`
// and shows a failure until a key; true when the file was read.
bool promptLoadName();
bool loadNamed();

// Ctrl-Z: asks for a file name (offering the last map exported, else the
// level's name with .map) and writes the level as a map file, asking
// before it overwrites a file that is not the level's own map.
void exportMap();
