#pragma once
// Bounds-checked reading of event-line columns, shared by the midiUtils sources.
#include <cstddef>
#include <cstring>

namespace eventline {

// True when the text holds at least n characters.
inline bool hasChars(const char* s, size_t n) { return s != nullptr && strnlen(s, n) >= n; }

// Value of one hex digit with the lenient mapping of event lines.
inline unsigned hexDigit(char c) {
    if (c <= '9') return static_cast<unsigned>(c - '0') & 0x0f;
    if (c <= 'F') return static_cast<unsigned>(c - 'A' + 10) & 0x0f;
    return static_cast<unsigned>(c - 'a' + 10) & 0x0f;
}

inline bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The byte at pos; 0 when the text ends before pos + 2.
inline unsigned byteAt(const char* s, int pos) {
    if (pos < 0 || !hasChars(s, static_cast<size_t>(pos) + 2)) return 0;
    return (hexDigit(s[pos]) << 4) | hexDigit(s[pos + 1]);
}

// A note-on line (any velocity) that holds its note and velocity; the status
// byte stands at column 30.
inline bool isNoteOn(const char* s) { return hasChars(s, 36) && (byteAt(s, 30) & 0xf0) == 0x90; }

// A note-on that starts a note: a velocity of 0 ends one, as a note-off does.
inline bool isSoundingNoteOn(const char* s) { return isNoteOn(s) && byteAt(s, 34) != 0; }

// A line that starts or ends a note: status 8n or 9n.
inline bool isNoteLine(const char* s) { return hasChars(s, 32) && (byteAt(s, 30) & 0xe0) == 0x80; }

// Decimal digits of a fixed-width field; reading stops at the first non-digit.
inline unsigned long decimalAt(const char* s, int pos, int width) {
    if (pos < 0 || !hasChars(s, static_cast<size_t>(pos) + 1)) return 0;
    unsigned long v = 0;
    for (int i = 0; i < width; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') break;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    return v;
}

}  // namespace eventline
