// The one whole-file read, into a caller's buffer and into a growing one:
// the bytes exactly as the file holds them, and a refusal at the limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/whole_file.h"
#include "tests/file_test_util.h"

namespace {

// Bytes with no period a chunked read could hide a dropped or doubled
// chunk behind.
std::vector<uint8_t> countingBytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return b;
}

const char* statusName(ReadStatus s) {
    return s == ReadStatus::Ok ? "Ok" : s == ReadStatus::TooLarge ? "TooLarge" : "CannotOpen";
}

TEST(WholeFile, BytesAsTheFileHoldsThemUpToTheLimit) {
    std::string dir = tempDir();
    const struct {
        size_t fileSize, limit;
        ReadStatus status;
    } cases[] = {
        {0, 0, ReadStatus::Ok},
        {0, 10, ReadStatus::Ok},
        {1, 0, ReadStatus::TooLarge},
        {10, 10, ReadStatus::Ok},
        {11, 10, ReadStatus::TooLarge},
        // Past the first steps of the growing read, and exactly on them.
        {65536, 65536, ReadStatus::Ok},
        {65537, 65536, ReadStatus::TooLarge},
        {300001, 300001, ReadStatus::Ok},
        {300001, 300000, ReadStatus::TooLarge},
        {300001, SIZE_MAX, ReadStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, limit " + std::to_string(c.limit));
        const std::string path = dir + "/f";
        const std::vector<uint8_t> bytes = countingBytes(c.fileSize);
        filetest::writeBytes(path, bytes);
        size_t kept = c.status == ReadStatus::Ok ? bytes.size() : c.limit;
        const std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + static_cast<long>(kept));

        std::vector<uint8_t> grown = {1, 2, 3};  // what was there is replaced
        EXPECT_STREQ(statusName(readWholeFile(path.c_str(), grown, c.limit)), statusName(c.status));
        EXPECT_TRUE(grown == expected) << grown.size() << " bytes";

        if (c.limit == SIZE_MAX) continue;
        std::vector<uint8_t> buffer(c.limit + 1, 0xEE);
        size_t size = 12345;
        EXPECT_STREQ(statusName(readWholeFile(path.c_str(), buffer.data(), c.limit, size)), statusName(c.status));
        ASSERT_EQ(size, kept);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
        EXPECT_EQ(buffer[c.limit], 0xEE) << "nothing written past the capacity";
    }
}

TEST(WholeFile, MissingFileAndFolderCannotBeOpened) {
    std::string dir = tempDir();
    for (const std::string& path : {dir + "/missing", dir}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> grown;
        EXPECT_EQ(readWholeFile(path.c_str(), grown, 100), ReadStatus::CannotOpen);
        EXPECT_TRUE(grown.empty());
        uint8_t buffer[100];
        size_t size = 7;
        EXPECT_EQ(readWholeFile(path.c_str(), buffer, sizeof buffer, size), ReadStatus::CannotOpen);
        EXPECT_EQ(size, 0u);
    }
}

// A FIFO or a device named where a level, a WAD or a font is expected
// (a level's WAD name can name anything) is refused at once: opened as a
// file it would wait for a writer, or read for ever. A tool's own input
// may still come through a pipe.
TEST(WholeFile, AFifoOrADeviceIsNoPlainFile) {
    const std::string fifo = tempDir() + "/base.wad";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        auto read = std::async(std::launch::async, [&] {
            std::vector<uint8_t> grown;
            uint8_t buffer[100];
            size_t size = 7;
            return readWholeFile(path.c_str(), grown, 1 << 20) == ReadStatus::CannotOpen && grown.empty() &&
                   readWholeFile(path.c_str(), buffer, sizeof buffer, size) == ReadStatus::CannotOpen && size == 0;
        });
        if (read.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            ADD_FAILURE() << "the read waits on " << path;
            // Let the reads stuck on the FIFO go, so that the test ends.
            do {
                int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) close(writer);
            } while (read.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout);
            continue;
        }
        EXPECT_TRUE(read.get());
    }

    auto write = std::async(std::launch::async, [&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        bool wrote = fd >= 0 && ::write(fd, "keys", 4) == 4;
        if (fd >= 0) close(fd);
        return wrote;
    });
    std::vector<uint8_t> piped;
    EXPECT_EQ(readWholeFile(fifo.c_str(), piped, 100, FileKind::AnyStream), ReadStatus::Ok);
    EXPECT_TRUE(write.get());
    EXPECT_EQ(std::string(piped.begin(), piped.end()), "keys");
}

}  // namespace
