// Reads text back from the frame, and records the screen's text lines each
// time the editor waits for a key, so a test sees every prompt in turn.
#pragma once
#include <string>
#include <vector>

// The characters drawn with the text style in `cells` cells from (x, y),
// blanks at the end dropped; a cell without foreground pixels is a blank,
// one that holds no glyph of the text style's font reads as '?'.
std::string screenText(int x, int y, int cells);

// The text lines as they stood when the editor asked for one key byte.
struct KeyMoment {
    std::string prompt;   // (405, 460), 29 cells
    std::string heading;  // (405, 445), 29 cells
    std::string top;      // (0, 0), 80 cells
    std::vector<std::string> panel;  // (405, 305 + 15 * i), i = 0..5
};

struct RecordedRun {
    int result;  // as runLoop: 0 at Ctrl-Q, 3 when the keys ran out
    std::vector<KeyMoment> moments;  // one per key byte read, in order
};

// runLoop with the headless keys wrapped so every read is recorded. The
// text style gets a font whose glyphs all differ, so every text reads back.
RecordedRun runLoopRecorded(const std::string& keys);
