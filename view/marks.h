// The marked brushes: a set of brush slots that the marked operations act
// on together. Part of the view, not of the level: no file keeps them and
// the undo history does not record them. Only slots below brushCount
// count; a slot at or past it is never marked.
#pragma once

#include "core/world.h"

bool brushMarked(int slot);
void setBrushMark(int slot, bool marked);
// Every mark taken away.
void clearMarks();
// The marks at or past brushCount taken away, so that a brush appended
// later (or brought back by an undo) starts unmarked.
void dropMarksPastCount();
// How many brushes are marked, and their slots in ascending order into
// `slots` (room for MAX_BRUSHES); both return the count.
int markedCount();
int markedSlots(int* slots);
