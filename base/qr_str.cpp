/*
 * Implements a growable byte string held in one heap buffer p of capacity cap, with ll bytes in
 * use and a NUL at p[ll]. Every change of content goes through replaceBytes, which grows the
 * buffer, shifts the tail and copies in the new bytes; appendBytes is the same call at the end of
 * the text. Lengths are checked against half of UINT_MAX, and std::length_error is thrown beyond
 * that. Search, replace, tokenizing and formatting work on the NUL-terminated text with the C
 * string functions.
 */
#include "base/qr_str.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const unsigned kSpare = 256;

unsigned checkedLength(size_t n) {
    if (n >= UINT_MAX / 2) throw std::length_error("QR_STR too long");
    return static_cast<unsigned>(n);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void QR_STR::init(const char* text, unsigned len) {
    // Each new string gets 256 spare bytes, so "abc" has capacity 259 and short appends need no
    // new buffer.
    cap = checkedLength(static_cast<size_t>(len) + kSpare);
    p = new char[cap];
    if (len) std::memcpy(p, text, len);
    p[len] = '\0';
    ll = len;
}

QR_STR::QR_STR() { init("", 0); }

QR_STR::QR_STR(const QR_STR& s) { init(s.p, s.ll); }

QR_STR::QR_STR(const QR_STR* s) {
    if (s)
        init(s->p, s->ll);
    else
        init("", 0);
}

QR_STR::QR_STR(const char* text) {
    if (!text) text = "";
    init(text, checkedLength(std::strlen(text)));
}

QR_STR::~QR_STR() { delete[] p; }

void QR_STR::setBuffer(unsigned newCap) {
    char* np = new char[newCap];
    std::memcpy(np, p, ll + 1);
    delete[] p;
    p = np;
    cap = newCap;
}

// Replaces oldLen bytes at pos by n bytes of text, growing to the needed
// length plus the old capacity. text may lie inside the buffer.
void QR_STR::replaceBytes(unsigned pos, unsigned oldLen, const char* text, unsigned n) {
    std::string keep;
    // A source that lies inside the buffer is copied first, since setBuffer would free it and the
    // memmove below could overwrite it, as in s.append(s).
    if (text >= p && text < p + cap) {
        keep.assign(text, n);
        text = keep.data();
    }
    unsigned newLen = checkedLength(static_cast<size_t>(ll) - oldLen + n);
    // Growth adds the old capacity: with cap 261 and 5 bytes held, appending 300 gives newLen 305
    // and a new capacity of 566. newLen equal to cap also grows, because the NUL needs a byte.
    if (newLen >= cap) setBuffer(checkedLength(static_cast<size_t>(newLen) + cap));
    // The tail moves together with its NUL, so the terminator lands at p[newLen].
    std::memmove(p + pos + n, p + pos + oldLen, ll - pos - oldLen + 1);
    if (n) std::memcpy(p + pos, text, n);
    ll = newLen;
}

void QR_STR::appendBytes(const char* text, unsigned n) { replaceBytes(ll, 0, text, n); }

QR_STR& QR_STR::operator=(const QR_STR& s) {
    if (&s != this) replaceBytes(0, ll, s.p, s.ll);
    return *this;
}

QR_STR& QR_STR::operator=(const char* text) { return assign(text); }

QR_STR& QR_STR::assign(const char* text) {
    if (!text) text = "";
    replaceBytes(0, ll, text, checkedLength(std::strlen(text)));
    return *this;
}

QR_STR& QR_STR::append(const QR_STR& s) {
    appendBytes(s.p, s.ll);
    return *this;
}

QR_STR& QR_STR::append(const QR_STR* s) {
    if (s) appendBytes(s->p, s->ll);
    return *this;
}

QR_STR& QR_STR::append(const char* text) {
    if (text) appendBytes(text, checkedLength(std::strlen(text)));
    return *this;
}

QR_STR& QR_STR::append(char c) {
    appendBytes(&c, 1);
    return *this;
}

void QR_STR::erase() {
    ll = 0;
    p[0] = '\0';
}

bool QR_STR::operator==(const QR_STR& s) const { return std::strcmp(p, s.p) == 0; }

bool QR_STR::operator==(const char* text) const { return std::strcmp(p, text ? text : "") == 0; }

// These return 1 when equal and 0 otherwise, the reverse of strcmp.
int QR_STR::compare(const QR_STR& s) const { return *this == s ? 1 : 0; }

int QR_STR::compare(const char* text) const { return *this == text ? 1 : 0; }

// Returns -2 when the range from pos for len bytes leaves the text, otherwise the byte difference
// at the first mismatch, or 0 when all len bytes match; "abcd" with (1, 2, "bc") gives 0.
int QR_STR::compare(int pos, int len, const char* text) const {
    if (!text) text = "";
    for (int i = 0; i < len; i++) {
        long long at = static_cast<long long>(pos) + i;
        if (at < 0 || at >= ll) return -2;
        int d = static_cast<signed char>(p[at]) - static_cast<signed char>(text[i]);
        if (d != 0) return d;
        if (text[i] == '\0') return -1;
    }
    return 0;
}

void QR_STR::setLength(int n) {
    // Only shortening is possible: a negative n, or one beyond the length, leaves the string
    // unchanged.
    if (n < 0 || static_cast<unsigned>(n) > ll) return;
    ll = static_cast<unsigned>(n);
    p[ll] = '\0';
}

void QR_STR::truncate(int n) { setLength(n); }

void QR_STR::reserve(unsigned n) {
    if (n > cap) setBuffer(n);
}

bool QR_STR::insert(int pos, const char* text) {
    // pos must lie inside the text, so inserting at the end is refused; append covers that case.
    if (!text || pos < 0 || static_cast<unsigned>(pos) >= ll) return false;
    replaceBytes(static_cast<unsigned>(pos), 0, text, checkedLength(std::strlen(text)));
    return true;
}

int QR_STR::find(const char* text) const {
    if (!text) return -1;
    const char* at = std::strstr(p, text);
    return at ? static_cast<int>(at - p) : -1;
}

void QR_STR::trim() {
    unsigned b = 0;
    while (b < ll && isBlank(p[b])) b++;
    unsigned e = ll;
    while (e > b && isBlank(p[e - 1])) e--;
    std::memmove(p, p + b, e - b);
    ll = e - b;
    p[ll] = '\0';
}

// The caller owns the returned string. count is the number of bytes consumed from start, leading
// delimiters included: "  ab cd" from 0 with " " gives "ab" and count 4, so the next call can
// begin at start + count.
QR_STR* QR_STR::tokenize(unsigned start, int* count, const char* delimiters) const {
    if (!delimiters) delimiters = "";
    QR_STR* tok = new QR_STR();
    unsigned i = start;
    if (i < ll) {
        while (i < ll && std::strchr(delimiters, p[i])) i++;
        unsigned b = i;
        while (i < ll && !std::strchr(delimiters, p[i])) i++;
        tok->appendBytes(p + b, i - b);
    }
    if (count) *count = i > start ? static_cast<int>(i - start) : 0;
    return tok;
}

// Only the first occurrence is replaced, and its position is returned; -1 for an empty from, -2
// for an empty to, -3 when from is absent.
int QR_STR::replace(const char* from, const char* to) {
    if (!from || !*from) return -1;
    if (!to || !*to) return -2;
    int at = find(from);
    if (at < 0) return -3;
    replaceBytes(static_cast<unsigned>(at), checkedLength(std::strlen(from)), to,
                 checkedLength(std::strlen(to)));
    return at;
}

// Scans forward past each replacement, so a "to" that contains "from" cannot
// loop and every occurrence in the original text is replaced.
int QR_STR::replaceAllStrings(const char* from, const char* to) {
    if (!from || !*from || !to || !*to) return 0;
    // from and to are copied because they may point into this string's buffer, which replaceBytes
    // can move. Example: "aXa" with "a" to "aa" gives "aaXaa" and returns 2.
    std::string f(from), t(to);
    int count = 0;
    unsigned pos = 0;
    while (pos <= ll) {
        const char* at = std::strstr(p + pos, f.c_str());
        if (!at) break;
        unsigned idx = static_cast<unsigned>(at - p);
        replaceBytes(idx, static_cast<unsigned>(f.size()), t.data(),
                     static_cast<unsigned>(t.size()));
        pos = idx + static_cast<unsigned>(t.size());
        count++;
    }
    return count;
}

void QR_STR::format(const char* fmt, ...) {
    // The text is built separately and stored only at the end, so an argument may be this string's
    // own text.
    std::string out;
    char num[512];  // holds any double printed with %f
    va_list ap;
    va_start(ap, fmt);
    for (const char* f = fmt ? fmt : ""; *f; f++) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        f++;
        if (*f == '\0') break;
        switch (*f) {
            case 'd':
                std::snprintf(num, sizeof num, "%d", va_arg(ap, int));
                out += num;
                break;
            case 's': {
                const char* s = va_arg(ap, const char*);
                out += s ? s : "null";
                break;
            }
            case 'f':
                std::snprintf(num, sizeof num, "%f", va_arg(ap, double));
                out += num;
                break;
            // A %l followed by neither d nor u prints nothing and takes no argument.
            case 'l':
                if (f[1] == 'd') {
                    std::snprintf(num, sizeof num, "%ld", va_arg(ap, long));
                    out += num;
                    f++;
                } else if (f[1] == 'u') {
                    std::snprintf(num, sizeof num, "%lu", va_arg(ap, unsigned long));
                    out += num;
                    f++;
                }
                break;
            // Any other character after % is dropped along with the %, "%%" included, and takes no
            // argument.
            default:
                break;
        }
    }
    va_end(ap);
    erase();
    appendBytes(out.data(), checkedLength(out.size()));
}
