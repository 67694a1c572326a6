// The recovery file: the level in the bytes Ctrl-S would write, kept as
// autosave.brx in the working folder whenever the editor ends with changes
// no save has kept, and every few changes while it runs, so that a crash
// or a power cut costs at most those few. Ctrl-L of "autosave" brings the
// work back.
//
// Where the working folder cannot take the file (or holds one that may not
// be replaced), it goes to the state folder: $XDG_STATE_HOME/braxo when
// that variable holds an absolute path, else $HOME/.local/state/braxo;
// missing folders are made (0700). With neither variable there is no state
// folder.
#pragma once

constexpr int RECOVERY_EVERY_CHANGES = 25;
constexpr char RECOVERY_FILE_NAME[] = "autosave.brx";

// Between two keys of the command loop: writes the file once
// RECOVERY_EVERY_CHANGES changes were made since the level was last saved,
// loaded or written here. Silent unless the write fails (one line on
// standard error); a failed write is tried again after as many changes.
void keepChangesEveryFew();

// On the way out: writes the file when the level differs from the one the
// last save or load left (from the start if neither came); then one line
// on standard error says where it went, or why it could not be written.
// Writes nothing, and says nothing, without changes. False when there
// were changes and no place took them.
bool keepUnsavedChanges();
