#include "edit/file_commands.h"

#include "core/world.h"
#include "edit/prompt.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/durable_save.h"

char fileName[LOAD_TYPED_MAX + 5];
char levelFileName[16];

namespace {

// The file holds the new bytes, but its folder could not be synced: a save
// all the same, which a power cut may still undo.
bool showIfUnconfirmed() {
    if (!lastSaveConfirmed()) showPromptMessage("Saved; not confirmed on disk");
    return true;
}

}  // namespace

bool promptFileName(const char* prompt10, const char* extension, int typedMax) {
    setField(fileName, sizeof fileName, "default");
    promptText(prompt10, typedMax, fileName);
    if (quitRequested()) return false;
    int length = fieldLength(fileName, typedMax);
    setField(fileName + length, static_cast<int>(sizeof fileName) - length, extension);
    return true;
}

bool saveProject() {
    if (!promptFileName("Save to  :", ".brx")) return false;
    if (saveProjectFile(fileName)) return showIfUnconfirmed();
    showPromptMessage("Unable to save BRX    ");
    return false;
}

bool loadProject() {
    if (!promptFileName("Load from:", ".brx", LOAD_TYPED_MAX)) return false;
    LoadResult result = loadProjectFile(fileName);
    if (result.status == LoadStatus::CannotOpen) showPromptMessage("File not found!       ");
    if (result.status == LoadStatus::BadFile) showPromptMessage("Bad BRX file!         ");
    return result.status == LoadStatus::Loaded;
}

void exportMap() {
    if (!promptFileName("Save MAP :", ".map")) return;
    if (!exportMapFile(fileName)) showPromptMessage("Unable to save MAP    ");
    else showIfUnconfirmed();
}
