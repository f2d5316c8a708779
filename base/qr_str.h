#pragma once
// Growable byte string: a NUL-terminated heap buffer with its length and
// capacity. Every text argument may point into this string's own buffer.

class QR_STR {
public:
    char* p;
    unsigned ll;
    unsigned cap;

    QR_STR();
    QR_STR(const QR_STR& s);
    explicit QR_STR(const QR_STR* s);
    QR_STR(const char* text);
    ~QR_STR();

    unsigned length() const { return ll; }
    const char* c_str() const { return p; }
    // Positions past the end read as NUL.
    char operator[](unsigned pos) const { return pos <= ll ? p[pos] : '\0'; }

    QR_STR& operator=(const QR_STR& s);
    QR_STR& operator=(const char* text);
    QR_STR& assign(const char* text);

    QR_STR& append(const QR_STR& s);
    QR_STR& append(const QR_STR* s);
    QR_STR& append(const char* text);
    QR_STR& append(char c);
    void erase();

    bool operator==(const QR_STR& s) const;
    bool operator==(const char* text) const;
    bool operator!=(const QR_STR& s) const { return !(*this == s); }
    bool operator!=(const char* text) const { return !(*this == text); }
    // 1 when equal, 0 otherwise.
    int compare(const QR_STR& s) const;
    int compare(const char* text) const;
    // 0 when len bytes from pos equal the start of text, -2 past the end of
    // this string, -1 when both end together, else the signed byte difference.
    int compare(int pos, int len, const char* text) const;

    // Cuts the text to n bytes; longer or negative lengths change nothing.
    void setLength(int n);
    void truncate(int n);
    unsigned size() const { return cap; }
    bool empty() const { return ll == 0; }
    void reserve(unsigned n);
    bool insert(int pos, const char* text);
    int find(const char* text) const;
    QR_STR& operator+(const QR_STR& s) { return append(s); }
    QR_STR& operator+(const char* text) { return append(text); }
    QR_STR& operator+(char c) { return append(c); }
    void trim();
    // A new string (the caller deletes it) with the bytes from start up to the
    // next delimiter, after skipping leading delimiters; *count gets the
    // number of bytes passed, leading delimiters included.
    QR_STR* tokenize(unsigned start, int* count, const char* delimiters) const;
    int replace(const char* from, const char* to);
    int replaceAllStrings(const char* from, const char* to);
    // Understands %d, %ld, %lu, %s and %f; any other "%x" is dropped.
    void format(const char* fmt, ...);

private:
    void init(const char* text, unsigned len);
    void setBuffer(unsigned newCap);
    void appendBytes(const char* text, unsigned n);
    void replaceBytes(unsigned pos, unsigned oldLen, const char* text, unsigned n);
};
