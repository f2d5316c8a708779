#pragma once
// Byte helpers shared by the Standard MIDI File reader and writer.
#include <cstddef>
#include <cstdint>

namespace smf {

inline const char* hexDigits() { return "0123456789abcdef"; }

// Two lower-case hex digits of the byte.
inline char* putHex2(char* out, unsigned byte) {
    out[0] = hexDigits()[(byte >> 4) & 0x0f];
    out[1] = hexDigits()[byte & 0x0f];
    return out + 2;
}

// Zero-padded decimal of exactly `width` digits (the value must fit).
inline char* putDecimal(char* out, unsigned long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Length of the head of an event line up to and including the status byte.
const size_t kEventHeadLength = 32;

// The head of an event line as the readers make it: tick, count, bar 0, beat 0,
// repeat count 0, no marks, then the status byte. The tick must have at most
// eight digits and the count at most five.
inline char* putEventHead(char* out, unsigned long tick, unsigned count, unsigned status) {
    out = putDecimal(out, tick, 8);
    *out++ = ' ';
    out = putDecimal(out, count, 5);
    for (const char* p = " 0000 00 000000 "; *p; ++p) *out++ = *p;
    return putHex2(out, status);
}

inline unsigned readBigEndian16(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

inline uint32_t readBigEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void putBigEndian16(unsigned char* out, unsigned value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

inline void putBigEndian32(unsigned char* out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Shortest variable-length quantity of a value below 2^28; returns the bytes used.
inline int putVarLengthShort(unsigned char* out, uint32_t value) {
    value &= 0x0fffffff;
    unsigned char groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<unsigned char>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
    }
    return n;
}

}  // namespace smf
