/*
 * Tests a ten-slot ring of procedure names. setLastProcedure records names, while
 * getLastProcedure, getLastProcedures and lastProcedureIndex read them back, and
 * catchUnhandledException builds the crash text: the header, the last name, the index, then all
 * ten slots, each ended by '|'. Most checks run through inFreshProcess, which runs them in a child
 * that starts with an empty ring and reports failed comparisons as text on stderr with exit code
 * 1. The concurrent test runs in the test process itself and checks that names are never torn.
 */
#include "base/lastproc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts every crash text and is followed directly by the last name.
const std::string kHeader = "Unhandled Exception! Last procedure=";

// The "threadsafe" style runs the child as a new process that runs only
// this test, so the ring starts empty there.
class FreshProcessStyle {
public:
    // Keeps the previous death-test style so the destructor can restore it for the tests that
    // follow.
    FreshProcessStyle() : saved_(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~FreshProcessStyle() { GTEST_FLAG_SET(death_test_style, saved_); }

private:
    std::string saved_;
};

// Passes when check returns an empty string. Otherwise the child exits with code 1 and its stderr
// text shows in the failure, and the empty matcher accepts any stderr.
void inFreshProcess(const std::function<std::string()>& check) {
    FreshProcessStyle style;
    EXPECT_EXIT(
        {
            std::string err = check();
            if (!err.empty()) {
                // _exit does not flush stdio, so the flush makes sure the message reaches the
                // parent.
                std::fputs(err.c_str(), stderr);
                std::fflush(stderr);
                _exit(1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Returns an empty string on a match so results can be joined with +, and the joined text is empty
// only if every comparison matched.
std::string expectEq(const std::string& what, const std::string& got, const std::string& want) {
    if (got == want) return "";
    return what + ": got \"" + got + "\", want \"" + want + "\"\n";
}

}  // namespace

// With nothing recorded the index reads -1, but the crash text prints an empty name, index 0 and
// ten empty slots.
TEST(LastProcedure, BeforeFirstRecord) {
    inFreshProcess([] {
        return expectEq("last", getLastProcedure(), "") + expectEq("all", getLastProcedures(), "") +
               expectEq("index", std::to_string(lastProcedureIndex()), "-1") +
               expectEq("crash", catchUnhandledException(), kHeader + " 0|" + std::string(10, '|'));
    });
}

// getLastProcedures lists slots 0 up to the index, each followed by '|', so three records give
// "A|B|C|" and index 3.
TEST(LastProcedure, RecordsThreeNames) {
    inFreshProcess([] {
        setLastProcedure("A");
        setLastProcedure("B");
        setLastProcedure("C");
        return expectEq("last", getLastProcedure(), "C") +
               expectEq("all", getLastProcedures(), "A|B|C|") +
               expectEq("index", std::to_string(lastProcedureIndex()), "3");
    });
}

// The 11th record wraps to slot 0 and sets the index to 1. getLastProcedures then shows only
// "N11|", while the crash text still lists all ten slots in slot order: N11, N2 … N10.
TEST(LastProcedure, EleventhNameOverwritesSlotZero) {
    inFreshProcess([] {
        for (int i = 1; i <= 11; i++) setLastProcedure(("N" + std::to_string(i)).c_str());
        return expectEq("last", getLastProcedure(), "N11") +
               expectEq("all", getLastProcedures(), "N11|") +
               expectEq("index", std::to_string(lastProcedureIndex()), "1") +
               expectEq("crash", catchUnhandledException(),
                        kHeader + "N11 1|N11|N2|N3|N4|N5|N6|N7|N8|N9|N10|");
    });
}

// Only 255 of the 300 characters are kept, and a null name fills the second slot with an empty
// string, hence the two bars.
TEST(LastProcedure, LongNameKeepsFirst255Characters) {
    inFreshProcess([] {
        std::string name(300, 'x');
        for (size_t i = 0; i < name.size(); i++) name[i] = static_cast<char>('a' + i % 26);
        setLastProcedure(name.c_str());
        setLastProcedure(nullptr);
        return expectEq("all", getLastProcedures(), name.substr(0, 255) + "||");
    });
}

// Crash text after two records: name B and index 2, then slots A and B, then eight empty slots.
TEST(LastProcedure, CrashTextAfterTwoNames) {
    inFreshProcess([] {
        setLastProcedure("A");
        setLastProcedure("B");
        return expectEq("crash", catchUnhandledException(),
                        kHeader + "B 2|A|B|" + std::string(8, '|'));
    });
}

// Once installed, the handler writes the crash text to stderr, and the process still dies of
// SIGSEGV, so both the signal and the stderr prefix are checked.
TEST(LastProcedure, CrashWritesTextAndDiesOfTheSignal) {
    FreshProcessStyle style;
    EXPECT_EXIT(
        {
            installCatchUnhandledException();
            setLastProcedure("X");
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), ::testing::StartsWith(kHeader + "X 1|X|"));
}

// Names recorded from many threads at once stay whole, and the index stays
// within the ring.
TEST(LastProcedure, ConcurrentRecordsStayWhole) {
    // Each thread owns four one-letter names of lengths 1, 14, 27 and 40. A read that mixes two
    // writes cannot equal any entry of names.
    const int kThreads = 8, kRecords = 100000;
    std::vector<std::string> names;
    for (int t = 0; t < kThreads; t++)
        for (int len = 1; len <= 40; len += 13) names.push_back(std::string(len, char('a' + t)));
    auto whole = [&](const std::string& s) {
        for (const auto& n : names)
            if (s == n) return true;
        return false;
    };
    // Recorded before the reader starts, so it never finds the ring empty.
    setLastProcedure(names[0].c_str());
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    // The reader starts after the first record: before it the index is -1.
    setLastProcedure(names[0].c_str());
    std::thread reader([&] {
        // Runs while writers are active. Any torn name, or any index outside 1..10, is counted.
        while (!done) {
            std::string last = getLastProcedure();
            if (!last.empty() && !whole(last)) broken++;
            int i = lastProcedureIndex();
            if (i < 1 || i > 10) broken++;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; t++) {
        writers.emplace_back([&, t] {
            // Thread t cycles through its own names, entries t*4 to t*4+3.
            for (int i = 0; i < kRecords; i++) setLastProcedure(names[t * 4 + i % 4].c_str());
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(broken, 0);
    int index = lastProcedureIndex();
    EXPECT_GE(index, 1);
    EXPECT_LE(index, 10);
    // Read only after all writers have joined, so the text is stable.
    std::string text = catchUnhandledException();
    ASSERT_EQ(text.compare(0, kHeader.size(), kHeader), 0);
    std::string last = getLastProcedure();
    // The last name sits right after the header and is followed by a space, then the index.
    EXPECT_EQ(text.substr(kHeader.size(), last.size() + 1), last + " ");
    std::vector<std::string> slots;
    // Starts after the first '|', which ends the index field, so the ten slots follow.
    size_t pos = text.find('|') + 1;
    while (pos < text.size()) {
        size_t bar = text.find('|', pos);
        slots.push_back(text.substr(pos, bar - pos));
        pos = bar + 1;
    }
    // Every slot is filled because each thread wrote far more than ten names.
    ASSERT_EQ(slots.size(), 10u);
    for (const auto& s : slots) EXPECT_TRUE(whole(s)) << s;
}
