// The file commands the keys start: each asks for a name on the prompt
// line, calls its format and shows the format's failure until a key.
#pragma once

// Shared by the project save and load and the map export: at most
// LOAD_TYPED_MAX typed characters plus a 4-character extension and the NUL.
// Save and export take 8 typed characters; load takes a path, so that a
// recovery file in the state folder opens by the name the start gives.
constexpr int SAVE_TYPED_MAX = 8;
constexpr int LOAD_TYPED_MAX = 255;
extern char fileName[LOAD_TYPED_MAX + 5];
// The file the level was last saved to or loaded from, as typed with its
// extension; empty before either.
extern char levelFileName[16];

// The file prompt of save, load and export: sets `fileName` to "default",
// draws the 10-character `prompt10`, lets the user type at most
// `typedMax` characters (the field scrolls past its visible cells) and
// appends `extension`. The name is used as typed. False, with nothing
// appended, when a quit request ended the prompt: then no file is to be
// touched.
bool promptFileName(const char* prompt10, const char* extension, int typedMax = SAVE_TYPED_MAX);

// Ctrl-S and Ctrl-L: ask for a name and save or load; a failure is shown
// at the prompt line until a key. True when the file was written or read.
bool saveProject();
bool loadProject();

// Ctrl-Z: asks for a file name and writes the level as a map file; a
// failure is shown at the prompt line until a key.
void exportMap();
