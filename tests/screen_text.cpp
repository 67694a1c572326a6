/*
 * Turns pixels back into characters by matching each cell against the text style's font, and uses
 * that to log the screen at every key read. runLoopRecorded points moments at its own result and
 * hands record to runLoop as a callback, so the pointer is set just for that run. The font with
 * distinct glyphs goes in first, because a cell takes the first glyph that matches.
 */
#include "tests/screen_text.h"

#include <cstdint>

#include "core/world.h"
#include "platform/grx.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "view/panel.h"

namespace {

std::vector<KeyMoment>* moments = nullptr;

// The glyph a cell shows, when every pixel is the text style's foreground
// or background; 0 otherwise.
char cellAt(int x, int y) {
    const GrFont* font = textStyle.txo_font;
    uint8_t rows[GR_FONT_HEIGHT];
    for (int r = 0; r < GR_FONT_HEIGHT; r++) {
        rows[r] = 0;
        for (int c = 0; c < GR_FONT_WIDTH; c++) {
            int px = x + c, py = y + r;
            if (px < 0 || px >= GR_SCREEN_WIDTH || py < 0 || py >= GR_SCREEN_HEIGHT) return 0;
            int v = grFrame[py][px];
            // The leftmost column is the top bit: column 0 sets 0x80, column 7 sets 0x01, as in
            // the font's rows.
            if (v == textStyle.txo_fgcolor) rows[r] |= static_cast<uint8_t>(0x80 >> c);
            else if (v != textStyle.txo_bgcolor) return 0;
        }
    }
    // Decided before the search, so a blank reads as a space whatever the font holds for one.
    bool blank = true;
    for (uint8_t row : rows) blank = blank && row == 0;
    if (blank) return ' ';
    for (int ch = 33; ch <= 126; ch++) {
        bool same = true;
        for (int r = 0; r < GR_FONT_HEIGHT && same; r++) same = font->glyph[ch][r] == rows[r];
        if (same) return static_cast<char>(ch);
    }
    return 0;
}

void record() {
    KeyMoment m;
    m.prompt = screenText(405, 460, 29);
    m.heading = screenText(405, 445, 29);
    m.top = screenText(0, 0, 80);
    for (int i = 0; i < 6; i++) m.panel.push_back(screenText(405, 305 + 15 * i, 29));
    moments->push_back(m);
}

}  // namespace

std::string screenText(int x, int y, int cells) {
    std::string text;
    for (int i = 0; i < cells; i++) {
        char c = cellAt(x + 8 * i, y);
        text += c ? c : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

RecordedRun runLoopRecorded(const std::string& keys) {
    RecordedRun run{0, {}};
    moments = &run.moments;
    textStyle.txo_font = distinctFontBlankEmpty();
    run.result = runLoop(keys, record);
    moments = nullptr;
    return run;
}
