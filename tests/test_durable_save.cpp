// Saves that are durable and honest, for every writer of the write seam:
// the folder synced after the rename, a symbolic link kept and the file it
// leads to written, the permission bits of the file replaced kept, and a
// write-protected file left alone with the usual message.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/history.h"
#include "core/world.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/durable_save.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

namespace {

using namespace filetest;
namespace fs = std::filesystem;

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
    {"save", ctrl('S'), ".brx", "Unable to save BRX    ", projectBytesNow},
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

bool bindSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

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

// The rename has happened, so the new bytes are there and the old file is
// gone: a save, which the user is told is not known to survive a power
// cut. The level counts as saved, so no recovery file is written for it.
TEST_F(DurableSave, AFolderSyncThatFailsIsASaveNotConfirmedOnDisk) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        clearDir(dir);
        someLevel();
        fileSink.syncDir = failSyncDir;
        EXPECT_EQ(3, runLoop(w.key + "x\r"));
        fileSink = kStdioSink;
        const char kUnconfirmed[] = "Saved; not confirmed on disk";
        EXPECT_TRUE(promptLineShows(kUnconfirmed, sizeof kUnconfirmed - 1));
        std::string file = std::string("x") + w.extension;
        EXPECT_EQ(w.expected(), readBytes(path(file)));
        EXPECT_EQ(std::vector<std::string>{file}, dirEntries(dir));
    }
    someLevel();
    fileSink.syncDir = failSyncDir;
    EXPECT_EQ(0, runLoop(ctrl('S') + "x\r " + ctrl('Q')));
    fileSink = kStdioSink;
    EXPECT_TRUE(historyAtSaved()) << "the level is the saved one";
}

// Only a regular file holds a level: a folder, a FIFO, a socket or a
// device, named or led to by a link, is refused with the usual message
// and stays what it was, and no temporary file is left.
TEST_F(DurableSave, ASaveOntoWhatIsNoRegularFileIsRefused) {
    struct Target {
        const char* name;
        bool (*make)(const std::string& path);
        fs::file_type type;
    };
    const Target targets[] = {
        {"a folder", [](const std::string& p) { return fs::create_directory(p); }, fs::file_type::directory},
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, fs::file_type::fifo},
        {"a socket", bindSocket, fs::file_type::socket},
    };
    for (const Writer& w : kWriters)
        for (const Target& t : targets)
            for (bool throughLink : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + " onto " + t.name + (throughLink ? " through a link" : ""));
                clearDir(dir);
                const std::string name = std::string("x") + w.extension;
                const std::string odd = path(throughLink ? std::string("odd") : name);
                ASSERT_TRUE(t.make(odd));
                if (throughLink) fs::create_symlink("odd", path(name));
                someLevel();
                // The name is taken, and not by the level's own file: the
                // save asks first, and Y lets it try.
                EXPECT_EQ(3, runLoop(w.key + "x\ry"));
                EXPECT_TRUE(promptLineShows(w.message));
                EXPECT_EQ(t.type, fs::symlink_status(odd).type());
                EXPECT_EQ(throughLink ? 2u : 1u, dirEntries(dir).size()) << "a temporary file was left";
            }
    // A device, through a link: the one every user has.
    for (const Writer& w : kWriters) {
        clearDir(dir);
        fs::create_symlink("/dev/null", path(std::string("x") + w.extension));
        someLevel();
        EXPECT_EQ(3, runLoop(w.key + "x\ry"));
        EXPECT_TRUE(promptLineShows(w.message)) << w.name;
        EXPECT_EQ(fs::file_type::character, fs::status("/dev/null").type());
    }
}

// Temporary files that saves a signal ended left behind, however many,
// never stop a save, and a failed save leaves none of its own.
TEST_F(DurableSave, LeftoverTemporaryFilesNeverBlockASave) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        clearDir(dir);
        const std::string file = std::string("x") + w.extension;
        for (int n = 0; n < 150; n++) writeBytes(path(file + ".tmp" + std::to_string(n)), {'t'});
        for (int n = 0; n < 150; n++)
            writeBytes(path(file + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n)), {'t'});
        someLevel();
        EXPECT_EQ(3, runLoop(w.key + "x\r"));
        EXPECT_EQ(w.expected(), readBytes(path(file)));
        EXPECT_EQ(301u, dirEntries(dir).size());
        fileSink.sync = [](void*) { return false; };
        EXPECT_EQ(3, runLoop(w.key + "x\r"));
        fileSink = kStdioSink;
        EXPECT_TRUE(promptLineShows(w.message));
        EXPECT_EQ(301u, dirEntries(dir).size()) << "the failed save's own was left";
    }
}

// A failed step's reason is what the caller shows: removing the temporary
// file afterwards does not replace it.
TEST_F(DurableSave, AFailedStepsReasonOutlastsTheCleanUp) {
    const std::string target = path("x.brx");
    writeBytes(target, {'o', 'l', 'd'});
    fileSink.write = [](void*, const void*, size_t) {
        errno = ENOSPC;
        return false;
    };
    fileSink.remove = [](const char* p) {
        bool removed = kStdioSink.remove(p);
        errno = EBUSY;
        return removed;
    };
    errno = 0;
    const bool saved = saveReplacing(target.c_str(), "new", 3);
    const int reason = errno;
    fileSink = kStdioSink;
    EXPECT_FALSE(saved);
    EXPECT_EQ(reason, ENOSPC) << std::strerror(reason);
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dirEntries(dir).size(), 1u);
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
