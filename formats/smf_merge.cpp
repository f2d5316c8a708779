#include "formats/smf_merge.h"

#include <cstdint>
#include <queue>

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
    size_t i = 0;
    for (; i < 8 && s[i]; ++i) head.k0 |= uint64_t(s[i]) << (56 - 8 * i);
    if (i == 8) {
        for (; i < 14 && s[i]; ++i) head.k1 |= uint64_t(s[i]) << (56 - 8 * (i - 8));
    }
    return head;
}

struct Later {
    bool operator()(const Head& a, const Head& b) const {
        if (a.k0 != b.k0) return a.k0 > b.k0;
        if (a.k1 != b.k1) return a.k1 > b.k1;
        return a.run > b.run;
    }
};

}  // namespace

void mergeTrackRuns(DL_LIST* list, const std::vector<DL_CHAIN*>& runStarts) {
    if (list == nullptr || runStarts.size() < 2 || runStarts.front() != list->start) return;
    std::priority_queue<Head, std::vector<Head>, Later> heads;
    for (size_t run = 0; run < runStarts.size(); ++run) {
        if (run + 1 < runStarts.size()) runStarts[run + 1]->previous->next = nullptr;
        heads.push(makeHead(runStarts[run], run));
    }
    DL_CHAIN* last = nullptr;
    while (!heads.empty()) {
        Head head = heads.top();
        heads.pop();
        DL_CHAIN* following = head.node->next;
        head.node->previous = last;
        if (last != nullptr) {
            last->next = head.node;
        } else {
            list->start = head.node;
        }
        last = head.node;
        if (following != nullptr) heads.push(makeHead(following, head.run));
    }
    last->next = nullptr;
    list->end = last;
    list->touch();
}
