#include <cstdio>

#include "core/world.h"
#include "edit/prompt.h"
#include "entity/entity_ops.h"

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

void askText(const char* prompt, char* field, int width) {
    promptText(prompt, width - 1, field);
    clearPromptLine(PROMPT_Y);
}

// A refused value is offered again as the default; typing an accepted one
// always ends the prompt.
void askInRange(const char* prompt, int16_t& field, int maxDigits, int min, int max) {
    do {
        field = static_cast<int16_t>(promptNumber(prompt, field, maxDigits));
        clearPromptLine(PROMPT_Y);
    } while (field < min || field > max);
}

}  // namespace

void editWorldSettings() {
    WorldSettings& w = worldSettings;
    drawSummary();
    askText("Wad: ", w.wad, sizeof w.wad);
    askText("Message: ", w.message, sizeof w.message);
    drawPrompt("0:Medieval 1:Runic 2:Present", HEADING_Y);
    askInRange("Worldtype: ", w.worldtype, 1, 0, 2);
    clearPromptLine(365);
    askInRange("Sounds: ", w.sounds, 2, 2, 11);
    w.light = static_cast<uint16_t>(promptNumber("Light: ", w.light, 5));
}
