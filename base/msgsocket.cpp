/*
 * Builds, flattens and parses command messages, and moves them to and from the wire. A MSGSOCKET
 * owns a zero-filled heap copy of its content plus one NUL byte, and take replaces that copy whole
 * on construction and in parse_and_fill. toFrame puts the six-digit length before the operation
 * byte and the content. MsgFrameDecoder reverses this: it reads the header digits one at a time,
 * then exactly L body bytes, so a frame made by toFrame and fed whole ends Complete, with the
 * operation byte followed by the content.
 */
#include "base/msgsocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

MSGSOCKET::MSGSOCKET(char op, const char* con, long lcon)
    : operation(op), lcontent(0), binary(1), content(nullptr), capacity(0) {
    take(con, lcon);
}

MSGSOCKET::MSGSOCKET(char op, const char* con)
    : operation(op), lcontent(0), binary(0), content(nullptr), capacity(0) {
    take(con, con ? static_cast<long>(std::strlen(con)) : 0);
}

MSGSOCKET::~MSGSOCKET() { delete[] content; }

// The new buffer is filled and installed before the old one is freed, so con may point into the
// current content. The value-initialized array supplies the trailing NUL, and the zero bytes when
// con is null.
void MSGSOCKET::take(const char* con, long lcon) {
    if (lcon < 0) lcon = 0;
    char* fresh = new char[lcon + 1]();
    if (con && lcon > 0) std::memcpy(fresh, con, static_cast<std::size_t>(lcon));
    delete[] content;
    content = fresh;
    capacity = lcon + 1;
    lcontent = lcon;
}

void MSGSOCKET::set_content_length(long l) {
    if (l < 0) l = 0;
    if (l > capacity - 1) l = capacity - 1;
    lcontent = l;
    content[l] = '\0';
}

char* MSGSOCKET::flatten() const {
    char* out = new char[lcontent + 2];
    out[0] = operation;
    if (lcontent > 0) std::memcpy(out + 1, content, static_cast<std::size_t>(lcontent));
    out[lcontent + 1] = '\0';
    return out;
}

void MSGSOCKET::parse_and_fill(const char* src, long lsrc) {
    if (!src || lsrc < 1) {
        operation = '\0';
        take(nullptr, 0);
        return;
    }
    operation = src[0];
    take(src + 1, lsrc - 1);
}

// Example: buf "ab;cd;" with sep ';' gives "cd" for field 1 and returns 2; field 2 finds no
// further ';' and returns 0, as does every field when sep is NUL.
int MSGSOCKET::get_field(const char* buf, int no_field, char* retbuf, int lretbuf, char sep) {
    if (!retbuf || lretbuf < 1) return -1;
    retbuf[0] = '\0';
    if (!buf || no_field < 0) return -1;
    const char* start = buf;
    for (int i = 0; i < no_field; ++i) {
        const char* s = std::strchr(start, sep);
        if (!s || sep == '\0') return 0;
        start = s + 1;
    }
    const char* end = sep == '\0' ? nullptr : std::strchr(start, sep);
    if (!end) return 0;
    long len = end - start;
    if (len > lretbuf - 1) return -1;
    std::memcpy(retbuf, start, static_cast<std::size_t>(len));
    retbuf[len] = '\0';
    return static_cast<int>(len);
}

bool MSGSOCKET::toFrame(std::string& out) const {
    if (lcontent > MAX_CONTENT) return false;
    char header[8];
    // Example: 4 content bytes give L = 5 and the header "000005"; the MAX_CONTENT check keeps L
    // within six digits, so the eight-byte buffer holds it with its NUL.
    std::snprintf(header, sizeof header, "%06lu", static_cast<unsigned long>(lcontent + 1));
    std::string frame;
    frame.reserve(static_cast<std::size_t>(lcontent) + 7);
    frame.append(header, 6);
    frame.push_back(operation);
    frame.append(content, static_cast<std::size_t>(lcontent));
    out.swap(frame);
    return true;
}

void MsgFrameDecoder::reset() {
    headerHave = 0;
    frameLen = -1;
    bodyBuf.clear();
    st = NeedMore;
}

std::size_t MsgFrameDecoder::wanted() const {
    if (st != NeedMore) return 0;
    if (headerHave < sizeof header) return sizeof header - headerHave;
    return static_cast<std::size_t>(frameLen) - bodyBuf.size();
}

std::size_t MsgFrameDecoder::feed(const char* p, std::size_t n) {
    std::size_t used = 0;
    while (used < n && st == NeedMore) {
        if (headerHave < sizeof header) {
            char c = p[used++];
            if (c < '0' || c > '9') {
                st = Invalid;
                break;
            }
            header[headerHave++] = c;
            if (headerHave == sizeof header) {
                long l = 0;
                // Only digits reach this point, so "000003" gives L = 3; an all-zero header would
                // leave no room for the operation byte and is refused.
                for (char d : header) l = l * 10 + (d - '0');
                if (l == 0) {
                    st = Invalid;
                    break;
                }
                frameLen = l;
                bodyBuf.reserve(static_cast<std::size_t>(l));
            }
            continue;
        }
        // Once the header is in, wanted() is the number of body bytes still missing, so the copy
        // stops at the frame's end and the rest of p is left to the caller.
        std::size_t take = std::min(n - used, wanted());
        bodyBuf.append(p + used, take);
        used += take;
        if (bodyBuf.size() == static_cast<std::size_t>(frameLen)) st = Complete;
    }
    return used;
}
