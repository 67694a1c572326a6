#include "app/key_actions.h"

#include <cstdio>
#include <cstring>

#include "app/help_page.h"
#include "app/key_table.h"
#include "app/loop.h"
#include "app/recovery.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/file_commands.h"
#include "edit/marks.h"
#include "edit/prompt.h"
#include "view/frame.h"
#include "view/marks.h"

namespace {

// The step's name is its key's help line up to any note in brackets.
bool tellStep(const char* done, const char* name) {
    char line[TOLD_CHARS + 1];
    const char* note = std::strstr(name, " (");
    int length = note ? static_cast<int>(note - name) : static_cast<int>(std::strlen(name));
    std::snprintf(line, sizeof line, "%s: %.*s", done, length, name);
    tellUser(line);
    return true;
}

// A success leaves the level as the file holds it.
void fileKept() {
    historyMarkSaved();
    setField(levelFileName, sizeof levelFileName, fileName);
}

enum class Kept { NothingToKeep, Kept, LoadAnyway, Refused };

// Unsaved work goes to the recovery file, as on the way out, before a load
// (or an insert) is tried. Loading a recovery file keeps nothing first:
// that file holds the work to bring back, the write would move the earlier
// runs' files on under the name typed, and U takes the load back.
Kept keepWorkFirst(const char* path, Touches touches, const char* step, const char* question) {
    if (historyAtSaved() || isRecoveryFileName(path)) return Kept::NothingToKeep;
    bool kept = keepUnsavedChanges();
    // Marking the work kept closed the key's bracket before anything
    // changed; the command gets one of its own.
    historyBegin(touches);
    historyName(step);
    if (kept) return Kept::Kept;
    return askYesNo(question) ? Kept::LoadAnyway : Kept::Refused;
}

Kept keepWorkBeforeLoad() {
    return keepWorkFirst(fileName, Touches::Load, "load level", "Work NOT kept! Load? (Y/N)");
}

}  // namespace

bool undoKey() {
    const char* name = historyUndoName();
    if (!historyUndo()) showPromptMessage("Nothing to undo!      ");
    else tellStep("Undone", name);
    return true;
}

bool redoKey() {
    const char* name = historyRedoName();
    if (!historyRedo()) showPromptMessage("Nothing to redo!      ");
    else tellStep("Redone", name);
    return true;
}

bool saveKey() {
    if (saveProject()) fileKept();
    return true;
}

bool loadKey() {
    if (!promptLoadName()) return true;
    Kept kept = keepWorkBeforeLoad();
    if (kept == Kept::Refused || !loadNamed()) return true;
    fileKept();
    clearMarks();
    setField(mapFileName, sizeof mapFileName, "");
    if (!levelOnScreen(viewAngles.yaw, viewAngles.pitch)) frameLevel(viewAngles.yaw, viewAngles.pitch);
    if (kept == Kept::Kept) tellUser(toldLine(), "Unsaved work kept: autosave");
    return true;
}

bool insertKey() {
    InsertRequest request;
    if (!askInsert(request)) return true;
    Kept kept = keepWorkFirst(request.fileName, Touches::Level, "insert level", "Work NOT kept! Insert? (Y/N)");
    if (kept == Kept::Refused) return true;
    // The insert changes the whole level: its bracket names all of it.
    if (kept == Kept::NothingToKeep) {
        historyBegin(Touches::Level);
        historyName("insert level");
    }
    insertLevel(request);
    return true;
}

bool exportKey() {
    exportMap();
    return true;
}

bool homeKey() {
    if (!frameLevel(viewAngles.yaw, viewAngles.pitch)) tellUser("Nothing to frame");
    return true;
}

bool helpKey() {
    showHelpPage(kKeyRows, KEY_ROW_COUNT);
    return true;
}

