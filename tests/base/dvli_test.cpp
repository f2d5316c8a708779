/*
 * Tests DL_LIST, its nodes DL_ELEMENT and DL_CHAIN, and DL_ITERATOR through appending, inserting,
 * removing, sorting, searching, array conversion and the blocks that hold texts the list copies.
 * Most tests build a list with fill, change it, then read it back through lines, which walks from
 * start along next and checks every previous link, the end pointer and no_entries. A broken link
 * therefore fails a test even when the texts look right. The sort tests compare node pointers
 * against std::stable_sort run on a copy of the input, so they check stability as well as order.
 * Nodes a test removes are deleted by the test itself.
 */
#include "base/dvli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Texts of the list in order, after checking both link directions and the count.
std::vector<std::string> lines(const DL_LIST& list) {
    // prev trails pe by one node, so the first node's previous must be null and the last visited
    // node must equal list.end.
    std::vector<std::string> out;
    const DL_CHAIN* prev = nullptr;
    for (const DL_CHAIN* pe = list.start; pe; pe = pe->next) {
        EXPECT_EQ(pe->previous, prev);
        out.push_back(static_cast<const DL_ELEMENT*>(pe)->content);
        prev = pe;
        // Stops a cycle from looping forever: once more texts are seen than no_entries allows, the
        // walk ends and the count check below fails instead of hanging.
        if (out.size() > static_cast<size_t>(list.no_entries) + 1) break;
    }
    EXPECT_EQ(list.end, prev);
    EXPECT_EQ(static_cast<long>(out.size()), list.no_entries);
    return out;
}

using Lines = std::vector<std::string>;

// Appends through the const char* overload, so the list copies each text into storage of its own.
void fill(DL_LIST& list, const Lines& texts) {
    for (const auto& t : texts) list.append(t.c_str());
}

}  // namespace

// Every call on an empty list must give an empty result rather than crash. convert_to_array still
// returns a non-null array with n set to 0 that the caller frees with delete[], and flatten
// returns "" rather than null.
TEST(DlList, EmptyList) {
    DL_LIST list;
    EXPECT_EQ(list.get_start(), nullptr);
    EXPECT_EQ(list.get_end(), nullptr);
    EXPECT_EQ(list.size(), 0);
    DL_ITERATOR it(&list);
    EXPECT_EQ(it(), nullptr);
    EXPECT_EQ(it.next(), nullptr);
    long n = -1;
    char** arr = list.convert_to_array(&n);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(n, 0);
    delete[] arr;
    list.sort();
    EXPECT_TRUE(lines(list).empty());
    char* flat = list.flatten(",");
    EXPECT_STREQ(flat, "");
    delete[] flat;
}

TEST(DlList, AppendKeepsOrderAndCopiesText) {
    DL_LIST list;
    char buf[] = "one";
    list.append(buf);
    // Changing buf after the append must not reach the list, which shows append(const char*)
    // stored a copy.
    buf[0] = 'X';
    const unsigned char two[] = "two";
    list.append(two);
    // A node made with new is linked as it is.
    list.append(new DL_ELEMENT("three"));
    EXPECT_EQ(lines(list), (Lines{"one", "two", "three"}));
    EXPECT_EQ(list.get_start()->get_next()->get_previous(), list.get_start());
}

TEST(DlList, NullArgumentsAreIgnored) {
    DL_LIST list;
    fill(list, {"a", "b"});
    list.append(static_cast<const char*>(nullptr));
    list.append(static_cast<const unsigned char*>(nullptr));
    list.append(static_cast<DL_ELEMENT*>(nullptr));
    list.append(static_cast<DL_LIST*>(nullptr));
    list.insertBefore(nullptr, static_cast<DL_ELEMENT*>(nullptr));
    list.insertBefore(list.get_start(), static_cast<DL_ELEMENT*>(nullptr));
    list.insertBefore(list.get_start(), static_cast<const char*>(nullptr));
    list.insertBefore(nullptr, "x");
    list.remove(nullptr);
    list.insert_sorted(static_cast<const char*>(nullptr));
    list.insert_sorted(static_cast<DL_ELEMENT*>(nullptr));
    list.exchange(list.get_start(), nullptr);
    EXPECT_EQ(list.search(nullptr), nullptr);
    EXPECT_EQ(lines(list), (Lines{"a", "b"}));
    // A node built from null holds "" rather than a null content pointer.
    DL_ELEMENT blank(nullptr);
    EXPECT_STREQ(blank.content, "");
}

TEST(DlList, RemoveOnlyLineTwice) {
    DL_LIST list;
    list.append("only");
    DL_ELEMENT* pe = list.get_start();
    list.remove(pe);
    EXPECT_EQ(list.start, nullptr);
    EXPECT_EQ(list.end, nullptr);
    EXPECT_EQ(list.no_entries, 0);
    // A second remove of a node no longer in the list must leave no_entries at 0, not drive it
    // negative.
    list.remove(pe);
    EXPECT_EQ(list.no_entries, 0);
    EXPECT_STREQ(pe->content, "only");
    delete pe;
}

TEST(DlList, RemoveKeepsNodeLinksAndJoinsNeighbours) {
    DL_LIST list;
    fill(list, {"a", "b", "c"});
    DL_ELEMENT* a = list.get_start();
    DL_ELEMENT* b = a->get_next();
    DL_ELEMENT* c = b->get_next();
    // Removing the middle node links a and c directly to each other.
    list.remove(b);
    EXPECT_EQ(lines(list), (Lines{"a", "c"}));
    // Callers may step on from a node they just removed.
    EXPECT_EQ(b->get_next(), c);
    EXPECT_EQ(b->get_previous(), a);
    delete b;
    // Removing both ends in turn empties the list, leaving start and end null.
    list.remove(a);
    list.remove(c);
    EXPECT_TRUE(lines(list).empty());
    delete a;
    delete c;
}

TEST(DlList, RemovingTheSameMiddleNodeTwiceCountsItOnce) {
    DL_LIST list;
    fill(list, {"a", "b", "c", "d"});
    DL_ELEMENT* b = list.get_start()->get_next();
    list.remove(b);
    // The second remove must not lower the count again; lines checks that no_entries is still 3.
    list.remove(b);
    EXPECT_EQ(lines(list), (Lines{"a", "c", "d"}));
    delete b;
}

TEST(DlList, RemovedNodeAppendedElsewhereBringsNoStaleLinks) {
    DL_LIST a, b;
    fill(a, {"1", "2", "3"});
    DL_ELEMENT* mid = a.get_start()->get_next();
    a.remove(mid);
    // mid still points at "1" and "3" after removal, so append must reset both links; otherwise
    // lines(b) would walk into a's nodes.
    b.append(mid);
    EXPECT_EQ(lines(b), (Lines{"2"}));
    EXPECT_EQ(lines(a), (Lines{"1", "3"}));

    DL_ELEMENT* first = a.get_start();
    a.remove(first);
    // insertBefore must likewise drop the stale links first carried from list a.
    b.insertBefore(b.get_start(), first);
    EXPECT_EQ(lines(b), (Lines{"1", "2"}));
    EXPECT_EQ(lines(a), (Lines{"3"}));
}

TEST(DlList, InsertBefore) {
    DL_LIST list;
    fill(list, {"b", "d"});
    // Inserting before the start node makes the new node the list's start.
    list.insertBefore(list.get_start(), "a");
    EXPECT_EQ(list.get_start()->content, std::string("a"));
    list.insertBefore(list.get_end(), new DL_ELEMENT("c"));
    EXPECT_EQ(lines(list), (Lines{"a", "b", "c", "d"}));
}

TEST(DlList, IteratorRestartsAfterReturningNullOnce) {
    DL_LIST list;
    fill(list, {"1", "2", "3"});
    DL_ITERATOR it(&list);
    Lines seen;
    while (DL_ELEMENT* pe = it()) seen.push_back(pe->content);
    EXPECT_EQ(seen, (Lines{"1", "2", "3"}));
    // After the iterator has returned null once, the next call starts over from the first node.
    DL_ELEMENT* again = it.next();
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->content, "1");

    // reset with a node starts the walk at that node, so resetting at the end yields "3" and then
    // null.
    it.reset(&list, list.get_end());
    EXPECT_STREQ(it()->content, "3");
    EXPECT_EQ(it(), nullptr);
    it.reset(&list);
    EXPECT_STREQ(it()->content, "1");
}

// Sort orders whole lines by their bytes. The node held before sorting still names its first text
// and is now the end, so sort relinks nodes rather than moving texts between them.
TEST(DlList, SortOrdersEventLinesByTickThenCount) {
    DL_LIST list;
    fill(list, {"00000240000020001010000000090 3c 64", "00000000000010001010000000090 3c 64",
                "00000240000010001010000000080 3c 00"});
    DL_ELEMENT* held = list.get_start();
    list.sort();
    EXPECT_EQ(lines(list),
              (Lines{"00000000000010001010000000090 3c 64", "00000240000010001010000000080 3c 00",
                     "00000240000020001010000000090 3c 64"}));
    EXPECT_STREQ(held->content, "00000240000020001010000000090 3c 64");
    EXPECT_EQ(list.get_end(), held);
}

TEST(DlList, SortIsStableForEqualLines) {
    DL_LIST list;
    fill(list, {"same", "b", "same", "a", "same"});
    std::vector<DL_ELEMENT*> equal;
    for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next())
        if (std::strcmp(pe->content, "same") == 0) equal.push_back(pe);
    list.sort();
    EXPECT_EQ(lines(list), (Lines{"a", "b", "same", "same", "same"}));
    // The third node is the first "same"; the three equal nodes must appear in their original
    // order.
    DL_ELEMENT* pe = list.get_start()->get_next()->get_next();
    for (DL_ELEMENT* want : equal) {
        EXPECT_EQ(pe, want);
        pe = pe->get_next();
    }
}

// With 200000 lines drawn from about 1.9 million possible texts, thousands repeat, so stability is
// checked at scale.
TEST(DlList, SortMatchesStableSortOnManyRandomLines) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tick(0, 5000);
    std::vector<std::string> texts;
    DL_LIST list;
    char buf[64];
    for (int i = 0; i < 200000; i++) {
        std::snprintf(buf, sizeof buf, "%08d%05d000101000000090 %02x 40", tick(rng), i % 3,
                      i % 128);
        texts.push_back(buf);
        list.append(buf);
    }
    std::vector<DL_ELEMENT*> nodes;
    for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next()) nodes.push_back(pe);
    // order is a permutation of input indexes sorted stably by text; node k after list.sort must
    // be the node appended at order[k].
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return texts[a] < texts[b]; });
    list.sort();
    ASSERT_EQ(list.no_entries, 200000);
    size_t k = 0;
    for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next(), k++)
        ASSERT_EQ(pe, nodes[order[k]]) << "at " << k;
    EXPECT_EQ(lines(list).size(), 200000u);
}

// Short lines, lines that share long prefixes and bytes above 0x7f all sort
// as strcmp (unsigned bytes) orders them.
TEST(DlList, SortMatchesStrcmpOnAwkwardLines) {
    std::mt19937 rng(11);
    const char alphabet[] = {'a', 'b', ' ', '\x7f', '\x80', '\xff'};
    std::vector<std::string> texts;
    DL_LIST list;
    for (int i = 0; i < 5000; i++) {
        // Lengths run from 0 to 23, so empty lines are included.
        std::string t(static_cast<size_t>(rng() % 24), 'a');
        // Odd lines use only 'a' and 'b' and so share long prefixes; even lines also use a space,
        // 0x7f and bytes above it.
        for (auto& c : t) c = alphabet[rng() % (i % 2 ? 2 : 6)];
        texts.push_back(t);
        list.append(t.c_str());
    }
    std::vector<DL_ELEMENT*> nodes;
    for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next()) nodes.push_back(pe);
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::strcmp(texts[a].c_str(), texts[b].c_str()) < 0;
    });
    list.sort();
    size_t k = 0;
    for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next(), k++)
        ASSERT_EQ(pe, nodes[order[k]]) << "at " << k;
    EXPECT_EQ(lines(list).size(), texts.size());
}

// A prefix sort orders by the first n bytes only and keeps the order of lines
// equal there, whatever follows.
TEST(DlList, PrefixSortMatchesStableSortOnThePrefix) {
    std::mt19937 rng(5);
    // The prefix lengths fall both below and above the line lengths of up to 25 bytes.
    for (size_t prefix : {3u, 8u, 14u, 16u, 20u}) {
        SCOPED_TRACE(prefix);
        std::vector<std::string> texts;
        DL_LIST list;
        for (int i = 0; i < 20000; i++) {
            std::string t(static_cast<size_t>(rng() % 26), 'a');
            // Lines longer than 12 bytes draw from all four characters, including 0xff; shorter
            // ones use only 'a' and 'b'.
            for (auto& c : t) c = "ab0\xff"[rng() % (t.size() > 12 ? 4 : 2)];
            texts.push_back(t);
            list.append(t.c_str());
        }
        std::vector<DL_ELEMENT*> nodes;
        for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next()) nodes.push_back(pe);
        std::vector<size_t> order(texts.size());
        for (size_t i = 0; i < order.size(); i++) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // strncmp with n = prefix makes lines equal in their first n bytes compare equal, so
            // the stable sort keeps their input order whatever follows.
            return std::strncmp(texts[a].c_str(), texts[b].c_str(), prefix) < 0;
        });
        list.sort(prefix);
        ASSERT_EQ(list.no_entries, 20000);
        size_t k = 0;
        for (DL_ELEMENT* pe = list.get_start(); pe; pe = pe->get_next(), k++)
            ASSERT_EQ(pe, nodes[order[k]]) << "at " << k;
        // The end pointer must also be updated to the last node after a prefix sort.
        EXPECT_EQ(list.get_end(), nodes[order.back()]);
    }
}

TEST(DlList, InsertSortedGoesAfterEqualLines) {
    DL_LIST list;
    fill(list, {"a", "c", "c", "e"});
    DL_ELEMENT* mine = new DL_ELEMENT("c");
    // The new "c" goes after the two existing "c" lines; "0" goes first because '0' sorts before
    // 'a'.
    list.insert_sorted(mine);
    list.insert_sorted("f");
    list.insert_sorted("0");
    EXPECT_EQ(lines(list), (Lines{"0", "a", "c", "c", "c", "e", "f"}));
    // The fifth node is mine, which confirms it was placed after the equal lines already there.
    EXPECT_EQ(list.get_start()->get_next()->get_next()->get_next()->get_next(), mine);
}

TEST(DlList, AppendListMakesSeparateCopies) {
    DL_LIST src, dst;
    fill(src, {"x", "y", "z"});
    dst.append("first");
    // Appending a list copies each text into new nodes of dst.
    dst.append(&src);
    EXPECT_EQ(lines(dst), (Lines{"first", "x", "y", "z"}));
    // Editing dst's last text leaves src unchanged, so the copies do not share storage.
    dst.get_end()->content[0] = 'Q';
    EXPECT_EQ(lines(src), (Lines{"x", "y", "z"}));
    EXPECT_EQ(lines(dst), (Lines{"first", "x", "y", "Q"}));
}

TEST(DlList, AppendListToItselfCopiesItsLinesOnce) {
    DL_LIST list;
    fill(list, {"1", "2", "3"});
    // Only the three lines present before the call are copied; the ones just added are not copied
    // again.
    list.append(&list);
    EXPECT_EQ(lines(list), (Lines{"1", "2", "3", "1", "2", "3"}));
}

TEST(DlList, SearchFindsFirstSubstring) {
    DL_LIST list;
    fill(list, {"00000000000010001010000000090 3c 64", "00000000000020001010000000ff51 03 07a120",
                "00000480000030001030000000ff51 03 0f4240"});
    // Returns the first node whose text contains the substring; both the second and third lines
    // contain "ff51", so the second is returned.
    DL_ELEMENT* pe = list.search("ff51");
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe, list.get_start()->get_next());
    EXPECT_EQ(list.search("nothing"), nullptr);
}

TEST(DlList, ArrayRoundTrip) {
    DL_LIST list;
    fill(list, {"a", "b", "c"});
    // convert_to_array counts the nodes again and corrects no_entries, here from 99 to 3.
    list.no_entries = 99;
    long n = 0;
    char** arr = list.convert_to_array(&n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(list.no_entries, 3);
    // Array entries point at the nodes' own texts rather than at copies.
    EXPECT_EQ(arr[1], list.get_start()->get_next()->content);

    DL_LIST other;
    other.convert_from_array(arr, n);
    EXPECT_EQ(lines(other), (Lines{"a", "b", "c"}));
    // convert_from_array copies each text into its new node.
    EXPECT_NE(other.get_start()->content, arr[0]);
    delete[] arr;
}

// The old nodes are freed (the leak checker would report them otherwise),
// and an array that points at the list's own texts is still read safely.
TEST(DlList, ConvertFromArrayReplacesExistingLines) {
    DL_LIST list;
    fill(list, {"c", "a", "b"});
    long n = 0;
    char** arr = list.convert_to_array(&n);
    // Sorts the pointers, so the array still points into the list's texts while the list is
    // rebuilt from it.
    std::sort(arr, arr + n, [](const char* x, const char* y) { return std::strcmp(x, y) < 0; });
    list.convert_from_array(arr, n);
    delete[] arr;
    EXPECT_EQ(lines(list), (Lines{"a", "b", "c"}));
}

TEST(DlList, ExchangeFlattenAndClear) {
    DL_LIST list;
    fill(list, {"a", "b"});
    DL_ELEMENT* first = list.get_start();
    // exchange swaps the texts of the two nodes, so the order reads b, a.
    list.exchange(first, first->get_next());
    EXPECT_EQ(lines(list), (Lines{"b", "a"}));
    char* flat = list.flatten("|");
    // flatten puts the separator after every line, the last one included.
    EXPECT_STREQ(flat, "b|a|");
    delete[] flat;

    DL_ELEMENT* keep1 = list.get_start();
    DL_ELEMENT* keep2 = list.get_end();
    // clear unlinks the nodes without freeing them, so the test deletes both itself.
    list.clear();
    EXPECT_TRUE(lines(list).empty());
    delete keep1;
    delete keep2;

    fill(list, {"x"});
    // clear_and_free_elements also frees the nodes, so nothing is left to delete.
    list.clear_and_free_elements();
    EXPECT_TRUE(lines(list).empty());
}

// A node made with new owns a new[] text: after set_content the replaced
// text is the caller's to free.
TEST(DlList, SetContentTakesOwnership) {
    DL_LIST list;
    list.append(new DL_ELEMENT("old"));
    DL_ELEMENT* pe = list.get_start();
    // set_content does not free the text it replaces, so the test keeps this pointer and deletes
    // it afterwards.
    char* old = pe->getContent();
    char* text = new char[4];
    std::strcpy(text, "new");
    pe->set_content(text);
    delete[] old;
    EXPECT_STREQ(pe->get_content(), "new");
}

// A line the list made keeps its first text in the list's block: it stays
// readable after set_content, and the node frees the text handed over.
TEST(DlList, SetContentOfALineTheListMade) {
    DL_LIST list;
    list.append("old");
    DL_ELEMENT* pe = list.get_start();
    // textInBlock is true for a node the list made from a text; set_content turns it false.
    EXPECT_TRUE(pe->textInBlock());
    char* old = pe->getContent();
    char* text = new char[4];
    std::strcpy(text, "new");
    pe->set_content(text);
    EXPECT_FALSE(pe->textInBlock());
    EXPECT_STREQ(old, "old");
    EXPECT_STREQ(pe->get_content(), "new");
}

TEST(DlChain, AppendLinksAfterThisNode) {
    DL_CHAIN a, b, c;
    // append links the argument directly after this node, ahead of its current next, so appending
    // c and then b gives a, b, c.
    a.append(&c);
    a.append(&b);
    EXPECT_EQ(a.get_next(), &b);
    EXPECT_EQ(b.get_next(), &c);
    EXPECT_EQ(c.get_previous(), &b);
    EXPECT_EQ(b.get_previous(), &a);
    EXPECT_EQ(c.get_next(), nullptr);
}

// Lines the list makes share blocks with their neighbours; each must still
// live on its own: removed, moved to another list or deleted, also after the
// list that made it is gone.
TEST(DlListBlocks, NodesOutliveTheListThatMadeThem) {
    DL_LIST* maker = new DL_LIST;
    // 2000 lines, so the texts span several shared blocks.
    for (int i = 0; i < 2000; i++) maker->append(("line " + std::to_string(i)).c_str());
    DL_LIST other;
    DL_ELEMENT* kept = nullptr;
    int i = 0;
    while (DL_ELEMENT* pe = maker->get_start()) {
        maker->remove(pe);
        // Node 7 is kept alone, every third node moves to other, and the rest are deleted before
        // maker is.
        if (i == 7)
            kept = pe;
        else if (i % 3 == 0)
            other.append(pe);
        else
            delete pe;
        i++;
    }
    delete maker;
    EXPECT_STREQ(kept->content, "line 7");
    delete kept;
    Lines moved = lines(other);
    // 0, 3, …, 1998 gives 667 moved nodes; 7 is not a multiple of 3, so it is not among them.
    ASSERT_EQ(moved.size(), 667u);
    EXPECT_EQ(moved.front(), "line 0");
    EXPECT_EQ(moved.back(), "line 1998");
}

TEST(DlListBlocks, LongLinesAndEmptyLinesRoundTripWhole) {
    // A 100000-byte line and a 4095-byte line, together with an empty one, check texts of sizes
    // around and beyond any single block.
    const std::string longLine(100000, 'x');
    const std::string middle(4095, 'm');
    DL_LIST list;
    fill(list, {"", longLine, middle, "a"});
    list.insertBefore(list.get_start(), longLine.c_str());
    // On this unsorted list the middle line goes before the first node, because 'm' sorts before
    // 'x'.
    list.insert_sorted(middle.c_str());
    EXPECT_EQ(lines(list), (Lines{middle, longLine, "", longLine, middle, "a"}));
}

// A text made in a block goes to the other node as a copy; neither node
// frees what it does not own when the lists go.
TEST(DlListBlocks, ExchangeAcrossNodesOfEveryKind) {
    DL_LIST list;
    list.append("made");
    list.append(new DL_ELEMENT("own"));
    list.append("made too");
    DL_ELEMENT* made = list.get_start();
    DL_ELEMENT* own = made->get_next();
    DL_ELEMENT* madeToo = list.get_end();
    list.exchange(made, own);
    EXPECT_EQ(lines(list), (Lines{"own", "made", "made too"}));
    list.exchange(own, madeToo);
    EXPECT_EQ(lines(list), (Lines{"own", "made too", "made"}));
    // Exchanging a node with itself leaves the list unchanged.
    list.exchange(made, made);
    EXPECT_EQ(lines(list), (Lines{"own", "made too", "made"}));
}

TEST(DlListBlocks, ChangeCountGrowsWithEveryChange) {
    DL_LIST list;
    DL_LIST second;
    // Two lists get different listId values.
    EXPECT_NE(list.listId(), second.listId());
    unsigned long seen = list.changeCount();
    auto changed = [&] {
        bool grew = list.changeCount() > seen;
        seen = list.changeCount();
        return grew;
    };
    fill(list, {"b", "a"});
    EXPECT_TRUE(changed());
    list.insertBefore(list.get_start(), "c");
    EXPECT_TRUE(changed());
    list.sort();
    EXPECT_TRUE(changed());
    list.exchange(list.get_start(), list.get_end());
    EXPECT_TRUE(changed());
    DL_ELEMENT* first = list.get_start();
    list.remove(first);
    delete first;
    EXPECT_TRUE(changed());
    list.search("a");
    // search and flatten only read the list, so changeCount must stay the same; the flatten result
    // is freed at once.
    delete[] list.flatten(",");
    EXPECT_FALSE(changed());
    // touch raises changeCount without changing any line.
    list.touch();
    EXPECT_TRUE(changed());
    list.clear_and_free();
    EXPECT_TRUE(changed());
}

// Blocks a freed list leaves behind serve the next list; giving them back to
// the system while a list lives leaves that list whole.
TEST(DlListBlocks, SpareBlocksServeTheNextListWhole) {
    auto make = [](int n, const char* tag) {
        DL_LIST* list = new DL_LIST;
        for (int i = 0; i < n; i++) list->append((tag + std::to_string(i)).c_str());
        return list;
    };
    delete make(50000, "first ");
    DL_LIST* second = make(50000, "second ");
    // releaseSpareBlocks is static; calling it while second is alive must leave second's lines
    // intact.
    DL_LIST::releaseSpareBlocks();
    delete make(20000, "third ");
    DL_LIST::releaseSpareBlocks();
    Lines l = lines(*second);
    ASSERT_EQ(l.size(), 50000u);
    // Samples every 997th line to check the texts survived both releases.
    for (int i = 0; i < 50000; i += 997) EXPECT_EQ(l[i], "second " + std::to_string(i));
    delete second;
}
