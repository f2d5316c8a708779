#include "formats/smf_merge.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/dvli.h"

namespace {

// Tick and event count (columns 0-13) packed big-endian.
struct Head {
    uint64_t k0, k1;
    size_t run;
    DL_CHAIN* node;
};

Head makeHead(DL_CHAIN* node, size_t run) {
    Head head{0, 0, run, node};
    const char* text = static_cast<DL_ELEMENT*>(node)->content;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    if (std::memchr(s, 0, 14) == nullptr) {
        // The usual whole line: both words at once.
        unsigned char bytes[16] = {};
        std::memcpy(bytes, s, 14);
        for (int i = 0; i < 8; ++i) head.k0 = head.k0 << 8 | bytes[i];
        for (int i = 8; i < 16; ++i) head.k1 = head.k1 << 8 | bytes[i];
        return head;
    }
    size_t i = 0;
    for (; i < 8 && s[i]; ++i) head.k0 |= uint64_t(s[i]) << (56 - 8 * i);
    if (i == 8) {
        for (; i < 14 && s[i]; ++i) head.k1 |= uint64_t(s[i]) << (56 - 8 * (i - 8));
    }
    return head;
}

bool later(const Head& a, const Head& b) {
    if (a.k0 != b.k0) return a.k0 > b.k0;
    if (a.k1 != b.k1) return a.k1 > b.k1;
    return a.run > b.run;
}

// Moves the head at i down the min-heap until neither child comes before it.
void siftDown(std::vector<Head>& heap, size_t i) {
    const size_t n = heap.size();
    Head moving = heap[i];
    for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && later(heap[child], heap[child + 1])) child++;
        if (!later(moving, heap[child])) break;
        heap[i] = heap[child];
        i = child;
    }
    heap[i] = moving;
}

}  // namespace

void mergeTrackRuns(DL_LIST* list, const std::vector<DL_CHAIN*>& runStarts) {
    if (list == nullptr || runStarts.size() < 2 || runStarts.front() != list->start) return;
    // A min-heap of the runs' first lines; the run whose line is taken puts its
    // next line in the same place (one sift instead of a pop and a push).
    std::vector<Head> heap;
    heap.reserve(runStarts.size());
    for (size_t run = 0; run < runStarts.size(); ++run) {
        if (run + 1 < runStarts.size()) runStarts[run + 1]->previous->next = nullptr;
        heap.push_back(makeHead(runStarts[run], run));
    }
    for (size_t i = heap.size() / 2; i-- > 0;) siftDown(heap, i);
    DL_CHAIN* last = nullptr;
    while (!heap.empty()) {
        Head& top = heap.front();
        DL_CHAIN* node = top.node;
        DL_CHAIN* following = node->next;
        node->previous = last;
        if (last != nullptr) {
            last->next = node;
        } else {
            list->start = node;
        }
        last = node;
        if (following != nullptr) {
            if (following->next != nullptr) __builtin_prefetch(following->next);
            top = makeHead(following, top.run);
        } else {
            top = heap.back();
            heap.pop_back();
        }
        if (!heap.empty()) siftDown(heap, 0);
    }
    last->next = nullptr;
    list->end = last;
    list->touch();
}
