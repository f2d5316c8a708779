#include "base/lastproc.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/crash_handler.h"

namespace {

const int kSlots = 10;
const int kSlotSize = 256;
const char kHeader[] = "Unhandled Exception! Last procedure=";

// A record takes the next ticket; ticket t goes into slot t % 10. The slot's
// sequence number is odd while a writer copies into it, so readers can retry
// a copy that overlapped a write, and a second writer of the same slot (ten
// records later, still in flight) waits for the first instead of mixing the
// two names. No record takes a lock.
struct Slot {
    std::atomic<uint64_t> seq{0};
    // Ticket + 1 of the name held, 0 before the first; written by the
    // writer that holds the slot.
    uint64_t held = 0;
    // Bytes that readers may see while a writer rewrites them (they retry
    // then). The last byte only ever holds NUL, so the text stays terminated.
    std::atomic<char> name[kSlotSize];
};

Slot slots[kSlots];
std::atomic<uint64_t> tickets{0};
// Header, the newest name, a blank, the index, "|" and ten slots each with "|".
char crashText[sizeof kHeader + kSlotSize + 16 + kSlots * kSlotSize];

// -1 before the first record, then the slot after the newest name, 1 to 10.
int indexOf(uint64_t taken) { return taken == 0 ? -1 : static_cast<int>((taken - 1) % kSlots) + 1; }

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A whole copy of a slot's name.
std::string readSlot(const Slot& slot) {
    char copy[kSlotSize];
    for (;;) {
        uint64_t before = slot.seq.load(std::memory_order_acquire);
        if (before & 1) {
            cpuRelax();
            continue;
        }
        // Acquire loads keep the second look at seq after the copy.
        for (int k = 0; k < kSlotSize; k++) copy[k] = slot.name[k].load(std::memory_order_acquire);
        if (slot.seq.load(std::memory_order_relaxed) == before) break;
    }
    copy[kSlotSize - 1] = '\0';
    return copy;
}

char* put(char* w, const char* end, const char* text) {
    while (*text && w < end) *w++ = *text++;
    return w;
}

char* put(char* w, const char* end, const Slot& slot) {
    for (int k = 0; k < kSlotSize && w < end; k++) {
        const char c = slot.name[k].load(std::memory_order_relaxed);
        if (c == '\0') break;
        *w++ = c;
    }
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
    const uint64_t ticket = tickets.fetch_add(1, std::memory_order_relaxed);
    Slot& slot = slots[ticket % kSlots];
    uint64_t seq = slot.seq.load(std::memory_order_relaxed);
    while ((seq & 1) || !slot.seq.compare_exchange_weak(seq, seq + 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed)) {
        cpuRelax();
        seq = slot.seq.load(std::memory_order_relaxed);
    }
    // A writer that was overtaken by a newer record of this slot keeps that.
    if (slot.held > ticket) {
        slot.seq.store(seq + 2, std::memory_order_release);
        return;
    }
    // Release stores keep the odd seq before the new bytes.
    size_t n = pProcName ? strnlen(pProcName, kSlotSize - 1) : 0;
    for (size_t k = 0; k < n; k++) slot.name[k].store(pProcName[k], std::memory_order_release);
    slot.name[n].store('\0', std::memory_order_release);
    slot.held = ticket + 1;
    slot.seq.store(seq + 2, std::memory_order_release);
}

std::string getLastProcedure() {
    int i = indexOf(tickets.load(std::memory_order_acquire));
    return i > 0 ? readSlot(slots[i - 1]) : std::string();
}

std::string getLastProcedures() {
    std::string all;
    int n = indexOf(tickets.load(std::memory_order_acquire));
    for (int i = 0; i < n; i++) {
        all += readSlot(slots[i]);
        all += '|';
    }
    return all;
}

int lastProcedureIndex() { return indexOf(tickets.load(std::memory_order_acquire)); }

// Reads the ring as it is, without waiting for a writer: the crashing thread
// may be one. Before the first record the index shows as 0.
const char* catchUnhandledException() {
    const char* end = crashText + sizeof crashText - 1;
    int i = indexOf(tickets.load(std::memory_order_acquire));
    if (i < 0) i = 0;
    char* w = put(crashText, end, kHeader);
    if (i > 0) w = put(w, end, slots[i - 1]);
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
    platform::setCrashTextSource(catchUnhandledException);
    platform::installCrashHandler();
}
