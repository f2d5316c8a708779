#include "base/dvli.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/memory.h"

int DL_LIST::dl_error = 0;

// A stretch of memory that nodes and their texts are made in, one after the
// other. Each node is preceded by a word that points to its block (null for a
// node from the heap). refs starts at kListRef and drops by one for every
// node deleted; the list, when it lets go, takes off kListRef less the nodes
// it made, so the block is freed when both the list and every node are gone.
struct DL_BLOCK {
    std::atomic<long> refs;
    DL_BLOCK* older;
    size_t size;
    size_t used;
    long made;
};

namespace {

const long kListRef = 1L << 60;
const size_t kFirstBlock = 512;
const size_t kLargestBlock = 256 << 10;
// Free blocks of the largest size kept for the next list, up to 128 MiB: a
// song that replaces another then reuses its memory instead of having the
// system map fresh pages and fault each one in.
const size_t kSpareBlocks = (128 << 20) / kLargestBlock;
// Longer texts get a node of their own from the heap.
const size_t kLongestInBlock = 4096;
const size_t kTag = sizeof(DL_BLOCK*);
const size_t kBlockHead = (sizeof(DL_BLOCK) + 7) & ~size_t(7);

char* blockData(DL_BLOCK* b) { return reinterpret_cast<char*>(b) + kBlockHead; }

DL_BLOCK*& tagOf(void* node) {
    return *reinterpret_cast<DL_BLOCK**>(static_cast<char*>(node) - kTag);
}

struct SpareBlocks {
    std::mutex lock;
    std::vector<void*> blocks;
    SpareBlocks() { blocks.reserve(kSpareBlocks); }
};

// Never destroyed, so that lists freed at exit can still give back blocks.
SpareBlocks& spares() {
    static SpareBlocks* s = new SpareBlocks;
    return *s;
}

void* newBlock(size_t size) {
    if (size == kLargestBlock) {
        SpareBlocks& s = spares();
        std::lock_guard<std::mutex> lk(s.lock);
        if (!s.blocks.empty()) {
            void* raw = s.blocks.back();
            s.blocks.pop_back();
            return raw;
        }
    }
    void* raw = ::operator new(kBlockHead + size, std::nothrow);
    // Fresh large blocks get their pages in one call rather than a fault each.
    if (raw && size == kLargestBlock) platform::prefaultForWriting(raw, kBlockHead + size);
    return raw;
}

void freeBlock(DL_BLOCK* b) {
    if (b->size == kLargestBlock) {
        SpareBlocks& s = spares();
        std::lock_guard<std::mutex> lk(s.lock);
        if (s.blocks.size() < kSpareBlocks) {
            s.blocks.push_back(b);
            return;
        }
    }
    ::operator delete(b);
}

void dropNodes(DL_BLOCK* b, long n) {
    if (b->refs.fetch_sub(n, std::memory_order_acq_rel) == n) freeBlock(b);
}

// Returns the memory of a destroyed node to the heap or to its block.
void freeNodeMemory(void* node) {
    DL_BLOCK* b = tagOf(node);
    if (b)
        dropNodes(b, 1);
    else
        ::operator delete(static_cast<char*>(node) - kTag);
}

char* copyText(const char* str) {
    if (!str) str = "";
    size_t len = std::strlen(str);
    char* copy = new (std::nothrow) char[len + 1];
    if (!copy) {
        DL_LIST::dl_error = 1;
        return nullptr;
    }
    std::memcpy(copy, str, len + 1);
    return copy;
}

const char* textOf(const DL_CHAIN* pe) {
    const char* s = static_cast<const DL_ELEMENT*>(pe)->content;
    return s ? s : "";
}

}  // namespace

int vergleichen(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    return std::strcmp(a, b);
}

void DL_CHAIN::append(DL_CHAIN* pe) {
    if (!pe) return;
    pe->previous = this;
    pe->next = next;
    if (next) next->previous = pe;
    next = pe;
}

DL_ELEMENT::DL_ELEMENT(const char* str) : content(copyText(str)) {}

DL_ELEMENT::~DL_ELEMENT() {
    if (!textInBlock()) delete[] content;
}

// A heap node carries a null block word in front and a spare word behind, so
// that no other allocation can start where a text made in a block would.
void* DL_ELEMENT::operator new(size_t size) {
    char* raw = static_cast<char*>(::operator new(kTag + size + sizeof(void*)));
    *reinterpret_cast<DL_BLOCK**>(raw) = nullptr;
    return raw + kTag;
}

void DL_ELEMENT::operator delete(void* p) noexcept {
    if (p) freeNodeMemory(p);
}

namespace {
std::atomic<unsigned long> nextListId{1};
}

DL_LIST::DL_LIST()
    : start(nullptr),
      end(nullptr),
      no_entries(0),
      id_(nextListId.fetch_add(1, std::memory_order_relaxed)) {}

DL_LIST::~DL_LIST() { clear_and_free(); }

DL_ELEMENT* DL_LIST::makeNode(const char* text) {
    if (!text) text = "";
    const size_t len = std::strlen(text);
    if (len >= kLongestInBlock) return new DL_ELEMENT(text);
    const size_t need = (kTag + sizeof(DL_ELEMENT) + len + 1 + 7) & ~size_t(7);
    DL_BLOCK* b = blocks_;
    if (!b || b->size - b->used < need) {
        size_t size = b ? std::min(b->size * 2, kLargestBlock) : kFirstBlock;
        size = std::max(size, need);
        void* raw = newBlock(size);
        if (!raw) return new DL_ELEMENT(text);
        b = new (raw) DL_BLOCK;
        b->refs.store(kListRef, std::memory_order_relaxed);
        b->older = blocks_;
        b->size = size;
        b->used = 0;
        b->made = 0;
        blocks_ = b;
    }
    char* at = blockData(b) + b->used;
    b->used += need;
    b->made++;
    *reinterpret_cast<DL_BLOCK**>(at) = b;
    DL_ELEMENT* pe = ::new (at + kTag) DL_ELEMENT(DL_ELEMENT::InBlock{});
    std::memcpy(pe->content, text, len + 1);
    return pe;
}

void DL_LIST::releaseSpareBlocks() {
    std::vector<void*> blocks;
    {
        SpareBlocks& s = spares();
        std::lock_guard<std::mutex> lk(s.lock);
        blocks.assign(s.blocks.begin(), s.blocks.end());
        s.blocks.clear();
    }
    for (void* raw : blocks) ::operator delete(raw);
}

void DL_LIST::releaseBlocks() {
    while (DL_BLOCK* b = blocks_) {
        blocks_ = b->older;
        dropNodes(b, kListRef - b->made);
    }
}

// A node may still carry links from a list it was removed from; they are
// dropped here so that the list stays consistent.
void DL_LIST::linkAtEnd(DL_CHAIN* pe) {
    pe->next = nullptr;
    pe->previous = end;
    if (end)
        end->next = pe;
    else
        start = pe;
    end = pe;
    no_entries++;
    changes_++;
}

void DL_LIST::append(const char* ps) {
    if (!ps) return;
    linkAtEnd(makeNode(ps));
}

void DL_LIST::append(const unsigned char* ps) { append(reinterpret_cast<const char*>(ps)); }

void DL_LIST::append(DL_ELEMENT* pe) {
    if (!pe) return;
    linkAtEnd(pe);
}

void DL_LIST::append(DL_LIST* pList) {
    if (!pList) return;
    long n = 0;
    for (DL_CHAIN* pe = pList->start; pe; pe = pe->next) n++;
    DL_CHAIN* pe = pList->start;
    for (long i = 0; i < n && pe; i++, pe = pe->next) append(textOf(pe));
}

void DL_LIST::insertBefore(DL_ELEMENT* pAct, DL_ELEMENT* pNew) {
    if (!pAct || !pNew) return;
    pNew->next = pAct;
    pNew->previous = pAct->previous;
    if (pAct->previous)
        pAct->previous->next = pNew;
    else
        start = pNew;
    pAct->previous = pNew;
    no_entries++;
    changes_++;
}

void DL_LIST::insertBefore(DL_ELEMENT* pEl1, const char* ps2) {
    if (!pEl1 || !ps2) return;
    insertBefore(pEl1, makeNode(ps2));
}

void DL_LIST::remove(DL_CHAIN* pe) {
    if (!pe) return;
    // A node removed before keeps its old links; unlinking it again would
    // count it twice or relink its former neighbours.
    bool linkedBefore = pe->previous ? pe->previous->next == pe : start == pe;
    bool linkedAfter = pe->next ? pe->next->previous == pe : end == pe;
    if (!linkedBefore || !linkedAfter) return;
    if (pe->previous)
        pe->previous->next = pe->next;
    else
        start = pe->next;
    if (pe->next)
        pe->next->previous = pe->previous;
    else
        end = pe->previous;
    if (no_entries > 0) no_entries--;
    changes_++;
}

void DL_LIST::clear() {
    start = nullptr;
    end = nullptr;
    no_entries = 0;
    changes_++;
}

void DL_LIST::clear_and_free() {
    // Nodes of one block mostly follow each other: their deletions are
    // counted together.
    DL_BLOCK* run = nullptr;
    long inRun = 0;
    DL_CHAIN* pe = start;
    while (pe) {
        DL_CHAIN* nx = pe->next;
        DL_ELEMENT* node = static_cast<DL_ELEMENT*>(pe);
        node->~DL_ELEMENT();
        DL_BLOCK* b = tagOf(node);
        if (b != run) {
            if (run) dropNodes(run, inRun);
            run = b;
            inRun = 0;
        }
        if (b)
            inRun++;
        else
            ::operator delete(reinterpret_cast<char*>(node) - kTag);
        pe = nx;
    }
    if (run) dropNodes(run, inRun);
    clear();
    releaseBlocks();
}

void DL_LIST::clear_and_free_elements() { clear_and_free(); }

char** DL_LIST::convert_to_array(long* no_elems) {
    long n = 0;
    for (DL_CHAIN* pe = start; pe; pe = pe->next) n++;
    no_entries = n;
    if (no_elems) *no_elems = n;
    char** arr = new (std::nothrow) char*[n > 0 ? n : 1];
    if (!arr) return nullptr;
    long i = 0;
    for (DL_CHAIN* pe = start; pe; pe = pe->next) arr[i++] = static_cast<DL_ELEMENT*>(pe)->content;
    return arr;
}

// The texts may be the list's own (an array from convert_to_array), so they
// are copied before the old nodes are freed.
void DL_LIST::convert_from_array(char** parray, long no_elems) {
    DL_LIST fresh;
    if (parray) {
        for (long i = 0; i < no_elems; i++) fresh.append(parray[i] ? parray[i] : "");
    }
    clear_and_free();
    start = fresh.start;
    end = fresh.end;
    no_entries = fresh.no_entries;
    changes_++;
    fresh.clear();
}

namespace {

// The first 16 bytes of a line packed big-endian, with the line's position,
// so that most comparisons of a sort touch neither the node nor its text.
// Bytes after the end of the text are 0, which keeps the order of strcmp;
// the position makes an in-place sort stable without a scratch buffer.
struct SortKey {
    uint64_t k0, k1;
    size_t pos;
};

// Packs at most `prefix` bytes of the text.
SortKey makeKey(const char* text, size_t pos, size_t prefix) {
    SortKey key{0, 0, pos};
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const size_t n0 = prefix < 8 ? prefix : 8;
    size_t i = 0;
    for (; i < n0 && s[i]; i++) key.k0 |= uint64_t(s[i]) << (56 - 8 * i);
    const size_t n1 = prefix < 16 ? prefix : 16;
    if (i == 8)
        for (; i < n1 && s[i]; i++) key.k1 |= uint64_t(s[i]) << (56 - 8 * (i - 8));
    return key;
}

}  // namespace

void DL_LIST::sort() { sortByPrefix(SIZE_MAX); }

void DL_LIST::sort(size_t prefixLength) { sortByPrefix(prefixLength); }

void DL_LIST::sortByPrefix(size_t prefix) {
    if (!start || start == end) return;
    // Lists that are in order already (most songs after an edit, a load that
    // merged its tracks) need no key array.
    bool ordered = true;
    for (DL_CHAIN* pe = start; pe->next && ordered; pe = pe->next) {
        const char* a = textOf(pe);
        const char* b = textOf(pe->next);
        ordered = (prefix == SIZE_MAX ? std::strcmp(a, b) : std::strncmp(a, b, prefix)) <= 0;
    }
    if (ordered) return;
    std::vector<DL_CHAIN*> nodes;
    std::vector<SortKey> keys;
    size_t expect = no_entries > 0 ? static_cast<size_t>(no_entries) : 16;
    nodes.reserve(expect);
    keys.reserve(expect);
    for (DL_CHAIN* pe = start; pe; pe = pe->next) {
        keys.push_back(makeKey(textOf(pe), nodes.size(), prefix));
        nodes.push_back(pe);
    }
    std::sort(keys.begin(), keys.end(), [&nodes, prefix](const SortKey& a, const SortKey& b) {
        if (a.k0 != b.k0) return a.k0 < b.k0;
        if (a.k1 != b.k1) return a.k1 < b.k1;
        // Equal prefixes: the texts differ only past 16 bytes, if both go on.
        if (prefix > 16 && (a.k1 & 0xff)) {
            const char* ta = textOf(nodes[a.pos]) + 16;
            const char* tb = textOf(nodes[b.pos]) + 16;
            int c = prefix == SIZE_MAX ? std::strcmp(ta, tb) : std::strncmp(ta, tb, prefix - 16);
            if (c != 0) return c < 0;
        }
        return a.pos < b.pos;
    });
    DL_CHAIN* prev = nullptr;
    for (const SortKey& key : keys) {
        DL_CHAIN* pe = nodes[key.pos];
        pe->previous = prev;
        if (prev) prev->next = pe;
        prev = pe;
    }
    prev->next = nullptr;
    start = nodes[keys.front().pos];
    end = prev;
    no_entries = static_cast<long>(nodes.size());
    changes_++;
}

void DL_LIST::insert_sorted(DL_ELEMENT* pe) {
    if (!pe) return;
    const char* text = textOf(pe);
    for (DL_CHAIN* pos = start; pos; pos = pos->next) {
        if (std::strcmp(textOf(pos), text) > 0) {
            insertBefore(static_cast<DL_ELEMENT*>(pos), pe);
            return;
        }
    }
    append(pe);
}

void DL_LIST::insert_sorted(const char* ps) {
    if (!ps) return;
    insert_sorted(makeNode(ps));
}

void DL_LIST::exchange(DL_ELEMENT* p1, DL_ELEMENT* p2) {
    if (!p1 || !p2 || p1 == p2) return;
    // A text made in a block stays with its node's memory; the other node
    // gets a heap copy of it.
    char* to1 = p2->textInBlock() ? copyText(p2->content) : p2->content;
    char* to2 = p1->textInBlock() ? copyText(p1->content) : p1->content;
    p1->content = to1;
    p2->content = to2;
    changes_++;
}

DL_ELEMENT* DL_LIST::search(const char* pattern) const {
    if (!pattern) return nullptr;
    for (DL_CHAIN* pe = start; pe; pe = pe->next) {
        if (std::strstr(textOf(pe), pattern)) return static_cast<DL_ELEMENT*>(pe);
    }
    return nullptr;
}

char* DL_LIST::flatten(const char* sep) const {
    if (!sep) sep = "";
    size_t seplen = std::strlen(sep);
    size_t total = 1;
    for (DL_CHAIN* pe = start; pe; pe = pe->next) total += std::strlen(textOf(pe)) + seplen;
    char* out = new (std::nothrow) char[total];
    if (!out) return nullptr;
    char* w = out;
    for (DL_CHAIN* pe = start; pe; pe = pe->next) {
        size_t len = std::strlen(textOf(pe));
        std::memcpy(w, textOf(pe), len);
        w += len;
        std::memcpy(w, sep, seplen);
        w += seplen;
    }
    *w = '\0';
    return out;
}

DL_ITERATOR::DL_ITERATOR(DL_LIST* pl) { reset(pl); }

void DL_ITERATOR::reset(DL_LIST* pl) {
    pdl = pl;
    current = pl ? pl->start : nullptr;
}

void DL_ITERATOR::reset(DL_LIST* pl, DL_CHAIN* pe) {
    pdl = pl;
    current = pe;
}

DL_ELEMENT* DL_ITERATOR::operator()() {
    if (!current) {
        current = pdl ? pdl->start : nullptr;
        return nullptr;
    }
    DL_CHAIN* pe = current;
    current = pe->next;
    return static_cast<DL_ELEMENT*>(pe);
}

DL_ELEMENT* DL_ITERATOR::next() { return (*this)(); }
