// The one whole-file read, into a caller's buffer and into a growing one:
// the bytes exactly as the file holds them, and a refusal at the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

}  // namespace
