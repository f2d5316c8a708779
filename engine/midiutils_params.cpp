// Parameter strings: syntax checks, fields, number lists, variable-length numbers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/qr_lang.h"
#include "engine/eventline.h"
#include "engine/midiutils.h"
#include "platform/notifier.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal value of a text like atoi, saturating instead of overflowing.
long parseNumber(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // Only one leading sign is taken; a second sign counts as a non-digit and ends the number at
    // 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long v = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        // Once the value reaches 100000000, further digits are read but ignored, so "1234567890"
        // gives 123456789.
        if (v < 100000000L) v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

bool onlyChars(const std::string& s, const char* allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

// Empty text passes, and signs may stand anywhere, so "1-2" counts as numeric too.
bool numeric(const std::string& s) { return onlyChars(s, "0123456789+-"); }

// Pieces of s ended by any of seps; the text after the last separator is the
// last piece. `endedBy` receives the separator that ends each piece ('\0' for none).
std::vector<std::string> splitAt(const std::string& s, const char* seps,
                                 std::vector<char>* endedBy = nullptr) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // For example, "a,b," gives "a", "b" and "", and an empty string gives one empty piece.
        size_t end = s.find_first_of(seps, start);
        if (end == std::string::npos) {
            pieces.push_back(s.substr(start));
            if (endedBy) endedBy->push_back('\0');
            return pieces;
        }
        pieces.push_back(s.substr(start, end - start));
        if (endedBy) endedBy->push_back(s[end]);
        start = end + 1;
    }
}

// Ranges separated by ',' (empty ones skipped), each carrying one letter of
// `letters` before or after its bars: "p1-4" or "1-4p", "3:2-4:4c".
bool checkMarkedRanges(const std::string& s, const char* letters) {
    const std::string rangeChars = "0123456789:- ";
    for (const std::string& piece : splitAt(s, ",")) {
        size_t first = piece.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        size_t last = piece.find_last_not_of(' ');
        // The letter is the first character that is not a digit, colon, dash or space, and a piece
        // without one fails. In "3:2-4:4c" it is 'c', the last non-space character.
        size_t letter = piece.find_first_not_of(rangeChars);
        if (letter == std::string::npos ||
            std::string(letters).find(piece[letter]) == std::string::npos) {
            return false;
        }
        // The letter must be the piece's first or last non-space character, so "1p-4" fails.
        if (letter != first && letter != last) return false;
        // A second letter after the first fails, as in "p1-4f".
        if (piece.find_first_not_of(rangeChars, letter + 1) != std::string::npos) return false;
    }
    return true;
}

bool checkFormatM(const std::string& s) {
    if (!onlyChars(s, "0123456789, ")) return false;
    for (const std::string& piece : splitAt(s, ",")) {
        // Pieces may not hold spaces here, since numeric rejects them. Empty pieces, such as the
        // one after a trailing comma, pass.
        if (!numeric(piece)) return false;
    }
    return true;
}

bool checkFormatLowerN(const std::string& s) {
    if (!onlyChars(s, "0123456789, ")) return false;
    std::vector<std::string> pieces = splitAt(s, ",");
    // The piece after the last comma skips the numeric test, so only it may hold spaces: "1,2, 3"
    // passes while "1, 2,3" fails.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!numeric(pieces[i])) return false;
    }
    return true;
}

bool checkFormatV(std::string s) {
    s += ',';
    if (!onlyChars(s, "0123456789,-/ ")) return false;
    std::vector<char> endedBy;
    // With the comma added, the last real piece is always ended by ','.
    std::vector<std::string> pieces = splitAt(s, ",/", &endedBy);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!numeric(pieces[i])) return false;
        // A piece that follows a '/' is a channel and must be 1 to 16: "1-4/10" passes, "1-4/17"
        // fails.
        if (i > 0 && endedBy[i - 1] == '/') {
            long channel = parseNumber(pieces[i]);
            if (channel < 1 || channel > 16) return false;
        }
    }
    return true;
}

// Loop definitions: ranges "bar[:beat]-bar[:beat]/count" separated by ','; the
// beats are optional on either side. Bars count from 1; a range with its count
// must not end before it starts.
bool checkFormatL(const std::string& s) {
    // A dash and a slash are both required, so a bare bar or a range without a count fails at
    // once.
    if (s.find('-') == std::string::npos || s.find('/') == std::string::npos) return false;
    // Only the count after the first '/' is checked here; the counts of later ranges are checked
    // character by character below.
    if (midiUtils::getRepeatCount(s.c_str()) < 1) return false;
    std::string number;
    long bars[2] = {0, 0};
    int colons[2] = {0, 0};
    int side = 0;  // 0 before the '-', 1 after it, 2 in the count
    for (char c : s) {
        if (!strchr("0123456789:,-/ ", c)) return false;
        if (c == ',') {
            // A comma starts a new range, so the bars, colons, side and pending digits all reset.
            bars[0] = bars[1] = 0;
            colons[0] = colons[1] = 0;
            side = 0;
            number.clear();
            continue;
        }
        if (side == 2) {
            // After '/', only digits and spaces may follow until the next comma.
            if (c != ' ' && !isDigit(c)) return false;
            continue;
        }
        if (isDigit(c)) {
            number += c;
        } else if (c == ':') {
            // A bar, then its beat: one colon to a side.
            if (colons[side] > 0 || number.empty() || parseNumber(number) < 1) return false;
            // The digits before the colon are the bar. The digits after it, the beat, are only
            // collected and are dropped at the next '-' or '/'.
            bars[side] = parseNumber(number);
            ++colons[side];
            number.clear();
        } else if (c == '-' || c == '/') {
            // '-' is valid only on the first side and '/' only on the second, so "1/2-3" and
            // "1-2-3/1" both fail.
            if (c == '-' ? side != 0 : side != 1) return false;
            // With a colon, the bar was already taken at the colon; without one, the whole number
            // is the bar.
            if (colons[side] == 0) {
                if (number.empty() || parseNumber(number) < 1) return false;
                bars[side] = parseNumber(number);
            }
            // "5:1-4/2" fails because bar 4 comes before bar 5, while "4:3-4:1/2" passes because
            // beats are not compared.
            if (c == '/' && bars[1] < bars[0]) return false;
            ++side;
            number.clear();
        }
    }
    return true;
}

std::string toUtf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    // Passing the length keeps every byte of the UTF-8 text.
    return std::string(buf.data(), buf.length());
}

// Calls f(value) for every digit run of def, the value saturating.
template <class F>
void forEachNumber(const char* def, F f) {
    if (def == nullptr) return;
    const char* p = def;
    while (*p != '\0') {
        // Any non-digit separates numbers, so signs are dropped: "-3,7" gives 3 and 7.
        if (!isDigit(*p)) {
            ++p;
            continue;
        }
        long v = 0;
        for (; isDigit(*p); ++p) {
            // Saturates the same way as parseNumber, so a long digit run stays below ten times
            // 100000000.
            if (v < 100000000L) v = v * 10 + (*p - '0');
        }
        f(v);
    }
}

}  // namespace

int midiUtils::isNumeric(const wxString& s) { return numeric(toUtf8(s)) ? 1 : 0; }

int midiUtils::syntaxCheck(const wxString& ws, const char* format, int emptyAllowed) {
    // An empty string is judged by emptyAllowed alone, before format is looked at.
    if (ws.empty()) return emptyAllowed != 0 ? 1 : 0;
    if (format == nullptr) return 0;
    std::string s = toUtf8(ws);
    bool ok;
    // Only the first character of format selects the check, and an unknown one fails.
    switch (format[0]) {
        case 'N':
            ok = numeric(s);
            break;
        case 'U':
            // 'U' allows only digits; 'B' allows digits, colons and spaces.
            ok = onlyChars(s, "0123456789");
            break;
        case 'B':
            ok = onlyChars(s, "0123456789: ");
            break;
        case 'M':
            ok = checkFormatM(s);
            break;
        case 'n':
            ok = checkFormatLowerN(s);
            break;
        case 'V':
            ok = checkFormatV(s);
            break;
        case 'D':
            ok = checkMarkedRanges(s, "pfmzcdPFs");
            break;
        case 'R':
            ok = checkMarkedRanges(s, "ar");
            break;
        case 'L':
            ok = checkFormatL(s);
            break;
        default:
            ok = false;
            break;
    }
    return ok ? 1 : 0;
}

void midiUtils::syntaxError(const wxString& notice, QR_LANG* pLang) {
    std::string text;
    if (pLang != nullptr) {
        // The message text from the language table, when there is one, is put before the notice;
        // without it the notice is shown alone.
        const char* msg = pLang->getMessage(106);
        if (msg != nullptr) text = msg;
    }
    text += toUtf8(notice);
    platform::showMessage(text, "Message");
}

int midiUtils::getRepeatCount(const char* loopDef) {
    if (loopDef == nullptr) return 1;
    // Only the first '/' counts, and the text before it is not examined.
    const char* slash = strchr(loopDef, '/');
    if (slash == nullptr) return 1;
    const char* p = slash + 1;
    // Each failure has its own negative result: -1 for a slash at the very end, -2 for a non-digit
    // in the count, and -3 for no digits before a comma, as in "1-2/,3".
    if (*p == '\0') return -1;
    long count = 0;
    bool digits = false;
    for (; *p != '\0' && *p != ','; ++p) {
        if (!isDigit(*p)) return -2;
        digits = true;
        // Digits stop adding once the count reaches 1000, and the result is capped at 255, so
        // "1-2/99999" gives 255.
        if (count < 1000) count = count * 10 + (*p - '0');
    }
    if (!digits) return -3;
    return count > 255 ? 255 : static_cast<int>(count);
}

// A field counts only when a separator ends it. With "a;b;c" and ';', field 1 is "b", but field 2
// is "" because no separator follows "c".
std::string midiUtils::getField(const char* buf, int no_field, char sep) {
    if (buf == nullptr || no_field < 0) return "";
    const char* start = buf;
    for (int i = 0; i < no_field; ++i) {
        start = strchr(start, sep);
        if (start == nullptr || sep == '\0') return "";
        ++start;
    }
    const char* end = strchr(start, sep);
    if (end == nullptr || sep == '\0') return "";
    return std::string(start, end);
}

// Like getField, except the last field runs to the end of buf: field 2 of "a;b;c" is "c". With a
// '\0' separator, field 0 is the whole text and every other field is empty.
std::string midiUtils::getFieldX(const char* buf, int no_field, char sep) {
    if (buf == nullptr || no_field < 0) return "";
    const char* start = buf;
    for (int i = 0; i < no_field; ++i) {
        start = sep != '\0' ? strchr(start, sep) : nullptr;
        if (start == nullptr) return "";
        ++start;
    }
    const char* end = sep != '\0' ? strchr(start, sep) : nullptr;
    return end != nullptr ? std::string(start, end) : std::string(start);
}

void midiUtils::cleanBuf(char* buf) {
    if (buf == nullptr) return;
    for (char* p = buf; *p != '\0'; ++p) {
        // Every CR and LF becomes '\0', so the string now ends at its first line break.
        if (*p == '\r' || *p == '\n') *p = '\0';
    }
}

std::string midiUtils::basename(const char* path) {
    if (path == nullptr) return "";
    std::string name(path);
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    // A dot at position 0 is kept, so ".rc" stays ".rc", while "dir/song.mid" gives "song".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string midiUtils::extension(const char* path) {
    if (path == nullptr) return "";
    std::string name(path);
    size_t slash = name.find_last_of("/\\");
    size_t first = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot at the start of the name, or one inside a directory, gives no extension: ".rc" and
    // "a.b/c" give "", and "song.mid" gives ".mid".
    if (dot == std::string::npos || dot <= first) return "";
    return name.substr(dot);
}

int midiUtils::bitMaskFromString(const char* def, int base) {
    uint32_t mask = 0;
    forEachNumber(def, [&](long n) {
        // With a nonzero base, numbers count from 1, so "1,3" sets bits 0 and 2 and gives 5. Any
        // number above 31 sets bit 31.
        if (base != 0) --n;
        if (n < 0) return;
        if (n > 31) n = 31;
        mask |= 1u << n;
    });
    return static_cast<int>(mask);
}

unsigned char* midiUtils::bytesFromList(const char* def) {
    // The array is zero-filled and allocated with new[], so the caller releases it with delete[].
    unsigned char* bytes = new unsigned char[BYTES_FROM_LIST_SIZE]();
    // Filling stops one short of BYTES_FROM_LIST_SIZE, so the last byte always stays zero.
    int count = 0;
    if (def == nullptr) return bytes;
    // Each byte is the low eight bits of its number.
    for (const char* p = def; *p != '\0' && count < BYTES_FROM_LIST_SIZE - 1;) {
        if (!isDigit(*p)) {
            ++p;
            continue;
        }
        unsigned v = 0;
        // Masking at every digit leaves the same low bits as the full number: "300" steps through
        // 3, 30 and 44, and 300 mod 256 is 44.
        for (; isDigit(*p); ++p) v = (v * 10 + static_cast<unsigned>(*p - '0')) & 0xff;
        bytes[count++] = static_cast<unsigned char>(v);
    }
    return bytes;
}

unsigned char* midiUtils::byteArrayFromString(const char* def, int direction) {
    unsigned char* bytes = new unsigned char[BYTE_ARRAY_SIZE]();
    forEachNumber(def, [&](long n) {
        // Numbers outside the array are ignored. Each listed index gets direction cut to a byte,
        // and all other entries stay zero.
        if (n >= 0 && n < BYTE_ARRAY_SIZE) bytes[n] = static_cast<unsigned char>(direction);
    });
    return bytes;
}

// Reads a MIDI variable-length quantity, where each byte carries seven bits and a set high bit
// means another byte follows. At most four bytes, and at most avail, are read. The result is the
// number of bytes used, or 0 if avail runs out first. For example, 0x81 0x00 gives 128 and returns
// 2.
int midiUtils::readVar(const char* src, unsigned long* retval, size_t avail) {
    if (retval != nullptr) *retval = 0;
    if (src == nullptr || retval == nullptr) return 0;
    size_t limit = avail < 4 ? avail : 4;
    unsigned long value = 0;
    for (size_t i = 0; i < limit; ++i) {
        unsigned char b = static_cast<unsigned char>(src[i]);
        value = (value << 7) | (b & 0x7f);
        // The fourth byte ends the number whatever its high bit.
        if ((b & 0x80) == 0 || i == 3) {
            *retval = value;
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

int midiUtils::readVarHex(const char* src, unsigned long* retval) {
    if (retval != nullptr) *retval = 0;
    if (src == nullptr || retval == nullptr) return 0;
    char bytes[4];
    size_t count = 0;
    while (count < 4) {
        char hi = src[2 * count];
        if (!eventline::isHexDigit(hi)) break;
        // The low digit is read only after the high one proved to be hex, so a text that ends
        // after one digit is never read past its terminator.
        char lo = src[2 * count + 1];
        if (!eventline::isHexDigit(lo)) break;
        unsigned char b =
            static_cast<unsigned char>((eventline::hexDigit(hi) << 4) | eventline::hexDigit(lo));
        bytes[count++] = static_cast<char>(b);
        if ((b & 0x80) == 0) break;
    }
    // Doubled because each byte took two characters of text: "8100" gives 128 and returns 4, and a
    // quantity cut off part way gives 0.
    return 2 * readVar(bytes, retval, count);
}

uint32_t midiUtils::makeVarLength(long value, short* no_bytes) {
    // Always writes the four-byte form, with the continuation bit set on the first three, so 0
    // becomes 80 80 80 00. Only the low 28 bits of value fit. The bytes are copied in memory
    // order, so the numeric value of the uint32 depends on the platform's byte order.
    unsigned long v = static_cast<unsigned long>(value) & 0x0fffffffUL;
    unsigned char bytes[4] = {
        static_cast<unsigned char>(0x80 | ((v >> 21) & 0x7f)),
        static_cast<unsigned char>(0x80 | ((v >> 14) & 0x7f)),
        static_cast<unsigned char>(0x80 | ((v >> 7) & 0x7f)),
        static_cast<unsigned char>(v & 0x7f),
    };
    uint32_t result;
    memcpy(&result, bytes, sizeof result);
    if (no_bytes != nullptr) *no_bytes = 4;
    return result;
}

short midiUtils::swapShort(short val) {
    uint16_t v = static_cast<uint16_t>(val);
    // Reverses the two bytes: 0x1234 becomes 0x3412.
    return static_cast<short>(static_cast<uint16_t>((v >> 8) | (v << 8)));
}

int32_t midiUtils::swapLong(int32_t val) {
    uint32_t v = static_cast<uint32_t>(val);
    // Reverses all four bytes: 0x12345678 becomes 0x78563412.
    v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    return static_cast<int32_t>(v);
}

unsigned long midiUtils::getDurationFromBpm(unsigned bpm) {
    // Microseconds per quarter note: 120 bpm gives 500000, and 0 bpm gives 0 rather than dividing.
    return bpm == 0 ? 0 : 60000000UL / bpm;
}
