/*
 * Brings the editor up, runs its command loop and turns the way it ended into an exit status.
 * editorMain is the path through the other steps, and setStartSettings must come before
 * initGraphics, which loads the palette from the wad named there. resetEditor stands apart from
 * that path: it clears the shared state in the globals, so one process can start over.
 */
#include "app/startup.h"

#include "app/loop.h"
#include "app/palette.h"
#include "app/recovery.h"
#include "app/title.h"
#include "core/world.h"
#include "edit/build_command.h"
#include "edit/entity_ops.h"
#include "edit/file_commands.h"
#include "edit/problems.h"
#include "edit/prompt.h"
#include "platform/data_files.h"
#include "platform/signals.h"
#include "view/marks.h"
#include "view/panel.h"
#include "view/trail.h"

void resetEditor() {
    resetWorld();
    textStyle = {};
    setField(fileName, sizeof fileName, "");
    setField(levelFileName, sizeof levelFileName, "");
    resetRecovery();
    setField(mapFileName, sizeof mapFileName, "");
    resetClassChooser();
    clearToldMessage();
    resumeCommand();
    resetMissingFileNotices();
    clearMarks();
    resetBuildCommand();
    clearBuildProblems();
    clearTrail();
}

void initGraphics() {
    GrSetMode(GR_width_height_color_graphics, 640, 480, 256);
    // The working folder's "./PC8X14" first, as always; the installed
    // or the source's copy when there is none.
    textStyle.txo_font = GrLoadFont(dataFilePath("PC8X14").c_str());
    textStyle.txo_fgcolor = GrBlack();
    textStyle.txo_bgcolor = kPanelColor;
    // The white the text style and the browser ask for lives in the one
    // cell the palette loading leaves free.
    GrSetColor(GrWhite(), 255, 255, 255);
    loadPalette(dataFilePath(worldSettings.wad).c_str());
    for (Brush& b : brushes)
        for (auto& name : b.texture) setField(name, 16, kDefaultTexture);
}

void setStartSettings() {
    worldSettings.sounds = 4;
    setField(worldSettings.wad, sizeof worldSettings.wad, "base.wad");
    worldSettings.worldtype = 0;
    setField(worldSettings.message, sizeof worldSettings.message, "BRAXO v1.00");
    worldSettings.light = 0;
    viewAngles = kStartView;
}

int exitStatus(QuitCause cause) {
    switch (cause) {
    case QuitCause::None: return 0;
    case QuitCause::WindowClosed: return 0;
    case QuitCause::DisplayFailed: return 1;
    case QuitCause::KeysRanOut: return 3;
    // SIGTERM, number 15, gives 143.
    case QuitCause::Signal: return 128 + quitSignal();
    }
    // Reached only by a value outside the cases above.
    return 0;
}

int editorMain() {
    catchQuitSignals();
    // Looks before this run can write a recovery file of its own, so what it finds was left
    // earlier.
    findRecoveryFiles();
    setStartSettings();
    showTitleImage();
    // A quit during the title picture skips graphics and loop, but still goes through the recovery
    // step and the status below.
    if (!quitRequested()) {
        initGraphics();
        commandLoop();
    }
    keepUnsavedChanges();
    // The cause and signal number are read before the signal handling is released.
    int status = exitStatus(quitCause());
    releaseQuitSignals();
    return status;
}
