// Saving when the disk gives out part way: a write that stops after any
// number of bytes (really on disk, as a full disk leaves them), and a real
// full file system. The previous file must survive byte for byte, no
// half-written file may be left beside it, and the user must be told.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/world.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

namespace {

using namespace filetest;

// A level of `n` boxes, big enough that its files span many stdio buffers.
void makeLevel(int n) {
    for (int i = 0; i < n; i++) setBox(brushes[i], 64 * i, -32 * i, 16, 48, 64, 80 + i);
    editorState.brushCount = n;
    setField(entities[0].message, 80, "saved");
    editorState.entityCount = 1;
}

// The write that takes the first `budget` bytes for real and then fails,
// as a disk that fills up does.
size_t budget = 0;
bool writeThenFail(void* file, const void* data, size_t size) {
    size_t n = size < budget ? size : budget;
    budget -= n;
    if (n > 0) kStdioSink.write(file, data, n);
    return n == size;
}

struct SaveKey {
    const char* name;
    std::string key;
    const char* extension;
    const char* message;
    size_t (*fileBytes)();
};

size_t projectFileBytes() { return projectSize(); }
size_t mapFileBytes() {
    std::vector<char> text(mapSizeBound());
    return formatMap(text.data(), text.size());
}

const SaveKey kSaveKeys[] = {
    {"save", ctrl('S'), ".brx", "Unable to save BRX    ", projectFileBytes},
    {"export", ctrl('Z'), ".map", "Unable to save MAP    ", mapFileBytes},
};

class SaveFaults : public InTempDirTest {};

// Every point a write can stop at: before the first byte, inside the first
// buffer, across buffer ends, one byte short. With and without an older
// file there, which must then be all that is left.
TEST_F(SaveFaults, AWriteStoppingAfterAnyByteCountKeepsThePreviousFile) {
    const std::vector<uint8_t> old = {'o', 'l', 'd', '\n', 0, 0xff};
    for (const SaveKey& k : kSaveKeys) {
        startEditor();
        makeLevel(200);
        const size_t size = k.fileBytes();
        ASSERT_GT(size, 3 * size_t(BUFSIZ)) << "the level must span several buffers";
        const size_t stops[] = {0, 1, 157, BUFSIZ - 1, BUFSIZ, BUFSIZ + 1, 2 * BUFSIZ + 7, size / 2, size - 1};
        const std::string target = std::string("lvl") + k.extension;
        for (bool hadFile : {true, false}) {
            for (size_t stop : stops) {
                SCOPED_TRACE(std::string(k.name) + (hadFile ? " over a file" : " to a new name") +
                             ", write stops after " + std::to_string(stop) + " of " + std::to_string(size));
                clearDir(dir);
                if (hadFile) writeBytes(path(target), old);
                budget = stop;
                fileSink = kStdioSink;
                fileSink.write = writeThenFail;
                // A file there that is not the level's own is replaced after Y.
                EXPECT_EQ(3, runLoop(k.key + "lvl\r" + (hadFile ? "y" : "")));
                EXPECT_TRUE(promptLineShows(k.message));
                fileSink = kStdioSink;
                if (hadFile) {
                    EXPECT_EQ(old, readBytes(path(target)));
                    EXPECT_EQ(std::vector<std::string>{target}, dirEntries(dir));
                } else {
                    EXPECT_TRUE(dirEntries(dir).empty()) << "a partial file was left";
                }
            }
        }
        // The same key with nothing failing writes the whole file.
        clearDir(dir);
        writeBytes(path(target), old);
        runLoop(k.key + "lvl\ry");
        EXPECT_EQ(size, readBytes(path(target)).size()) << k.name;
        EXPECT_EQ(std::vector<std::string>{target}, dirEntries(dir)) << k.name;
    }
}

// A small tmpfs mounted for the test, unmounted on every path.
struct SmallFileSystem {
    std::string at;
    bool mounted = false;
    std::string why;
    explicit SmallFileSystem(const std::string& dir) : at(dir) {
        std::filesystem::create_directories(at);
        if (::geteuid() != 0) {
            why = "not running as root";
        } else if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        } else {
            mounted = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    }
};

// Fills the file system up to its last byte.
void fillUp(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::setvbuf(f, nullptr, _IONBF, 0);
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    while (std::fwrite(block, 1, 1, f) == 1) {
    }
    std::fclose(f);
}

TEST_F(SaveFaults, AFullFileSystemKeepsThePreviousFile) {
    SmallFileSystem fs(dir + "/fs");
    if (!fs.mounted) GTEST_SKIP() << "no full file system to try: " << fs.why;
    struct Back {
        std::filesystem::path to = std::filesystem::current_path();
        ~Back() { std::filesystem::current_path(to); }
    } back;  // leaves the mount before it is unmounted
    std::filesystem::current_path(fs.at);

    for (const SaveKey& k : kSaveKeys) {
        SCOPED_TRACE(k.name);
        const std::string target = std::string("lvl") + k.extension;
        startEditor();
        makeLevel(3);
        runLoop(k.key + "lvl\r");
        const std::vector<uint8_t> old = readBytes(target);
        ASSERT_FALSE(old.empty());

        fillUp("filler");
        makeLevel(400);  // far more than the space left
        EXPECT_EQ(3, runLoop(k.key + kClearField + "lvl\r"));
        EXPECT_TRUE(promptLineShows(k.message));
        EXPECT_EQ(old, readBytes(target));
        EXPECT_EQ((std::vector<std::string>{"filler", target}), dirEntries(fs.at));

        // With room again the same save goes through.
        std::filesystem::remove("filler");
        runLoop(k.key + kClearField + "lvl\r");
        EXPECT_EQ(k.fileBytes(), readBytes(target).size());
        std::filesystem::remove(target);
    }
}

}  // namespace
