#pragma once
// Exceptions of the song engine and the file writers and readers, thrown as
// pointers and caught by the operation that raised them.
#include <string>

class QRException {
public:
    std::string remark;
    int code;

    QRException(const char* message, int reason) : remark(message ? message : ""), code(reason) {}
    virtual ~QRException() = default;

    const char* getMessage() const { return remark.c_str(); }
    int getReason() const { return code; }
};

// Declared for the song engine; nothing throws it.
class MidiExc : public QRException {
public:
    MidiExc(const char* message, int reason) : QRException(message, reason) {}

    // The text that a handler reports: the remark and the reason code.
    std::string protocol() const { return remark + " reason=" + std::to_string(code); }
};
