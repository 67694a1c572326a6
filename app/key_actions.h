// What the keys with more to them than one call do: the file keys, undo
// and redo with their messages, Home and F1. Each returns true (the loop
// goes on).
#pragma once

bool saveKey();
// Ctrl-L: keeps unsaved work in the recovery file first, frames a level
// loaded out of sight.
bool loadKey();
bool exportKey();
// I: asks for a level and an offset, keeps unsaved work in the recovery
// file first as a load does, then inserts the level.
bool insertKey();
// U and Ctrl-R, telling the step's name.
bool undoKey();
bool redoKey();
bool homeKey();
bool helpKey();
