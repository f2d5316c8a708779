#include "base/lastproc.h"

#include <atomic>
#include <cstring>

#include "base/mutex.h"
#include "platform/crash_handler.h"

namespace {

const int kSlots = 10;
const int kSlotSize = 256;
const char kHeader[] = "Unhandled Exception! Last procedure=";

char slots[kSlots][kSlotSize];
std::atomic<int> slotIndex{-1};
// Header, the newest name, a blank, the index, "|" and ten slots each with "|".
char crashText[sizeof kHeader + kSlotSize + 16 + kSlots * kSlotSize];

// Made once and never destroyed, so that threads still running at exit can record.
Mutex& ringLock() {
    static Mutex* m = new Mutex("LASTPROCEDURENAME");
    return *m;
}

char* put(char* w, const char* end, const char* text) {
    while (*text && w < end) *w++ = *text++;
    return w;
}

char* putUnsigned(char* w, const char* end, unsigned v) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n > 0 && w < end) *w++ = digits[--n];
    return w;
}

}  // namespace

void setLastProcedure(const char* pProcName) {
    Mutex& m = ringLock();
    m.setlock();
    int i = slotIndex.load(std::memory_order_relaxed);
    if (i < 0) {
        std::memset(slots, 0, sizeof slots);
        i = 0;
    } else if (i > kSlots - 1) {
        i = 0;
    }
    size_t n = pProcName ? strnlen(pProcName, kSlotSize - 1) : 0;
    if (n) std::memcpy(slots[i], pProcName, n);
    slots[i][n] = '\0';
    slotIndex.store(i + 1, std::memory_order_release);
    m.unlock();
}

std::string getLastProcedure() {
    Mutex& m = ringLock();
    m.setlock();
    int i = slotIndex.load();
    std::string name = i > 0 ? slots[i - 1] : "";
    m.unlock();
    return name;
}

std::string getLastProcedures() {
    Mutex& m = ringLock();
    m.setlock();
    std::string all;
    int n = slotIndex.load();
    for (int i = 0; i < n; i++) {
        all += slots[i];
        all += '|';
    }
    m.unlock();
    return all;
}

int lastProcedureIndex() { return slotIndex.load(); }

// Reads the ring without its lock: the crashing thread may hold it. Before
// the first record the index shows as 0.
const char* catchUnhandledException() {
    const char* end = crashText + sizeof crashText - 1;
    int i = slotIndex.load(std::memory_order_acquire);
    if (i < 0 || i > kSlots) i = 0;
    // The last byte of a slot only ever holds NUL, so every slot stays
    // terminated even while another thread is copying a name into it.
    char* w = put(crashText, end, kHeader);
    w = put(w, end, i > 0 ? slots[i - 1] : "");
    w = put(w, end, " ");
    w = putUnsigned(w, end, static_cast<unsigned>(i));
    w = put(w, end, "|");
    for (int k = 0; k < kSlots; k++) {
        w = put(w, end, slots[k]);
        w = put(w, end, "|");
    }
    *w = '\0';
    return crashText;
}

void installCatchUnhandledException() {
    ringLock();
    platform::setCrashTextSource(catchUnhandledException);
    platform::installCrashHandler();
}
