// Little-endian fields built from and into bytes one by one, so neither the
// host's byte order nor the compiler's struct layout reaches a file.
// Both cursors are bounded: past the end a writer drops bytes and a reader
// yields zeros, and each sets `bad`, which the caller checks once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteWriter {
    uint8_t* data;
    size_t size;
    size_t pos;
    bool bad;
};

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool bad;
};

// The one little-endian decode, for the cursors below and for readers of
// bytes already known to be there.
inline uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t loadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline bool byteRoom(size_t size, size_t pos, size_t n) { return pos <= size && n <= size - pos; }

inline void putBytes(ByteWriter& w, const void* bytes, size_t n) {
    if (!byteRoom(w.size, w.pos, n)) {
        w.bad = true;
        return;
    }
    std::memcpy(w.data + w.pos, bytes, n);
    w.pos += n;
}

inline void putU16(ByteWriter& w, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    putBytes(w, b, 2);
}

inline void putU32(ByteWriter& w, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    putBytes(w, b, 4);
}

inline void putI16(ByteWriter& w, int16_t v) { putU16(w, static_cast<uint16_t>(v)); }
inline void putI32(ByteWriter& w, int32_t v) { putU32(w, static_cast<uint32_t>(v)); }

inline void getBytes(ByteReader& r, void* out, size_t n) {
    if (!byteRoom(r.size, r.pos, n)) {
        r.bad = true;
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, r.data + r.pos, n);
    r.pos += n;
}

inline uint16_t getU16(ByteReader& r) {
    uint8_t b[2];
    getBytes(r, b, 2);
    return loadU16(b);
}

inline uint32_t getU32(ByteReader& r) {
    uint8_t b[4];
    getBytes(r, b, 4);
    return loadU32(b);
}

inline int16_t getI16(ByteReader& r) { return static_cast<int16_t>(getU16(r)); }
inline int32_t getI32(ByteReader& r) { return static_cast<int32_t>(getU32(r)); }
