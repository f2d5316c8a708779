/*
 * Loads the language file into an IniFileWx on construction, then answers message numbers by
 * looking up the zero-padded key in the section named by the language code.
 */
#include "base/qr_lang.h"

#include <cstdio>
#include <cstring>

#include "base/inifilewx.h"
#include "base/qr_trace.h"

const char* const QR_LANG::lngFileName = "language.ini";

QR_LANG::QR_LANG(const char* lng) : QR_LANG(lng, lngFileName) {}

QR_LANG::QR_LANG(const char* lng, const char* fileName) : pMap(new IniFileWx), pTrace(nullptr) {
    // A null code gives an empty section name.
    size_t len = lng ? strnlen(lng, sizeof language - 1) : 0;
    if (len) std::memcpy(language, lng, len);
    language[len] = '\0';
    pMap->load(fileName);
}

QR_LANG::~QR_LANG() {
    delete pMap;
    delete pTrace;
}

char* QR_LANG::getMessage(int msgNo) {
    log("getMessage(): msgNo=", msgNo);
    char key[16];
    // 7 gives "0007"; numbers of five or more digits are printed without padding.
    std::snprintf(key, sizeof key, "%04u", static_cast<unsigned>(msgNo));
    char* text = pMap->get(language, key);
    log("getMessage(): returns=", text);
    return text;
}

void QR_LANG::log(const char* msg) {
    if (pTrace) pTrace->trace(msg);
}

void QR_LANG::log(const char* msg, int value) {
    if (pTrace) pTrace->trace(msg, value);
}

void QR_LANG::log(const char* msg, const char* value) {
    if (pTrace) pTrace->trace(msg, value);
}
