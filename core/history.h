// The undo history: every change to the level as one step that U takes
// back and Ctrl-R makes again. A step is what one command-loop key changed
// (an operation with all its prompts, a load); the loop brackets each key
// with historyBegin and historyEnd and names what the key may touch, so a
// step holds only the bytes that really changed, not a copy of the level.
//
// The level is every slot of both arrays (also beyond the counts) without
// the view scratch (viewX, viewY), the faces' alignment beside the
// brushes, the counts, the world settings and the extra keys
// (core/extra_keys.h), which a removed entity, a load, the whole level and
// the key pages change. The selection (current brush, entity, corner,
// edge, face) is kept with each step, before and after it, but changing it
// alone makes no step. The view (mode, delta, show-hidden, zoom, pan,
// angles) is not part of the history.
//
// Every change to the level must come through a bracket: the steps hold
// the bytes that are not live, and an undo or redo exchanges them with the
// live ones.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/world.h"

// The last this many steps are kept; the oldest go first.
constexpr int HISTORY_MAX_STEPS = 1000;
// The kept steps never take more bytes than this; the oldest go first.
constexpr size_t HISTORY_MAX_BYTES = size_t{64} << 20;

// What one key's operation may change, known before it acts. Naming more
// than the key changes costs time, never a wrong step; naming less loses
// changes from the history.
enum class Touches {
    Nothing,        // the view, the selection, files written
    CurrentBrush,   // the current brush slot (its corners, textures, flags)
    NewBrush,       // slot brushCount and the count (add, copy)
    BrushRemoval,   // the current brush taken out, later slots shifted down,
                    // the entities' brushIndex renumbered
    CurrentEntity,  // the current entity slot
    NewEntity,      // slot entityCount and the count
    EntityRemoval,  // the current entity taken out, later slots shifted down
    World,          // the world settings
    Keys,           // the extra keys of the entities and the world
    Level,          // everything, copied before the key acts
    Load,           // a load: the counts, the selection and the records it
                    // writes, which it shows the history run by run as it
                    // writes them (below), so nothing is copied before it
    Runs,           // an operation on many brushes: the counts, the
                    // selection, the extra keys and the records it shows
                    // the history run by run, as a load does
};

// A load writes its records in runs of consecutive slots, at most
// HISTORY_RUN_SLOTS of them, each slot once in a bracket, and inside a Load
// bracket (historyKeepsLoad) tells the history what each run changed:
// - brushes: the load writes only the parts that change and notes what
//   they held where historyBrushRunBytes says, then hands the run over
//   with historyKeepBrushRun;
// - entities and the world settings: the load calls historyBeforeRun just
//   before it writes a run and historyAfterRun just after, and the history
//   compares the two.
// Outside a Load or Runs bracket all of them do nothing. A run outside
// its array or longer than HISTORY_RUN_SLOTS is cut to fit. An operation
// on many brushes (Runs) tells the history the same way; a slot of its
// runs need not be in use, and a brush run's masks may leave slots out.
constexpr int HISTORY_RUN_SLOTS = 16;
bool historyKeepsLoad();
bool historyKeepsRuns();

// The parts of a brush a load tells apart, in the order of the bits of a
// run's masks: the three axes of the corners, the face flags, each face's
// texture, the hidden flag, the alignment flag. The view scratch is in
// none of them.
struct BrushPart {
    uint8_t offset, bytes;
};
inline constexpr BrushPart kBrushParts[] = {
    {offsetof(Brush, x), sizeof(Brush::x)},
    {offsetof(Brush, y), sizeof(Brush::y)},
    {offsetof(Brush, z), sizeof(Brush::z)},
    {offsetof(Brush, faceHidden), sizeof(Brush::faceHidden)},
    {offsetof(Brush, texture[0]), sizeof(Brush::texture[0])},
    {offsetof(Brush, texture[1]), sizeof(Brush::texture[1])},
    {offsetof(Brush, texture[2]), sizeof(Brush::texture[2])},
    {offsetof(Brush, texture[3]), sizeof(Brush::texture[3])},
    {offsetof(Brush, texture[4]), sizeof(Brush::texture[4])},
    {offsetof(Brush, texture[5]), sizeof(Brush::texture[5])},
    {offsetof(Brush, hidden), sizeof(Brush::hidden)},
    {offsetof(Brush, aligned), sizeof(Brush::aligned)},
};
constexpr int BRUSH_PART_COUNT = sizeof kBrushParts / sizeof kBrushParts[0];

// Where the load notes what the next run of brushes held before it: the
// parts it changed, slot by slot and part by part in kBrushParts' order,
// at most HISTORY_RUN_SLOTS * sizeof(Brush) bytes. Null when no load is
// kept (or the step has no room left, which one load never reaches). The
// bytes become part of the step in the making: historyKeepBrushRun takes
// `heldBytes` of them with the parts each slot of the run changed (bit p
// for kBrushParts[p]); a run that changed nothing is not handed over.
uint8_t* historyBrushRunBytes();
void historyKeepBrushRun(int first, int count, const uint16_t changed[], size_t heldBytes);

enum class HistoryRecords : uint8_t { Brushes, Entities, World, Aligns };
void historyBeforeRun(HistoryRecords records, int first, int count);
void historyAfterRun(HistoryRecords records, int first, int count);
// A load about to write brush slot's row of brushAlign: the row it holds
// goes into the step. Rows of brushes without alignment are not written.
void historyKeepAlignRow(int slot);

// Before a key acts: notes the selection and the counts and copies what
// `touches` names. An open bracket is ended first, so a key cut short
// (keys that ran out in a prompt) still leaves an exact step.
void historyBegin(Touches touches);
// After the key: records a step when the level changed, dropping the steps
// that could have been redone.
void historyEnd();

// Instead of historyEnd, for a command the user cancelled: puts back all
// the key changed of what it named (the counts and the selection with it)
// and records no step; a load's runs handed over so far go back too.
void historyCancel();

// Names the step the open bracket would record ("add brush"), for the
// messages of U and Ctrl-R; `name` is a string that lives as long as the
// program. A step not named is a "change".
void historyName(const char* name);
// The names of the steps U and Ctrl-R would take now; null with none.
const char* historyUndoName();
const char* historyRedoName();

// U and Ctrl-R: take back or make again one step, the level and the
// selection with it. False when there is none.
bool historyUndo();
bool historyRedo();

// Forgets every step; the level as it stands counts as the saved one.
void historyReset();

// Steps that U and Ctrl-R can walk through now.
int historyUndoable();
int historyRedoable();
// The bytes the kept steps take, and those of the step U would take back
// (0 with none).
size_t historyBytes();
size_t historyLastStepBytes();

// For a modified mark and for saving every few changes:
// historyMarkSaved says the level as it stands is the one a file holds
// (the loop calls it after a save or a load succeeded, ending the key's
// bracket first so a load's own step is behind the mark); historyAtSaved
// is true while the level is that one, also when undo or redo led back to
// it, and false for good once no walk through the kept steps reaches it.
void historyMarkSaved();
bool historyAtSaved();
// Counts every step recorded, undone or redone since the start (or the
// last reset); the changes since a write are this minus its value then.
uint64_t historyChanges();
// For the recovery file written every few changes: historyMarkKept says
// the level as it stands is in a file that is no save (historyAtSaved is
// not touched); historyChangesSinceKept counts the changes since that or
// since historyMarkSaved, whichever came last.
void historyMarkKept();
uint64_t historyChangesSinceKept();

// The history's check of itself, for the tests: what each key may change
// is named apart from the operations (Touches), and naming too little
// would lose a change from undo without a sign. While the check is on the
// history keeps a copy of the level that only its own steps change: a
// step recorded, undone or redone copies into it exactly the bytes the
// step holds. After every bracket, undo and redo the copy must equal the
// level; the first difference is kept as one line, "" while there is
// none. Turning the check on, and historyReset, take the level as it
// stands. Off in the editor, where it would cost a compare of the whole
// level after every key.
void historySelfCheck(bool on);
const char* historySelfCheckFailure();
