// X in Entity mode and Ctrl-X: a page of the keys an entity or the world
// holds beyond its fixed fields. Up and Down move, Enter edits the value,
// A adds a key and its value, ! deletes, Escape leaves.
#pragma once

void editEntityKeys();
void editWorldKeys();
