/*
 * Sends reply text to the client. output2Client refuses null or oversized text and builds a 'P'
 * frame. Under replyLock it hands the text to the sink if one is set, otherwise to pSrvSocket, and
 * returns 0 when neither exists.
 */
#include "engine/reply.h"

#include <cstring>
#include <string>

#include "base/lastproc.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "engine/midiutils.h"

SRVSOCKET* pSrvSocket = nullptr;

namespace {

ReplySink& sink() {
    static ReplySink s;
    return s;
}

}  // namespace

std::mutex& replyLock() {
    static std::mutex lock;
    return lock;
}

void setReplySink(ReplySink s) {
    std::lock_guard<std::mutex> lock(replyLock());
    sink() = std::move(s);
}

int midiUtils::output2Client(const char* msg) {
    setLastProcedure("midiUtils::output2Client()");
    if (msg == nullptr) return -1;
    // A reply the frame cannot carry is refused whole rather than cut.
    if (std::strlen(msg) > static_cast<size_t>(MSGSOCKET::MAX_CONTENT)) return -4;
    MSGSOCKET message('P', msg);
    std::lock_guard<std::mutex> lock(replyLock());
    // The sink gets the bare text, not the frame.
    if (sink()) return sink()(msg);
    if (pSrvSocket == nullptr) return 0;
    return pSrvSocket->send(&message, 0);
}

int midiUtils::output2Client(const char* msg, const char* parm) {
    if (msg == nullptr) return -1;
    if (parm == nullptr) return -2;
    std::string text;
    text.reserve(std::strlen(msg) + 1 + std::strlen(parm));
    // Joins the parts as "msg=parm": "a" and "b" become "a=b".
    text.append(msg).append(1, '=').append(parm);
    return output2Client(text.c_str());
}
