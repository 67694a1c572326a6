// The one whole-file read every loader starts with: a file's bytes into
// memory, never more than the caller allows. Parsing happens over those
// bytes, away from the file system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// Reads the whole of `path` into `out` (capacity bytes) and sets `size`.
// TooLarge when the file holds more than `capacity` bytes; nothing beyond
// that is read.
ReadStatus readWholeFile(const char* path, uint8_t* out, size_t capacity, size_t& size);

// The same into `out`, which grows with the file up to `limit` bytes and
// ends at its size (on TooLarge: the first `limit` bytes).
ReadStatus readWholeFile(const char* path, std::vector<uint8_t>& out, size_t limit);
