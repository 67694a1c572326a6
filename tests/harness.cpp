/*
 * Plays scripted keys to the editor inside the test process and turns its global state into byte
 * strings that tests can compare. The runs go through runWithKeys, which loads the script into the
 * headless display, puts a key hook in front of it if one is given, runs the code and takes the
 * hook out again. The editor works on globals, so a run starts from whatever the last one left
 * unless resetAll comes first.
 */
#include "tests/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/loop.h"
#include "app/startup.h"
#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/world.h"
#include "edit/texture.h"
#include "platform/grx.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

// At file scope because headlessStart is given a pointer into these bytes; leave it unchanged
// while a run is under way.
std::string script;
// Points at the caller's own hook, so it is set only while runWithKeys is running.
const KeyWait* keyWait = nullptr;

// Declared ahead because the table below names this function and its body names the table.
int waitingKey();
void noPresent() {}
const PlatformBackend waiting = {waitingKey, noPresent, nullptr, nullptr};

// The hook, then the headless backend shows the frame and plays the key.
int waitingKey() {
    (*keyWait)();
    // With `waiting` still installed, readKey would come straight back here; it is put back
    // afterwards so that the next key calls the hook too.
    platformSetBackend(nullptr);
    int key = readKey();
    platformSetBackend(&waiting);
    return key;
}

// The recovery file's state folder is the test process's own, so that no
// test reads or writes the user's; a test that needs another sets it.
const bool stateFolderSet = [] {
    // The process id keeps test processes running at the same time apart. tempDir's folders sit
    // beside "state" and cannot clash with it, as their names contain a dot.
    auto dir = std::filesystem::temp_directory_path() / ("braxo-test-" + std::to_string(::getpid())) / "state";
    return ::setenv("XDG_STATE_HOME", dir.string().c_str(), 1) == 0;
}();

void resetAll() {
    resetEditor();
    grReset();
    vgaReset();
    resetTextureBrowser();
    viewAngles = kStartView;
}

}  // namespace

int runWithKeys(const std::string& keys, const std::function<void()>& run, const KeyWait& onWait) {
    script = keys;
    headlessStart(reinterpret_cast<const uint8_t*>(script.data()), script.size());
    keyWait = onWait ? &onWait : nullptr;
    if (keyWait) platformSetBackend(&waiting);
    run();
    platformSetBackend(nullptr);
    keyWait = nullptr;
    return exitStatus(quitCause());
}

std::string repeat(const std::string& keys, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += keys;
    return out;
}

// Keeps the low five bits, so case does not matter: 'q' (0x71) and 'Q' (0x51) both give 17.
std::string ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1F)); }
// The zero is built by count, since a "\0" literal would convert to an empty string.
std::string ext(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

int runEditor(const std::string& keys, const KeyWait& onWait) {
    resetAll();
    int status = 0;
    // The status comes from editorMain itself; the one runWithKeys works out is dropped.
    runWithKeys(keys, [&] { status = editorMain(); }, onWait);
    return status;
}

void startEditor() {
    resetAll();
    // Start-up without the title, which would wait for a key.
    runWithKeys("", [] {
        setStartSettings();
        initGraphics();
    });
}

int runLoop(const std::string& keys, const KeyWait& onWait) { return runWithKeys(keys, commandLoop, onWait); }

// Depth d runs along y and height h along z. Only the corners are written, and they must fit 16
// bits.
void setBox(Brush& b, int x, int y, int z, int w, int d, int h) {
    for (int k = 0; k < 8; k++) {
        b.x[k] = static_cast<int16_t>(x + kUnitCube[k][0] * w);
        b.y[k] = static_cast<int16_t>(y + kUnitCube[k][1] * d);
        b.z[k] = static_cast<int16_t>(z + kUnitCube[k][2] * h);
    }
}

std::string numbers(std::initializer_list<int> values) {
    std::string keys;
    // {64, -8} becomes "64\r-8\r".
    for (int v : values) keys += std::to_string(v) + "\r";
    return keys;
}

int classIndexOf(const char* name) {
    const int index = entityClassIndex(name, static_cast<int>(std::strlen(name)));
    if (index >= 0) return index;
    ADD_FAILURE() << "no class " << name;
    return 0;
}

// The count goes up before the name is looked up, so an unknown class still leaves an entity, of
// class 0.
Entity& addEntity(const char* className) {
    Entity& e = entities[editorState.entityCount++];
    e = Entity{};
    e.classIndex = static_cast<uint16_t>(classIndexOf(className));
    return e;
}

namespace {

void append(Snapshot& s, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    s.insert(s.end(), b, b + n);
}

// The faces' alignment beside the brushes, and the extra keys as far as
// they are in use.
void appendExtraKeys(Snapshot& s) {
    append(s, brushAlign, sizeof brushAlign);
    append(s, extraKeys.count, sizeof extraKeys.count);
    // The length goes in before the text, so snapshots with different amounts of text differ in
    // size.
    append(s, &extraKeys.used, sizeof extraKeys.used);
    append(s, extraKeys.text, extraKeys.used);
}

}  // namespace

Snapshot snapshot() {
    Snapshot s;
    auto add = [&](const void* p, size_t n) { append(s, p, n); };
    add(brushes, sizeof brushes);
    add(entities, sizeof entities);
    add(&worldSettings, sizeof worldSettings);
    // Field by field: the record's padding is no state.
    const EditorState& e = editorState;
    int fields[] = {static_cast<int>(e.mode), e.currentVertex, e.currentEdge, e.currentFace,
                    e.currentBrush, e.currentEntity, e.panX, e.panY, e.deltaMode,
                    e.brushCount, e.entityCount, e.showHidden};
    add(fields, sizeof fields);
    add(&e.zoom, sizeof e.zoom);
    add(&viewAngles, sizeof viewAngles);
    appendExtraKeys(s);
    return s;
}

Snapshot levelSnapshot() {
    // Copies, so that zeroing the view scratch leaves the live level alone.
    static Brush b[MAX_BRUSHES];
    static Entity e[MAX_ENTITIES];
    std::memcpy(b, brushes, sizeof b);
    std::memcpy(e, entities, sizeof e);
    for (Brush& r : b) {
        std::memset(r.viewX, 0, sizeof r.viewX);
        std::memset(r.viewY, 0, sizeof r.viewY);
    }
    for (Entity& r : e) r.viewX = r.viewY = 0;
    const EditorState& s = editorState;
    int fields[] = {s.brushCount, s.entityCount, s.currentBrush, s.currentEntity,
                    s.currentVertex, s.currentEdge, s.currentFace};
    Snapshot out;
    append(out, b, sizeof b);
    append(out, e, sizeof e);
    append(out, &worldSettings, sizeof worldSettings);
    append(out, fields, sizeof fields);
    appendExtraKeys(out);
    return out;
}

std::string firstDifference(const Snapshot& a, const Snapshot& b) {
    if (a == b) return "";
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    size_t i = 0;
    while (a[i] == b[i]) i++;
    // Relies on both kinds of snapshot starting with brushes, entities and world settings, in that
    // order.
    const size_t brushBytes = sizeof brushes, entityBytes = sizeof entities;
    if (i < brushBytes) return "brush " + std::to_string(i / sizeof(Brush)) + ", byte " + std::to_string(i % sizeof(Brush));
    i -= brushBytes;
    if (i < entityBytes)
        return "entity " + std::to_string(i / sizeof(Entity)) + ", byte " + std::to_string(i % sizeof(Entity));
    i -= entityBytes;
    if (i < sizeof worldSettings) return "world settings, byte " + std::to_string(i);
    // Int 0 is the brush count in a levelSnapshot but the mode in a snapshot. Numbers past the
    // fields (7 and up, or 12 and up) fall in the data appended after them.
    return "counts and selection, int " + std::to_string((i - sizeof worldSettings) / sizeof(int));
}

size_t keysUsed() { return headlessKeysUsed(); }

WorkIn::WorkIn(const std::string& dir) : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
}

WorkIn::~WorkIn() { std::filesystem::current_path(previous); }

std::string tempDir() {
    // Null outside a running test, so call this only from within one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would make nested folders:
    // "Sizes/Box.Fits/0" becomes "Sizes_Box.Fits_0".
    for (char& c : name)
        if (c == '/') c = '_';
    auto dir = std::filesystem::temp_directory_path() /
               ("braxo-test-" + std::to_string(::getpid())) / name;
    // A second call in the same test gets the same path and deletes what the first one held.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}
