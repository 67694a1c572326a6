// Screen checks for the prompt line and the fields: what the editor drew,
// compared with the same text drawn over the screen it started from.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/world.h"
#include "platform/grx.h"
#include "platform/headless.h"
#include "tests/harness.h"
#include "view/panel.h"

using Frame = std::vector<uint8_t>;

inline Frame frameNow() { return Frame(&grFrame[0][0], &grFrame[0][0] + sizeof grFrame); }

struct ScreenText {
    std::string text;
    int x;
    int y;
};

// `before` with the texts drawn over it in the shared text style. Leaves
// that picture in grFrame too.
inline Frame drawnOver(const Frame& before, std::initializer_list<ScreenText> texts) {
    std::memcpy(grFrame, before.data(), sizeof grFrame);
    for (const ScreenText& t : texts)
        GrDrawString(t.text.data(), static_cast<int>(t.text.size()), t.x, t.y, &textStyle);
    return frameNow();
}

// Whether two pictures of rows `width` pixels long are the same; if not,
// how many pixels differ and where the first of them is.
inline ::testing::AssertionResult sameFrame(const Frame& actual, const Frame& expected,
                                            int width = GR_SCREEN_WIDTH) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " pixels instead of " << expected.size();
    int differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < actual.size(); i++)
        if (actual[i] != expected[i] && differ++ == 0) first = i;
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, the first at (" << first % width << ", "
                                         << first / width << "): " << int(actual[first]) << " instead of "
                                         << int(expected[first]);
}

// A font in which every glyph, NUL and the blank included, has its own
// pattern (its top row is its code) and lights the first and last column
// of every other row, so a wrong, missing, misplaced or extra character
// always changes pixels whatever font file is installed.
inline GrFont* distinctFont() {
    static GrFont font;
    for (int c = 0; c < 256; c++) {
        font.glyph[c][0] = static_cast<uint8_t>(c);
        for (int row = 1; row < GR_FONT_HEIGHT; row++)
            font.glyph[c][row] = static_cast<uint8_t>((c * 37 + row * 11) | 0x81);
    }
    return &font;
}

// That font with an empty blank, as in any font: drawing it erases a cell.
inline GrFont* distinctFontBlankEmpty() {
    static GrFont font;
    font = *distinctFont();
    for (uint8_t& row : font.glyph[static_cast<uint8_t>(' ')]) row = 0;
    return &font;
}

// Gives the shared text style the distinct font with an empty blank.
inline void useDistinctGlyphs() { textStyle.txo_font = distinctFontBlankEmpty(); }

// Runs `call` with scripted keys. Returns false when the keys ran out
// before `call` returned.
template <typename F>
bool callWithKeys(const std::string& keys, F call) {
    return runWithKeys(keys, call) == 0;
}
