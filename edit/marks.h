// The keys of the marked set: marking brushes (Space, Ctrl-A, Ctrl-N, W,
// G), the Brush mode keys that act on every marked brush at once (Enter,
// C, !, T, H), the texture replace (R) and the level insert (I). Each
// operation is one step of the undo history.
#pragma once

#include "core/history.h"

constexpr int KEY_SPACE = 32;
constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_N = 14;

// What `key` may change in the mode and with the marks as they stand, for
// the history. False for a key these commands do not take.
bool marksTouches(int key, Touches& touches);
// Runs `key` when it is one of these commands in the mode and with the
// marks as they stand; false for any other key, which is left to the rest.
bool marksKey(int key);

// After every key: marks past the count go, and all of them after an undo
// or redo that changed the count.
void marksAfterKey(int key, int brushCountBefore);

// The marked operations after their prompts, inside the bracket their key
// opens: move by an offset, copy by one (false, with nothing changed, when
// the level has no room for the copies), a texture for every face, and the
// replace over the marked brushes (every brush with none marked), which
// returns how many faces had the name found and sets how many changed (a
// face that had the new name already is not changed).
void moveMarkedBy(const int offset[3]);
bool copyMarkedBy(const int offset[3]);
void textureMarkedAs(const char* name);
int replaceTextureName(const char* find, const char* replace, int& changed);

// C in Brush mode without marks: copies the current brush by the offset
// typed, with the brush entities tied to it, as one change.
void copyCurrentBrush();

// The insert's file name and offset, asked before anything is read. False
// when the prompt was left without a name.
struct InsertRequest {
    char fileName[16];
    int offset[3];
};
bool askInsert(InsertRequest& request);
// Adds the level named and marks its brushes; a refusal is shown at the
// prompt line until a key. Changes the whole level: the caller opens the
// history's bracket for it.
void insertLevel(const InsertRequest& request);
