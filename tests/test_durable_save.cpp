// Saves that are durable and honest, for every writer of the write seam:
// the folder synced after the rename, a symbolic link kept and the file it
// leads to written, the permission bits of the file replaced kept, and a
// write-protected file left alone with the usual message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
namespace fs = std::filesystem;

std::vector<uint8_t> projectFile() {
    std::vector<uint8_t> out(projectSize());
    out.resize(projectBytes(out.data(), out.size()));
    return out;
}

std::vector<uint8_t> mapFile() {
    std::vector<char> text(mapSizeBound());
    size_t n = formatMap(text.data(), text.size());
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<long>(n));
}

struct Writer {
    const char* name;
    std::string key;
    const char* extension;
    const char* message;
    std::vector<uint8_t> (*expected)();
};

const Writer kWriters[] = {
    {"save", ctrl('S'), ".brx", "Unable to save BRX    ", projectFile},
    {"export", ctrl('Z'), ".map", "Unable to save MAP    ", mapFile},
};

// Two boxes and a named entity: a level whose files are not empty.
void someLevel() {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], 128, -64, 16, 32, 48, 80);
    editorState.brushCount = 2;
    entities[0].classIndex = 22;
    editorState.entityCount = 1;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// The folder syncs and renames a save asked for, in order.
std::vector<std::string> steps;
bool recordRename(const char* from, const char* to) {
    steps.push_back(std::string("rename ") + to);
    return kStdioSink.rename(from, to);
}
bool recordSyncDir(const char* dir) {
    steps.push_back(std::string("sync ") + fs::canonical(dir).string());
    return kStdioSink.syncDir(dir);
}
bool failSyncDir(const char*) { return false; }

class DurableSave : public InTempDirTest {};

TEST_F(DurableSave, TheFolderHoldingTheFileIsSyncedAfterTheRename) {
    struct Case {
        const char* typed;
        const char* folder;  // where the file lands, under the test's folder
        const char* link;    // a link at the typed name to this, or null
    };
    const Case cases[] = {
        {"x", "", nullptr},
        {"sub/x", "sub", nullptr},
        {"x", "real", "real/y"},
    };
    for (const Writer& w : kWriters)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " to " + c.typed + (c.link ? " through a link" : ""));
            clearDir(dir);
            fs::create_directories(path("sub"));
            fs::create_directories(path("real"));
            std::string typedFile = std::string(c.typed) + w.extension;
            std::string landsAt = c.link ? std::string(c.link) + w.extension : typedFile;
            if (c.link) fs::create_symlink(landsAt, path(typedFile));
            someLevel();
            steps.clear();
            fileSink.rename = recordRename;
            fileSink.syncDir = recordSyncDir;
            // A link there is a file of another name: replaced after Y.
            EXPECT_EQ(3, runLoop(w.key + c.typed + "\r" + (c.link ? "y" : "")));
            fileSink = kStdioSink;
            ASSERT_EQ(2u, steps.size());
            EXPECT_EQ(0u, steps[0].find("rename ")) << steps[0];
            EXPECT_EQ(steps[0].substr(steps[0].size() - landsAt.size()), landsAt);
            EXPECT_EQ(steps[1], "sync " + fs::canonical(path(c.folder)).string());
            EXPECT_EQ(w.expected(), readBytes(path(landsAt)));
        }
}

// The rename has happened, so the new bytes are there; but the save is
// not known to survive a power cut, and the user is told so.
TEST_F(DurableSave, AFolderSyncThatFailsIsReported) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        clearDir(dir);
        someLevel();
        fileSink.syncDir = failSyncDir;
        EXPECT_EQ(3, runLoop(w.key + "x\r"));
        fileSink = kStdioSink;
        EXPECT_TRUE(promptLineShows(w.message));
        std::string file = std::string("x") + w.extension;
        EXPECT_EQ(w.expected(), readBytes(path(file)));
        EXPECT_EQ(std::vector<std::string>{file}, dirEntries(dir));
    }
}

// The link stays a link with the same text; the file at its end holds the
// save, also when it did not exist yet; no temporary file anywhere.
TEST_F(DurableSave, ASymbolicLinkIsKeptAndTheFileItLeadsToWritten) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, text
        const char* target;  // the file at the end, under the test folder
        bool targetExists;
    };
    for (const Writer& w : kWriters) {
        const std::string e = w.extension;
        const std::string absolute = dir + "/real/abs" + e;
        const Case cases[] = {
            {"relative", {{"x" + e, "real/level" + e}}, "real/level", true},
            {"absolute", {{"x" + e, absolute}}, "real/abs", true},
            {"link to a link", {{"x" + e, "hop" + e}, {"hop" + e, "real/level" + e}}, "real/level", true},
            {"relative within its folder", {{"x" + e, "real/hop" + e}, {"real/hop" + e, "level" + e}}, "real/level",
             true},
            {"to a file not there yet", {{"x" + e, "real/new" + e}}, "real/new", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.name);
            clearDir(dir);
            fs::create_directories(path("real"));
            const std::string target = path(std::string(c.target) + e);
            if (c.targetExists) writeBytes(target, {'o', 'l', 'd'});
            for (const auto& [name, text] : c.links) fs::create_symlink(text, path(name));
            someLevel();
            EXPECT_EQ(3, runLoop(w.key + "x\ry"));  // x is there: replaced after Y
            for (const auto& [name, text] : c.links) {
                ASSERT_TRUE(fs::is_symlink(path(name))) << name << " is no longer a link";
                EXPECT_EQ(text, fs::read_symlink(path(name)).string());
            }
            EXPECT_EQ(w.expected(), readBytes(target));
            for (const char* folder : {"", "real"})
                for (const std::string& name : dirEntries(path(folder)))
                    EXPECT_EQ(std::string::npos, name.find(".tmp")) << "left behind: " << name;
        }
    }
}

struct UmaskFor {
    mode_t before;
    explicit UmaskFor(mode_t mask) : before(::umask(mask)) {}
    ~UmaskFor() { ::umask(before); }
};

TEST_F(DurableSave, TheReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheUsualOnes) {
    struct Case {
        int oldMode;  // -1: no file there
        mode_t umask;
        unsigned expected;
    };
    const Case cases[] = {
        {0640, 022, 0640}, {0600, 022, 0600}, {0664, 077, 0664}, {0755, 022, 0755},
        {-1, 022, 0644},   {-1, 077, 0600},   {-1, 0, 0666},     {-1, 027, 0640},
    };
    for (const Writer& w : kWriters)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", old mode " + std::to_string(c.oldMode) + ", umask " +
                         std::to_string(c.umask));
            clearDir(dir);
            const std::string file = path(std::string("x") + w.extension);
            if (c.oldMode >= 0) {
                writeBytes(file, {'o', 'l', 'd'});
                ASSERT_EQ(0, ::chmod(file.c_str(), static_cast<mode_t>(c.oldMode)));
            }
            someLevel();
            {
                UmaskFor mask(c.umask);
                EXPECT_EQ(3, runLoop(w.key + "x\r" + (c.oldMode >= 0 ? "y" : "") + "B"));
            }
            EXPECT_EQ(EditMode::Brush, editorState.mode) << "a message was shown";
            EXPECT_EQ(c.expected, modeOf(file));
            EXPECT_EQ(w.expected(), readBytes(file));
        }
}

// A file without write permission is protected: a rename in the writable
// folder would replace it all the same, so the save must refuse. Through
// a link too, and also for a user the system lets write anything.
TEST_F(DurableSave, AWriteProtectedFileIsNotReplaced) {
    const std::vector<uint8_t> old = {'k', 'e', 'e', 'p', 0, 0xfe};
    for (const Writer& w : kWriters)
        for (unsigned mode : {0444u, 0400u, 0555u, 0000u})
            for (bool throughLink : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + ", mode " + std::to_string(mode) + (throughLink ? ", link" : ""));
                clearDir(dir);
                const std::string name = std::string("x") + w.extension;
                const std::string file = path(throughLink ? "ro" + std::string(w.extension) : name);
                writeBytes(file, old);
                if (throughLink) fs::create_symlink("ro" + std::string(w.extension), path(name));
                ASSERT_EQ(0, ::chmod(file.c_str(), mode));
                someLevel();
                EXPECT_EQ(3, runLoop(w.key + "x\ry"));  // x is there: Y to replace it
                EXPECT_TRUE(promptLineShows(w.message));
                ::chmod(file.c_str(), 0600);
                EXPECT_EQ(old, readBytes(file));
                ::chmod(file.c_str(), mode);
                EXPECT_EQ(mode, modeOf(file));
                EXPECT_EQ(throughLink ? 2u : 1u, dirEntries(dir).size()) << "a temporary file was left";
            }
}

}  // namespace
