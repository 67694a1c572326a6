// A value a fixed field cannot hold exactly (a fraction, a number beyond
// the field's range, a text longer than the field, the world's list of
// WADs) is kept whole as a key of its owner under the field's own name
// (core/extra_keys.h, isWholeValueKey). The field holds what these rules
// make of it; the map export writes the whole value in the field's place
// for as long as the field still holds that, so a value the user gives the
// field later (an edit, a move) is the one written.
#pragma once
#include <cstddef>

#include "core/fields.h"
#include "core/world.h"

// The next word of a value of several numbers, from `at` on, blanks and
// tabs between; false when there is none.
bool nextValueWord(const char*& at, const char* end, const char*& word, size_t& length);

// The entity's field from the whole text: each of its numbers the nearest
// whole number within the field's range (halves away from 0), numbers the
// text lacks 0, more than the field takes ignored; a text its first
// characters. False, the field unchanged, when a word is no number.
bool fieldFromWhole(Entity& e, const EntityField& f, const char* text, size_t length);
// Whether the field holds what the whole text gives it.
bool wholeValueHolds(const Entity& e, const EntityField& f, const char* text, size_t length);
// Whether the field holds the text exactly: then no whole value is kept.
bool fieldHoldsExactly(const Entity& e, const EntityField& f, const char* text, size_t length);

// The WAD name a world's wad value gives: the first of its ;-separated
// list; an absolute path (another system's) or one too long gives its last
// path element; nothing when even that is too long.
struct WadName {
    int start, length;  // within the text; length -1 when nothing fits
    bool more;          // the list names further WADs
    bool absolute;      // the first is an absolute path
    int first;          // the first entry's length
};
WadName wadNameOf(const char* text, int length);

// The same for the world's keys that hold a whole value: wad, message,
// worldtype, sounds, light. False for another key, or a number key whose
// text is no number.
bool worldFromWhole(WorldSettings& w, const char* key, const char* text, size_t length);
bool worldWholeValueHolds(const WorldSettings& w, const char* key, const char* text, size_t length);

// The field of key k of the owner (an entity, or the world) from the key's
// value, when the key is a whole value: after the user edits it on the key
// page, so that what was typed is what the map gets. False, the field
// unchanged, when the value is no number and the field holds numbers.
bool fieldFromWholeKey(int owner, int k);
