// The recovery file: the level in the bytes Ctrl-S would write, kept as
// autosave.brx in the working folder whenever the editor ends with changes
// no save has kept, and every few changes while it runs, so that a crash
// or a power cut costs at most those few. Ctrl-L of "autosave" brings the
// work back.
//
// A run never replaces a recovery file an earlier run left: before its
// first write in a folder it moves the earlier autosave.brx to
// autosave-1.brx, the one there to autosave-2.brx and so on up to
// autosave-9.brx, the oldest dropped. Within the run the file is simply
// written again, as long as it is still the one the run wrote.
//
// Where the working folder cannot take the file (or holds one that may not
// be replaced or moved), it goes to the state folder: $XDG_STATE_HOME/braxo
// when that variable holds an absolute path, else $HOME/.local/state/braxo;
// missing folders are made (0700). With neither variable there is no state
// folder.
#pragma once

constexpr int RECOVERY_EVERY_CHANGES = 25;
constexpr char RECOVERY_FILE_NAME[] = "autosave.brx";
// Earlier runs' files kept beside it, autosave-1.brx the newest.
constexpr int RECOVERY_EARLIER_KEPT = 9;

// At start: looks for recovery files (in the working folder and the state
// folder) and for the temporary files of saves a signal or a crash ended.
// Each found is one line on standard error; the first recovery file, else
// the first unfinished save, is also shown on the prompt line over the
// first screen (showStartNotice).
void findRecoveryFiles();
// Called after the command loop's redraw: draws the start notice on its
// first call after findRecoveryFiles, nothing on later ones.
void showStartNotice();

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

// Forgets which file this run wrote, as a new run starts.
void resetRecovery();

// Whether `path` names a recovery file by its last element: autosave.brx
// or autosave-1.brx .. autosave-9.brx. A load of one must not keep the
// unsaved work first: that write would move the numbered files on under
// the name being loaded.
bool isRecoveryFileName(const char* path);
