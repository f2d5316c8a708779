#pragma once
// Numbered message texts of one language, read from the language file: one
// section per language code, one line per message keyed "%04u".
class IniFileWx;
class QR_TRACE;

class QR_LANG {
public:
    // The language code, at most 15 characters.
    char language[16];
    IniFileWx* pMap;
    // Null: nothing sets it, and tracing is skipped while it is null.
    QR_TRACE* pTrace;

    static const char* const lngFileName;

    // Loads "language.ini" from the working directory.
    explicit QR_LANG(const char* lng);
    // Loads the given language file instead.
    QR_LANG(const char* lng, const char* fileName);
    ~QR_LANG();
    QR_LANG(const QR_LANG&) = delete;
    QR_LANG& operator=(const QR_LANG&) = delete;

    // The text as UTF-8, "" when the file, section or message is missing. It
    // stays valid until this thread asks for another message or value.
    char* getMessage(int msgNo);

private:
    void log(const char* msg);
    void log(const char* msg, int value);
    void log(const char* msg, const char* value);
};
