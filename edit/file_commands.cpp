#include "edit/file_commands.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/world.h"
#include "edit/file_list.h"
#include "edit/prompt.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "platform/keyboard.h"

char fileName[LOAD_TYPED_MAX + 5];
char levelFileName[sizeof fileName];
char mapFileName[16];

namespace {

constexpr int STEM_MAX = 8;

bool sameName(const char* a, const char* b) { return a[0] != '\0' && std::strcmp(a, b) == 0; }

// The level's own name with another extension: "room.brx" gives "room.map".
void ownNameWith(const char* extension, char* out, int size) {
    setField(out, size, "");
    int length = fieldLength(levelFileName, sizeof levelFileName);
    if (length == 0) return;
    if (hasExtension(levelFileName, ".brx")) length -= 4;
    if (length + static_cast<int>(std::strlen(extension)) >= size) return;
    std::memcpy(out, levelFileName, static_cast<size_t>(length));
    setField(out + length, size - length, extension);
}

bool fileExists(const char* name) {
    std::error_code error;
    return std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

bool confirmOverwrite() {
    char question[64];
    std::snprintf(question, sizeof question, "Overwrite %s? (Y/N)", fileName);
    return askYesNo(question);
}

// A file of that name that is none of `own` is replaced only when the user
// says so.
bool mayWrite(const char* own1, const char* own2) {
    if (sameName(own1, fileName) || sameName(own2, fileName) || !fileExists(fileName)) return true;
    return confirmOverwrite();
}

// `typed` into fileName: as it is when it ends in `extension`, else its
// first `stemMax` characters and the extension. A save's name keeps 8, all
// the field of 8 ever gave; a load's path keeps all of it.
void withExtension(const char* typed, const char* extension, int stemMax) {
    if (hasExtension(typed, extension)) {
        setField(fileName, sizeof fileName, typed);
        return;
    }
    int length = fieldLength(typed, stemMax);
    setField(fileName, length + 1, typed);
    setField(fileName + length, static_cast<int>(sizeof fileName) - length, extension);
}

void tellDone(const char* what) {
    // A long path is cut to the line: the message says what, the start of
    // the name says where.
    char line[TOLD_CHARS + 1];
    if (std::snprintf(line, sizeof line, "%s %s", what, fileName) < 0) return;
    tellUser(line);
}

// The file holds the new bytes, but its folder could not be synced: a save
// all the same, which a power cut may still undo.
void tellSaved(const char* what) {
    if (!lastSaveConfirmed()) showPromptMessage("Saved; not confirmed on disk");
    else tellDone(what);
}

}  // namespace

bool hasExtension(const char* name, const char* extension) {
    size_t n = std::strlen(name), e = std::strlen(extension);
    if (n < e) return false;
    for (size_t i = 0; i < e; i++)
        if (lowerAscii(name[n - e + i]) != lowerAscii(extension[i])) return false;
    return true;
}

bool promptFileName(const char* prompt10, const char* extension, const char* offered) {
    char typed[FILE_FIELD_MAX + 1];
    // A name loaded by a longer path is not offered: cut to the field it
    // would name another file.
    setField(typed, sizeof typed, std::strlen(offered) <= FILE_FIELD_MAX ? offered : "");
    if (promptEdit(prompt10, FILE_FIELD_MAX, typed) == 0) setField(typed, sizeof typed, "default");
    if (commandStopped()) return false;
    withExtension(typed, extension, STEM_MAX);
    return true;
}

bool saveProject() {
    if (!promptFileName("Save to  :", ".brx", levelFileName)) return false;
    if (!mayWrite(levelFileName, "")) return false;
    if (!saveProjectFile(fileName)) {
        showPromptMessage("Unable to save BRX    ");
        return false;
    }
    tellSaved("Saved");
    return true;
}

bool promptLoadName() {
    char typed[LOAD_TYPED_MAX + 1] = "";
    promptText("Load from:", LOAD_TYPED_MAX, typed);
    if (commandStopped()) return false;
    if (typed[0] == '\0') return chooseLevelFile(fileName, sizeof fileName);
    withExtension(typed, ".brx", LOAD_TYPED_MAX);
    return true;
}

bool loadNamed() {
    LoadResult result = loadProjectFile(fileName);
    if (result.status == LoadStatus::CannotOpen) showPromptMessage("File not found!       ");
    if (result.status == LoadStatus::BadFile) showPromptMessage("Bad BRX file!         ");
    if (result.status != LoadStatus::Loaded) return false;
    tellDone("Loaded");
    return true;
}

void exportMap() {
    char ownMap[sizeof mapFileName];
    ownNameWith(".map", ownMap, sizeof ownMap);
    if (!promptFileName("Save MAP :", ".map", mapFileName[0] ? mapFileName : ownMap)) return;
    if (!mayWrite(mapFileName, ownMap)) return;
    if (!exportMapFile(fileName)) {
        showPromptMessage("Unable to save MAP    ");
        return;
    }
    setField(mapFileName, sizeof mapFileName, fileName);
    tellSaved("Exported");
}
