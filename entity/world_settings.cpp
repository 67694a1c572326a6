#include <cstdio>
#include <cstring>

#include "core/world.h"
#include "edit/prompt.h"
#include "entity/entity_ops.h"

namespace {

void drawText(const char* s, int x, int y) {
    GrDrawString(s, static_cast<int>(std::strlen(s)), x, y, &textStyle);
}

// Text fields are cut at their width: a loaded name may lack its NUL.
void drawTextLine(const char* label, const char* field, int width, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%.*s", label, fieldLength(field, width), field);
    drawText(line, PROMPT_X, y);
}

void drawNumberLine(const char* label, long value, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%ld", label, value);
    drawText(line, PROMPT_X, y);
}

// The values as they stand when the dialog opens; not updated while it runs.
void drawSummary() {
    const WorldSettings& w = worldSettings;
    GrFilledBox(400, 260, 639, 399, 25);
    drawText("Classname: worldspawn", PROMPT_X, 305);
    drawTextLine("Wad: ", w.wad, sizeof w.wad, 320);
    drawTextLine("Message: ", w.message, sizeof w.message, 335);
    drawNumberLine("Worldtype: ", w.worldtype, 350);
    drawNumberLine("Sounds (CD Track): ", w.sounds, 365);
    drawNumberLine("Light: ", w.light, 380);
}

void askText(const char* prompt, char* field, int width) {
    drawText(prompt, PROMPT_X, PROMPT_Y);
    readText(PROMPT_X + 8 * static_cast<int>(std::strlen(prompt)), PROMPT_Y, width - 1, field);
    clearPromptLine(PROMPT_Y);
}

// A refused value is offered again as the default; typing an accepted one
// always ends the prompt.
void askWorldtype() {
    WorldSettings& w = worldSettings;
    do {
        drawText("Worldtype: ", PROMPT_X, PROMPT_Y);
        w.worldtype = static_cast<int16_t>(readNumber(w.worldtype, 493, PROMPT_Y, 1));
        clearPromptLine(PROMPT_Y);
    } while (static_cast<uint16_t>(w.worldtype) > 2);
}

void askTrack() {
    WorldSettings& w = worldSettings;
    do {
        drawText("Sounds: ", PROMPT_X, PROMPT_Y);
        w.sounds = static_cast<int16_t>(readNumber(w.sounds, 469, PROMPT_Y, 2));
        clearPromptLine(PROMPT_Y);
    } while (w.sounds < 2 || w.sounds > 11);
}

}  // namespace

void editWorldSettings() {
    WorldSettings& w = worldSettings;
    drawSummary();
    askText("Wad: ", w.wad, sizeof w.wad);
    askText("Message: ", w.message, sizeof w.message);
    drawText("0:Medieval 1:Runic 2:Present", PROMPT_X, HEADING_Y);
    askWorldtype();
    clearPromptLine(365);
    askTrack();
    drawText("Light: ", PROMPT_X, PROMPT_Y);
    w.light = static_cast<uint16_t>(readNumber(w.light, 461, PROMPT_Y, 5));
}
