#pragma once
// One message of the command channel and the frame it travels in:
// six zero-padded digits L, the operation byte, then L - 1 content bytes.
#include <cstddef>
#include <string>

class MSGSOCKET {
public:
    // The length field has six digits, so L = 1 + content stays below 1000000.
    static const long MAX_CONTENT = 999998;

    char operation;
    long lcontent;
    int binary;     // 1 when made from counted bytes, 0 when made from a text
    char* content;  // lcontent bytes, always followed by a NUL

    // Copies lcon bytes of con; a null con gives lcon zero bytes.
    MSGSOCKET(char op, const char* con, long lcon);
    // Copies the text con (null gives the empty text).
    MSGSOCKET(char op, const char* con);
    ~MSGSOCKET();
    MSGSOCKET(const MSGSOCKET&) = delete;
    MSGSOCKET& operator=(const MSGSOCKET&) = delete;

    char get_operation() const { return operation; }
    char* get_content() const { return content; }
    long get_content_length() const { return lcontent; }
    // Limited to the bytes the message holds; the content stays NUL-terminated.
    void set_content_length(long l);
    int is_binary() const { return binary; }

    // New buffer (delete[] by the caller): operation, content, NUL.
    char* flatten() const;
    // Operation from src[0], content from the other lsrc - 1 bytes.
    void parse_and_fill(const char* src, long lsrc);
    // Copies field no_field (from 0) of buf, split at sep, into retbuf and
    // returns its length. 0 when the field is not followed by sep; -1 (retbuf
    // empty) when it does not fit into lretbuf - 1 bytes or an argument is bad.
    static int get_field(const char* buf, int no_field, char* retbuf, int lretbuf, char sep);

    // The frame on the wire; false (out unchanged) when the content is longer
    // than MAX_CONTENT.
    bool toFrame(std::string& out) const;

private:
    void take(const char* con, long lcon);

    long capacity;  // bytes held at content, the NUL included
};

// Collects one frame from bytes that arrive in pieces of any size. It never
// takes more than the frame needs, so a reader that asks the socket for
// wanted() bytes never consumes the start of the next frame.
class MsgFrameDecoder {
public:
    enum State { NeedMore, Complete, Invalid };

    MsgFrameDecoder() { reset(); }

    // Bytes still missing from the header or the body.
    std::size_t wanted() const;
    // Takes at most min(n, wanted()) bytes; returns how many it took.
    std::size_t feed(const char* p, std::size_t n);
    State state() const { return st; }
    // True once any byte of a frame is in.
    bool started() const { return headerHave > 0; }
    // L from the header, -1 until the header is in.
    long length() const { return frameLen; }
    // The L bytes after the header (operation byte first) once Complete.
    const std::string& body() const { return bodyBuf; }
    void reset();

private:
    char header[6];
    std::size_t headerHave;
    long frameLen;
    std::string bodyBuf;
    State st;
};
