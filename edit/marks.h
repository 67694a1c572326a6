// The commands of the marked set: marking brushes (Space, Ctrl-A, Ctrl-N,
// W, G), the Brush mode commands that act on every marked brush at once
// (Enter, C, !, T, H), the texture replace (R) and the level insert (I).
// Each operation is one step of the undo history: the ones on many
// brushes tell it what they change run by run (Touches::Runs), the delete
// and the insert change the whole level (Touches::Level).
#pragma once

#include "platform/keyboard.h"  // the keys named here

// Space: the current brush's mark on or off. Ctrl-A: every brush that is
// not hidden marked. W: a box asked as A asks for one; every brush whose
// corners all lie in it or on its surface marked. G: every brush with a
// face of the current face's texture marked. All but Space add to the
// marks and pass hidden brushes over.
void toggleMark();
void markAll();
void markBox();
void markTexture();

// While this holds, Enter, C, !, T and H act on the marked brushes.
bool brushesMarkedInBrushMode();

// After every key: marks past the count go, and all of them after an undo
// or redo that changed the count.
void marksAfterKey(int key, int brushCountBefore);

// The marked operations with their prompts: move and copy by the offset
// typed (the copies become the marked set; a copy that does not fit is
// refused whole), delete (asking first for more than one), one texture
// for every face, the hidden flag of each toggled.
void moveMarked();
void copyMarked();
void deleteMarked();
void textureMarked();
void hideMarked();
// C without marks: the current brush copied by the offset typed, with the
// brush entities tied to it; the copy becomes the current brush.
void copyCurrentBrush();
// R: "Find:" (empty: the current face's texture), "Replace:", over the
// marked brushes (every brush with none marked); says how many faces
// changed.
void replaceTexture();

// The same after their prompts, inside the bracket their key opens: move
// by an offset, copy by one (false, with nothing changed, when the level
// has no room for the copies), a texture for every face, and the replace,
// which returns how many faces had the name found and sets how many
// changed (a face that had the new name already is not changed).
void moveMarkedBy(const int offset[3]);
bool copyMarkedBy(const int offset[3]);
void textureMarkedAs(const char* name);
int replaceTextureName(const char* find, const char* replace, int& changed);

// I: the file name and the offset, asked before anything is read. False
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
