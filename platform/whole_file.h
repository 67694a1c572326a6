// The one whole-file read every loader starts with: a file's bytes into
// memory, never more than the caller allows. Parsing happens over those
// bytes, away from the file system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// What a path may name. A level, a WAD or a font is a plain file: a FIFO
// or a device named in its place (by a level's WAD name, say) would block
// the editor for ever in the open or the read, so it cannot be opened.
// A command-line tool's own input may come through a pipe.
enum class FileKind { Plain, AnyStream };

// Reads the whole of `path` into `out` (capacity bytes) and sets `size`.
// TooLarge when the file holds more than `capacity` bytes; nothing beyond
// that is read.
ReadStatus readWholeFile(const char* path, uint8_t* out, size_t capacity, size_t& size,
                         FileKind kind = FileKind::Plain);

// The same into `out`, which grows with the file up to `limit` bytes and
// ends at its size (on TooLarge: the first `limit` bytes).
ReadStatus readWholeFile(const char* path, std::vector<uint8_t>& out, size_t limit, FileKind kind = FileKind::Plain);
