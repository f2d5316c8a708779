#pragma once
// Doubly linked list of text lines. Every line is the list's own copy of the
// text handed in; the list owns its nodes and each node owns its text.
//
// Nodes the list makes from a text come, with their texts, from blocks that
// the list allocates in bulk: a node and its text take one stretch of a block,
// not two heap allocations. A block lives until the list has let go of it and
// every node made in it is deleted, so a node that is removed, moved to
// another list or deleted with `delete` behaves as a heap node does. Such a
// node's first text is the block's: only a text handed over with setContent
// is the node's to free.
#include <cstddef>

struct DL_BLOCK;

class DL_CHAIN {
public:
    DL_CHAIN* next;
    DL_CHAIN* previous;

    DL_CHAIN() : next(nullptr), previous(nullptr) {}

    DL_CHAIN* get_next() const { return next; }
    DL_CHAIN* get_previous() const { return previous; }
    void set_next(DL_CHAIN* pe) { next = pe; }
    void set_previous(DL_CHAIN* pe) { previous = pe; }
    // Links pe in directly after this node.
    void append(DL_CHAIN* pe);
};

class DL_ELEMENT : public DL_CHAIN {
public:
    // Null only when the copy could not be allocated.
    char* content;

    // A node with a new[] copy of str.
    explicit DL_ELEMENT(const char* str);
    ~DL_ELEMENT();
    DL_ELEMENT(const DL_ELEMENT&) = delete;
    DL_ELEMENT& operator=(const DL_ELEMENT&) = delete;

    // `new` and `delete` of a node, whether a list made it in a block or not.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

    DL_ELEMENT* get_next() const { return static_cast<DL_ELEMENT*>(next); }
    DL_ELEMENT* get_previous() const { return static_cast<DL_ELEMENT*>(previous); }
    char* getContent() const { return content; }
    char* get_content() const { return content; }
    // Takes ownership of a new[]-allocated text. The old text is the caller's
    // to free when it was one handed over before or the node was made with
    // `new`; a list's own first text stays in its block.
    void setContent(char* text) { content = text; }
    void set_content(char* text) { content = text; }
    // Whether the text is the one made with the node in a list's block.
    bool textInBlock() const { return content == inlineText(); }

private:
    friend class DL_LIST;
    struct InBlock {};
    // A node whose text was copied behind it into a block.
    explicit DL_ELEMENT(InBlock) : content(inlineText()) {}
    char* inlineText() const { return const_cast<char*>(reinterpret_cast<const char*>(this + 1)); }
};

class DL_LIST {
public:
    DL_CHAIN* start;
    DL_CHAIN* end;
    long no_entries;
    // Set when a text copy could not be allocated.
    static int dl_error;

    DL_LIST();
    ~DL_LIST();
    DL_LIST(const DL_LIST&) = delete;
    DL_LIST& operator=(const DL_LIST&) = delete;

    void append(const char* ps);
    void append(const unsigned char* ps);
    void append(DL_ELEMENT* pe);
    // Copies the lines pList holds when the call begins (pList may be this list).
    void append(DL_LIST* pList);
    void insertBefore(DL_ELEMENT* pAct, DL_ELEMENT* pNew);
    void insertBefore(DL_ELEMENT* pEl1, const char* ps2);
    // Unlinks pe without freeing it; pe keeps its own links.
    void remove(DL_CHAIN* pe);
    void clear();
    void clear_and_free();
    void clear_and_free_elements();

    DL_ELEMENT* get_start() const { return static_cast<DL_ELEMENT*>(start); }
    DL_ELEMENT* get_end() const { return static_cast<DL_ELEMENT*>(end); }
    long get_no_entries() const { return no_entries; }
    long size() const { return no_entries; }

    // A new[] array of the list's text pointers (the texts stay the list's).
    char** convert_to_array(long* no_elems);
    // Replaces the list's lines by copies of the array's texts.
    void convert_from_array(char** parray, long no_elems);

    // Stable sort by strcmp; nodes are relinked, never copied.
    void sort();
    // Stable sort by the first prefixLength bytes only (strncmp): lines equal
    // there keep their order.
    void sort(size_t prefixLength);
    void insert_sorted(DL_ELEMENT* pe);
    void insert_sorted(const char* ps);
    void exchange(DL_ELEMENT* p1, DL_ELEMENT* p2);
    DL_ELEMENT* search(const char* pattern) const;
    // A new[] text of every line followed by sep; the caller frees it.
    char* flatten(const char* sep) const;

    // Tells a list apart from every other list of the process, also one made
    // later at the same address.
    unsigned long listId() const { return id_; }
    // Grows with every change that the list's operations make to its lines or
    // their order; code that changes texts in place or relinks nodes itself
    // calls touch(), so that what was worked out from the lines is worked out
    // again.
    unsigned long changeCount() const { return changes_; }
    void touch() { changes_++; }

    // Frees the blocks that freed lists left for the next ones (the process
    // keeps up to 128 MiB of them).
    static void releaseSpareBlocks();

private:
    void linkAtEnd(DL_CHAIN* pe);
    void sortByPrefix(size_t prefix);
    // A node holding a copy of the text, from the list's blocks.
    DL_ELEMENT* makeNode(const char* text);
    // Lets go of the list's blocks; each is freed once its nodes are gone.
    void releaseBlocks();

    // The block nodes are made in; older ones are chained behind it.
    DL_BLOCK* blocks_ = nullptr;
    unsigned long id_;
    unsigned long changes_ = 0;
};

// The sort order of lines: strcmp, a missing text before every other.
int vergleichen(const char* a, const char* b);

class DL_ITERATOR {
public:
    DL_CHAIN* current;
    DL_LIST* pdl;

    explicit DL_ITERATOR(DL_LIST* pl);
    void reset(DL_LIST* pl);
    void reset(DL_LIST* pl, DL_CHAIN* pe);
    // Returns the current node and steps on; past the end it returns null once
    // and starts over at the list's start.
    DL_ELEMENT* operator()();
    DL_ELEMENT* next();
};
