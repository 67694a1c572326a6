/*
 * Keeps one byte per brush slot, 0 or 1, and bounds single-slot access and listing by
 * brushSlotsInUse(), so a byte left past that count is never reported as a mark.
 */
#include "view/marks.h"

#include <cstdint>
#include <cstring>

namespace {

uint8_t marks[MAX_BRUSHES];

}  // namespace

bool brushMarked(int slot) { return slot >= 0 && slot < brushSlotsInUse() && marks[slot] != 0; }

void setBrushMark(int slot, bool marked) {
    if (slot >= 0 && slot < brushSlotsInUse()) marks[slot] = marked ? 1 : 0;
}

void clearMarks() { std::memset(marks, 0, sizeof marks); }

void dropMarksPastCount() {
    const int used = brushSlotsInUse();
    std::memset(marks + used, 0, sizeof marks - size_t(used));
}

int markedCount() {
    int n = 0;
    const int used = brushSlotsInUse();
    // setBrushMark stores only 0 or 1, so the sum is the count.
    for (int i = 0; i < used; i++) n += marks[i];
    return n;
}

int markedSlots(int* slots) {
    int n = 0;
    const int used = brushSlotsInUse();
    for (int i = 0; i < used; i++)
        if (marks[i]) slots[n++] = i;
    return n;
}
