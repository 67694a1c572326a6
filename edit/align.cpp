#include "edit/align.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/texture_axes.h"
#include "core/world.h"
#include "edit/prompt.h"
#include "platform/keyboard.h"

namespace {

constexpr const char* kAlignPrompts[5] = {"Shift S: ", "Shift T: ", "Rotate: ", "Scale S: ", "Scale T: "};
constexpr int FIELD_CHARS = 15;

float& value(FaceAlign& a, int v) {
    float* values[5] = {&a.shiftS, &a.shiftT, &a.rotate, &a.scaleS, &a.scaleT};
    return *values[v];
}

bool decimalKey(int key) { return (key >= '0' && key <= '9') || key == '-' || key == '+' || key == '.' || key == 'e' || key == 'E'; }

// A decimal that a float holds, the whole text read.
bool parseDecimal(const char* text, float& out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    out = static_cast<float>(v);
    return std::isfinite(out);
}

void echo(const char* text, int n, int x) { GrDrawString(text, n, x, PROMPT_Y, &textStyle); }

// The prompt with the value it holds in its field. The first key typed
// clears the field; Enter with nothing typed keeps the value (0), Escape
// cancels the whole command (0, and the loop puts back what it took).
// Returns 1 with `out` set for a number typed; text that is not one asks
// again.
int askDecimal(const char* prompt, float current, float& out) {
    const int x = PROMPT_X + GR_FONT_WIDTH * static_cast<int>(std::strlen(prompt));
    for (;;) {
        char shown[16];
        const int shownLength = shortestText(current, shown);
        clearPromptLine(PROMPT_Y);
        drawPrompt(prompt);
        echo(shown, shownLength, x);
        char typed[FIELD_CHARS + 1] = {};
        int n = 0;
        int key;
        while ((key = readKey()) != KEY_ENTER && key != KEY_ESCAPE && !quitRequested()) {
            if (decimalKey(key) && n < FIELD_CHARS) {
                if (n == 0) echo("               ", FIELD_CHARS, x);
                typed[n] = static_cast<char>(key);
                echo(&typed[n], 1, x + GR_FONT_WIDTH * n);
                n++;
            } else if (key == KEY_BACKSPACE && n > 0) {
                typed[--n] = '\0';
                echo(" ", 1, x + GR_FONT_WIDTH * n);
            }
        }
        if (key == KEY_ESCAPE) cancelCommand();
        if (quitRequested() || key == KEY_ESCAPE || n == 0) return 0;
        if (parseDecimal(typed, out)) return 1;
        showPromptMessage("Not a number!         ");
        if (quitRequested()) return 0;
    }
}

}  // namespace

void setAlignment() {
    EditorState& s = editorState;
    if (!currentBrushInUse()) return;
    const bool brushMode = s.mode == EditMode::Brush;
    if (!brushMode && (s.currentFace < 0 || s.currentFace >= kFaceCount)) return;
    // Brush mode shows the first face's values and gives what is typed to
    // all six; a value kept stays each face's own.
    const int first = brushMode ? 0 : s.currentFace, last = brushMode ? kFaceCount - 1 : s.currentFace;
    for (int v = 0; v < 5; v++) {
        float typed = 0;
        for (;;) {
            FaceAlign shown = faceAlign(s.currentBrush, first);
            const int got = askDecimal(kAlignPrompts[v], value(shown, v), typed);
            if (commandStopped()) return;
            if (got == 0) break;
            if (v >= 3 && typed == 0) {
                showPromptMessage("Scale 0 is refused!   ");
                if (quitRequested()) return;
                continue;
            }
            FaceAlign* row = ownAlign(s.currentBrush);
            for (int f = first; f <= last; f++) value(row[f], v) = typed;
            break;
        }
    }
    clearPromptLine(PROMPT_Y);
}
