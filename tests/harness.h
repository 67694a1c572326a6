// Drives the real editor in-process with the headless display and scripted
// keys, as a user at the keyboard would.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Key bytes as readKey delivers them.
std::string ctrl(char letter);     // Ctrl+letter: 1..26
std::string ext(int scanCode);     // an extended key: 0, then its code
// Inline, so tables of keys built at static initialisation in any test
// file see them already made (an extern one from harness.cpp may not be).
inline const std::string kUp = ext(72), kDown = ext(80), kLeft = ext(75), kRight = ext(77);
inline const std::string kEnter = "\r", kEsc = "\x1b";
// Empties a text field: the save and export prompts offer the level's name.
inline const std::string kClearField(16, '\b');
// `keys` n times over.
std::string repeat(const std::string& keys, int n);

// Called each time the editor waits for a key, before the key is played:
// the frame then holds everything drawn so far. It may request a quit.
using KeyWait = std::function<void()>;

// Puts every global back to a program that has just started, then runs
// the whole program: start-up (the title takes the first key) and the
// command loop. Returns the program's exit status: 0 at Ctrl-Q, 3 when the
// keys ran out.
int runEditor(const std::string& keys, const KeyWait& onWait = nullptr);

// Resets as above and runs start-up past the title (no key taken), leaving
// the editor ready for its first turn. Tests then shape the world directly.
void startEditor();
// Runs the command loop from its next turn on the world as it stands.
// Returns 0 at Ctrl-Q, 3 when the keys ran out.
int runLoop(const std::string& keys, const KeyWait& onWait = nullptr);

// Runs any piece of the editor with scripted keys, as the loop is run.
// Returns 0 when it returned, 3 when the keys ran out first (the exit
// status for the quit request it ended with).
int runWithKeys(const std::string& keys, const std::function<void()>& run, const KeyWait& onWait = nullptr);

// The number of key bytes the last run used.
size_t keysUsed();

// Each value typed into a number field and taken with Enter, one field
// after the other.
std::string numbers(std::initializer_list<int> values);

struct Brush;
// A box laid out like the unit cube: low corner (x, y, z), size w, d, h.
void setBox(Brush& b, int x, int y, int z, int w, int d, int h);

struct Entity;
// The index of the class named `name` in the class table; a test failure
// (and 0) when no class has that name.
int classIndexOf(const char* name);
// An entity of that class appended to the level, every other field 0.
Entity& addEntity(const char* className);

// Every byte of the level, the editor state and the view angles, to show
// that something changed none of them.
using Snapshot = std::vector<uint8_t>;
Snapshot snapshot();

// The level and the selection as the undo history keeps them: every slot
// of both arrays with the view scratch zeroed, the world settings, the
// counts and the current brush, entity, corner, edge and face.
Snapshot levelSnapshot();
// Empty when the two are equal, else where they first differ.
std::string firstDifference(const Snapshot& a, const Snapshot& b);

// Where the tests may write files: a fresh directory per test.
std::string tempDir();

// Makes `dir` the working directory while it lives; the one before comes
// back afterwards, also when an assertion leaves the test early.
struct WorkIn {
    explicit WorkIn(const std::string& dir);
    ~WorkIn();
    WorkIn(const WorkIn&) = delete;
    WorkIn& operator=(const WorkIn&) = delete;
    std::string previous;
};

// Works in a fresh tempDir() while it lives, so that files the editor
// writes, and short names typed at its prompts, land there.
struct InTempDir {
    std::string dir = tempDir();
    WorkIn workIn{dir};
    std::string path(const std::string& name) const { return dir + "/" + name; }
};
