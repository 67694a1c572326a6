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
#include "edit/prompt.h"
#include "view/frame.h"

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
// is tried. Loading a recovery file keeps nothing first: that file holds
// the work to bring back, the write would move the earlier runs' files on
// under the name typed, and U takes the load back.
Kept keepWorkBeforeLoad() {
    if (historyAtSaved() || isRecoveryFileName(fileName)) return Kept::NothingToKeep;
    bool kept = keepUnsavedChanges();
    // Marking the work kept closed the load's bracket before anything
    // changed; the load gets one of its own.
    historyBegin(Touches::Load);
    historyName("load level");
    if (kept) return Kept::Kept;
    return askYesNo("Work NOT kept! Load? (Y/N)") ? Kept::LoadAnyway : Kept::Refused;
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
    setField(mapFileName, sizeof mapFileName, "");
    if (!levelOnScreen(viewAngles.yaw, viewAngles.pitch)) frameLevel(viewAngles.yaw, viewAngles.pitch);
    if (kept == Kept::Kept) tellUser(toldLine(), "Unsaved work kept: autosave");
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

