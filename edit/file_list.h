// The page Enter on an empty Ctrl-L prompt opens: the working folder's
// .brx files, to pick one from with the keys.
#pragma once

// The most names the page holds; further files are not listed.
constexpr int FILE_LIST_MAX = 1024;

struct LevelName {
    char name[16];
};

// Fills `names` (FILE_LIST_MAX of them) with the names of the
// regular files in `folder` ending in ".brx" (any case) that fit a file
// prompt, sorted; returns how many.
int listLevelFiles(const char* folder, LevelName* names);

// Shows the page and lets the user choose: the arrows move (Up and Down by
// one, Left and Right by a column), Enter takes the name into `name`
// (`size` bytes) and returns true; Escape cancels the command and returns
// false, as does a quit request. With no file to list it says so until a
// key and returns false.
bool chooseLevelFile(char* name, int size);
