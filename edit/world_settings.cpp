#include <cstdio>

#include "core/world.h"
#include "edit/entity_ops.h"
#include "edit/prompt.h"
#include "view/panel.h"

namespace {

// Text fields are cut at their width: a loaded name may lack its NUL.
void drawTextLine(const char* label, const char* field, int width, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%.*s", label, fieldLength(field, width), field);
    drawPrompt(line, y);
}

void drawNumberLine(const char* label, long value, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%ld", label, value);
    drawPrompt(line, y);
}

// The values as they stand when the dialog opens; not updated while it runs.
void drawSummary() {
    const WorldSettings& w = worldSettings;
    GrFilledBox(kPanelLeft, 260, 639, 399, kPanelColor);
    drawPrompt("Classname: worldspawn", 305);
    drawTextLine("Wad: ", w.wad, sizeof w.wad, 320);
    drawTextLine("Message: ", w.message, sizeof w.message, 335);
    drawNumberLine("Worldtype: ", w.worldtype, 350);
    drawNumberLine("Sounds (CD Track): ", w.sounds, 365);
    drawNumberLine("Light: ", w.light, 380);
}

// Each ask returns false at once at Escape or a quit request, the field as it was.
bool askText(const char* prompt, char* field, int width) {
    promptText(prompt, width - 1, field);
    if (commandStopped()) return false;
    clearPromptLine(PROMPT_Y);
    return true;
}

// A refused value is offered again as the default; typing an accepted one
// always ends the prompt.
bool askInRange(const char* prompt, int16_t& field, int maxDigits, int min, int max) {
    do {
        int typed = promptNumber(prompt, field, maxDigits);
        if (commandStopped()) return false;
        field = static_cast<int16_t>(typed);
        clearPromptLine(PROMPT_Y);
    } while (field < min || field > max);
    return true;
}

}  // namespace

void editWorldSettings() {
    WorldSettings& w = worldSettings;
    drawSummary();
    if (!askText("Wad: ", w.wad, sizeof w.wad) || !askText("Message: ", w.message, sizeof w.message)) return;
    drawPrompt("0:Medieval 1:Runic 2:Present", HEADING_Y);
    if (!askInRange("Worldtype: ", w.worldtype, 1, 0, 2)) return;
    clearPromptLine(365);
    if (!askInRange("Sounds: ", w.sounds, 2, 2, 11)) return;
    int light = promptNumber("Light: ", w.light, 5);
    if (!commandStopped()) w.light = static_cast<uint16_t>(light);
}
