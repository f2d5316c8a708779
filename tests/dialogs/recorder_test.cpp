// Recording without widgets: messages fed at exact time stamps become the
// take's event lines in the chosen tempo, go through to the monitor output,
// and the metronome, driven by hand, clicks and counts bars.
#include "dialogs/Recorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/qr_trace.h"
#include "platform/midi_error.h"
#include "platform/timer.h"
#include "tests/dialogs/record_env.h"

namespace {

using recordtest::Bytes;
using recordtest::listLines;
using recordtest::takeHead;
using recordtest::takeLine;

// Turns a C test string into the wxString that readTempo and readBeatsPerBar take, reading it as
// UTF-8.
wxString u8(const char* text) { return wxString::FromUTF8(text); }

// Returns a with b appended; a is taken by value, so the caller's vector, such as a takeHead
// result, is left as it was.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Valid tempos run from 5 to 300 and beats per bar from 1 to 99. An empty text gives the default
// of 100 or 4, blanks around the number are skipped, and trailing non-digits are ignored, so
// "12abc" reads as 12. "4" and "301" sit just outside the range, as do "70000" and the
// eleven-digit text, which is beyond 32 bits.
TEST(RecorderSettings, TempoAndBeatsFromTheirTexts) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
    } tempos[] = {{"", true, 100},     {"100", true, 100},       {"125", true, 125},
                  {" 90 ", true, 90},  {"12abc", true, 12},      {"5", true, 5},
                  {"300", true, 300},  {"4", false, 0},          {"301", false, 0},
                  {"0", false, 0},     {"abc", false, 0},        {"-5", false, 0},
                  {"70000", false, 0}, {"99999999999", false, 0}},
      beats[] = {{"", true, 4},   {"3", true, 3},    {"1", true, 1},  {"99", true, 99},
                 {"0", false, 0}, {"100", false, 0}, {"x", false, 0}, {"-3", false, 0}};
    for (const Case& c : tempos) {
        unsigned bpm = 0;
        // The value is compared only on success; after a rejected text the out value is not
        // checked.
        EXPECT_EQ(Recorder::readTempo(u8(c.text), &bpm), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bpm, c.value) << c.text;
        }
    }
    for (const Case& c : beats) {
        unsigned n = 0;
        EXPECT_EQ(Recorder::readBeatsPerBar(u8(c.text), &n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.value) << c.text;
        }
    }
}

// Ticks are ms × bpm / 250 (240 ticks a beat, 60000 / bpm ms a beat), rounded to the nearest tick.
// For example, 1234 ms at 137 bpm gives 676.2, so 676, and 2 ms at 100 bpm gives 0.8, so 1, while
// 1 ms gives 0.4, so 0. The last two cases span an hour and a day.
TEST(RecorderSettings, TicksFollowTheTempoToTheNearestTick) {
    struct Case {
        unsigned long ms;
        unsigned bpm;
        unsigned long tick;
    } cases[] = {
        {1000, 125, 500},
        {1000, 100, 400},
        {1000, 120, 480},
        {600, 100, 240},
        {1, 100, 0},
        {2, 100, 1},
        {3, 100, 1},
        {1234, 137, 676},
        {0, 300, 0},
        {3600000, 300, 4320000},
        {86400000, 5, 1728000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Recorder::ticksFromMs(c.ms, c.bpm), c.tick) << c.ms << " ms at " << c.bpm;
    }
}

// Each test gets a fresh temporary folder, a Recorder whose take file is in it, and callbacks that
// collect every bar reported and keep the latest count.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir("quorin-record");
        take = dir + "/_quorin3_.dmp";
        recorder = std::make_unique<Recorder>(take);
        recorder->onBar = [this](unsigned bar) { bars.push_back(bar); };
        // lastCount is atomic because the flood test feeds input from a second thread while this
        // one reads the count.
        recorder->onCount = [this](unsigned n) { lastCount = n; };
    }
    void TearDown() override {
        // The recorder is destroyed before its folder is removed, so it has stopped before the
        // take's folder goes.
        recorder.reset();
        testutil::removeTree(dir);
    }

    // Starts on the fixture's input and monitor devices, at 100 bpm and 4 beats a bar unless
    // given; returns the platform's MIDI result code.
    int start(unsigned bpm = 100, unsigned beats = 4) {
        return recorder->start(bpm, beats, dev.inputDev, dev.thruDev);
    }
    // Delivers the bytes on the test input stamped at ms. The ASSERT inside this helper ends only
    // the helper, not the calling test.
    void feed(uint32_t ms, const Bytes& bytes) { ASSERT_TRUE(dev.input->feedAt(ms, bytes)); }

    // The metronome's timers fire only when a test calls tick on this clock, so every click comes
    // at a chosen time.
    platform::ManualClock clock;
    recordtest::RecordDevices dev;
    std::string dir;
    std::string take;
    std::unique_ptr<Recorder> recorder;
    std::vector<unsigned> bars;
    std::atomic<unsigned> lastCount{0};
};

// At 100 bpm a tick is 2.5 ms: 10 ms gives tick 4, and 1000 ms gives tick 400, past 240 and so bar
// 1 beat 2. 2400 ms gives 960, four beats, so bar 2 beat 1, and 3001 ms gives 1200.4, so 1200.
// 0xFE, 0xFF, the bad data byte, the cut-short message and the lone status are all dropped.
TEST_F(RecorderTest, EventsBecomeLinesInTheTakesTempo) {
    ASSERT_EQ(start(100, 4), platform::kMidiOk);
    EXPECT_TRUE(recorder->isRecording());
    // The first event may come at 0 ms: the next one still counts from it.
    feed(0, {0x90, 0x3c, 0x64});
    feed(10, {0x80, 0x3c, 0x00});
    feed(20, {0xFE});
    feed(30, {0xFF});
    feed(1000, {0xC0, 0x05});
    feed(1500, {0xD2, 0x40});
    feed(2400, {0xE1, 0x00, 0x40});
    feed(2500, {0x90, 0x80, 0x10});  // a data byte above 7F
    feed(2600, {0x91, 0x3c});        // cut short
    feed(2700, {0x85});
    feed(3001, {0xB0, 0x07, 0x7f});
    // The count reported last is 6, the messages kept, not the eleven fed.
    EXPECT_EQ(lastCount.load(), 6u);
    // stop returns 1 when a take with events was written.
    EXPECT_EQ(recorder->stop(), 1);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->tookTake());

    // A two-byte message is padded with 00 in its line, as in "c00500"; counts run from 0 in feed
    // order.
    const std::vector<std::string> expected =
        concat(takeHead(100, 4), {
                                     takeLine(0, 0, 1, 1, "903c64"),
                                     takeLine(4, 1, 1, 1, "803c00"),
                                     takeLine(400, 2, 1, 2, "c00500"),
                                     takeLine(600, 3, 1, 3, "d24000"),
                                     takeLine(960, 4, 2, 1, "e10040"),
                                     takeLine(1200, 5, 2, 2, "b0077f"),
                                 });
    EXPECT_EQ(listLines(recorder->lines()), expected);
    EXPECT_EQ(testutil::dumpEventLines(take), expected);
    // The header names one track and 240 ticks a beat.
    EXPECT_NE(testutil::readFile(take).find("no_tracks=1\r\ndivision=240\r\n"), std::string::npos);

    // Thru: every recorded message once, with its own length; nothing else.
    const std::vector<Bytes> thru = {{0x90, 0x3c, 0x64}, {0x80, 0x3c, 0x00}, {0xC0, 0x05},
                                     {0xD2, 0x40},       {0xE1, 0x00, 0x40}, {0xB0, 0x07, 0x7f}};
    // thruWithoutClicks leaves out the metronome's notes, so only played messages are compared.
    EXPECT_EQ(dev.thruWithoutClicks(), thru);
    // The monitor output is closed with all notes off once the take ends.
    EXPECT_EQ(dev.thru->openCount(), 0);
    std::vector<Bytes> all = dev.thru->shortMessages();
    ASSERT_GE(all.size(), 16u);
    for (int ch = 0; ch < 16; ++ch) {
        // The last 16 messages are controller 123 with value 0, on each channel from 0xB0 to 0xBF.
        EXPECT_EQ(all[all.size() - 16 + ch], (Bytes{static_cast<uint8_t>(0xB0 + ch), 123, 0}));
    }
}

// Tick 0 is the click at or before the first event, so notes played on a
// click fall on a beat, however far before a click the first one came. The
// hand clock runs the metronome up to each event, as the keys are played.
TEST_F(RecorderTest, TicksCountFromTheClickAtOrBeforeTheFirstEvent) {
    // At 120 bpm a beat is 500 ms. A first note at 750 ms counts from the click at 500 ms, so it
    // is tick 120, and 2750 ms is 2250 ms on, tick 1080, bar 2. At 125 bpm, 4799.8 ms counts from
    // the click at 4320 ms: 479.8 ms is 239.9 ticks, rounded to 240, exactly beat 2. At 300 bpm
    // 2417 µs is 2.9 ticks, so 3, where whole milliseconds would give 2.
    struct Case {
        const char* what;
        unsigned bpm;
        unsigned beats;
        std::vector<int64_t> us;  // driver stamps, delivered at once
        std::vector<std::string> lines;
    } cases[] = {
        {"an eighth before the click at 1000 ms, then on clicks",
         120,
         4,
         {750000, 1000000, 2500000, 2750000},
         {takeLine(120, 0, 1, 1, "903c64"), takeLine(240, 1, 1, 2, "903c64"),
          takeLine(960, 2, 2, 1, "903c64"), takeLine(1080, 3, 2, 1, "903c64")}},
        {"on a click",
         100,
         3,
         {1200000, 1500000, 3000000},
         {takeLine(0, 0, 1, 1, "903c64"), takeLine(120, 1, 1, 1, "903c64"),
          takeLine(720, 2, 2, 1, "903c64")}},
        {"in the first beat",
         137,
         4,
         {77000, 1311000},
         {takeLine(42, 0, 1, 1, "903c64"), takeLine(718, 1, 1, 3, "903c64")}},
        {"a fifth of a millisecond before a click is on it",
         125,
         4,
         {4799800, 6000000},
         {takeLine(240, 0, 1, 2, "903c64"), takeLine(840, 1, 1, 4, "903c64")}},
        {"microseconds count",
         300,
         4,
         {1001, 2417},
         {takeLine(1, 0, 1, 1, "903c64"), takeLine(3, 1, 1, 1, "903c64")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start(c.bpm, c.beats), platform::kMidiOk);
        int64_t now = 0;
        for (int64_t us : c.us) {
            // The hand clock is moved to each stamp's millisecond before the feed, so the clicks
            // up to that time have sounded; now holds the last stamp's millisecond.
            clock.tick(static_cast<int>(us / 1000 - now));
            now = us / 1000;
            // Stamp and arrival are equal here, so no delivery delay plays a part.
            ASSERT_TRUE(dev.input->feedStamped(us, us, {0x90, 0x3c, 0x64}));
        }
        EXPECT_EQ(recorder->stop(), 1);
        // Each case restarts the same recorder, and its lines hold only that take.
        EXPECT_EQ(listLines(recorder->lines()), concat(takeHead(c.bpm, c.beats), c.lines));
    }
}

// An event's time is the driver's stamp: a delivery that comes late (a busy
// machine, a slow driver thread) moves nothing. The driver counts from a
// point of its own; the least delay of the take ties it to the clicks.
TEST_F(RecorderTest, ALateDeliveryKeepsTheTickOfItsStamp) {
    struct Sent {
        int64_t driverUs;
        int64_t arrivalUs;
    };
    struct Case {
        const char* what;
        std::vector<Sent> sent;
        std::vector<unsigned long> ticks;
    } cases[] = {
        {"the second one 52 ms late",
         {{0, 0}, {1000000, 1052000}, {1500000, 1500000}},
         {0, 480, 720}},
        {"the first one late", {{500000, 552000}, {1000000, 1000000}}, {0, 240}},
        {"the driver's own clock",
         {{5000000000, 750300},
          {5000250000, 1000300},
          {5000500000, 1302000},
          {5000750000, 1500300}},
         {120, 240, 360, 480}},
    };
    // In the first case the late arrival is ignored: at 120 bpm the 1000 ms stamp is tick 480. In
    // the third case, three messages arrive 4,999,249.7 ms before their stamps, so that least
    // delay maps the stamp of 5000 s to 750.3 ms. Counting from the click at 500 ms, that is 120.1
    // ticks, so 120, and each 250 ms after adds 120.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start(120, 4), platform::kMidiOk);
        for (const Sent& s : c.sent) {
            ASSERT_TRUE(dev.input->feedStamped(s.driverUs, s.arrivalUs, {0x90, 0x3c, 0x64}));
        }
        EXPECT_EQ(recorder->stop(), 1);
        std::vector<std::string> lines = listLines(recorder->lines());
        // Two header lines precede the events, and a line's tick is its first eight characters.
        ASSERT_EQ(lines.size(), 2 + c.ticks.size());
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_EQ(std::stoul(lines[2 + i].substr(0, 8)), c.ticks[i]) << i;
        }
    }
}

// At 100 bpm a beat is 600 ms, so 599 ms brings no click and the 600th brings the second. 2400 ms
// is four beats after the start, so bar 2 beat 1, reported once through onBar.
TEST_F(RecorderTest, MetronomeClicksOnEveryBeatAndCountsBars) {
    ASSERT_EQ(start(100, 4), platform::kMidiOk);
    EXPECT_EQ(dev.clicksHeard(), 1u) << "a click at the start";
    clock.tick(599);
    EXPECT_EQ(dev.clicksHeard(), 1u);
    clock.tick(1);
    EXPECT_EQ(dev.clicksHeard(), 2u);
    EXPECT_EQ(recorder->beat(), 2u);
    clock.tick(1799);
    EXPECT_EQ(recorder->bar(), 1u);
    EXPECT_TRUE(bars.empty());
    clock.tick(1);  // the fourth beat after the start
    EXPECT_EQ(recorder->bar(), 2u);
    EXPECT_EQ(recorder->beat(), 1u);
    EXPECT_EQ(bars, std::vector<unsigned>{2});
    // The click before each click is ended first.
    std::vector<Bytes> got = dev.thru->shortMessages();
    // One click at the start, then, for each of the four later clicks, a note off for the one
    // before and a new note on: 1 + 2 × 4.
    ASSERT_EQ(got.size(), 1u + 2 * 4);
    EXPECT_EQ(got[0], (Bytes{0x99, 76, 100}));
    EXPECT_EQ(got[1], (Bytes{0x89, 76, 0}));
    EXPECT_EQ(got[2], (Bytes{0x99, 76, 100}));

    // The first event starts the count afresh.
    clock.tick(1200);
    EXPECT_EQ(recorder->beat(), 3u);
    feed(3600, {0x90, 0x40, 0x50});
    EXPECT_EQ(recorder->bar(), 1u);
    EXPECT_EQ(recorder->beat(), 1u);
    EXPECT_EQ(bars, (std::vector<unsigned>{2, 1}));
    EXPECT_EQ(recorder->stop(), 1);
    // After stop, no timer is left running on the hand clock.
    EXPECT_EQ(clock.runningTimers(), 0);
}

// The 100th click is due at the exact beat time rounded to the nearest millisecond: 6000000 / 110
// = 54545.45 gives 54545, and 6000000 / 137 = 43795.6 gives 43796. Adding up a rounded 545 ms beat
// would put it at 54500.
TEST_F(RecorderTest, ClicksKeepTheExactTempo) {
    struct Case {
        unsigned bpm;
        unsigned beats;
        unsigned long ms;  // of the 100th click after the start
    } cases[] = {{110, 4, 54545}, {100, 3, 60000}, {137, 7, 43796}, {300, 1, 20000}};
    for (const Case& c : cases) {
        // bars still holds the previous case's bars, so it is emptied.
        bars.clear();
        ASSERT_EQ(start(c.bpm, c.beats), platform::kMidiOk);
        clock.tick(static_cast<int>(c.ms - 1));
        EXPECT_EQ(recorder->clicks(), 100u) << c.bpm;
        clock.tick(1);
        EXPECT_EQ(recorder->clicks(), 101u) << c.bpm;
        // 101 clicks are 100 beats after the start, and a bar begins every beats clicks: 100 / 4 =
        // 25 and 100 / 7 = 14.
        EXPECT_EQ(bars.size(), 100u / c.beats) << c.bpm;
        EXPECT_EQ(recorder->stop(), 0) << "no event, no file";
    }
}

TEST_F(RecorderTest, EachTakeStartsAfreshAndOnlyATakeWithEventsWritesItsFile) {
    // A stale file in the take's place must be gone as soon as a take starts.
    testutil::writeFile(take, "an older take");
    ASSERT_EQ(start(), platform::kMidiOk);
    EXPECT_FALSE(testutil::fileExists(take)) << "an old take must not pass for this one";
    EXPECT_EQ(recorder->stop(), 0);
    EXPECT_FALSE(recorder->tookTake());
    EXPECT_FALSE(testutil::fileExists(take));

    ASSERT_EQ(start(), platform::kMidiOk);
    feed(100, {0x90, 0x3c, 0x64});
    feed(700, {0x80, 0x3c, 0x00});
    EXPECT_EQ(recorder->stop(), 1);
    EXPECT_TRUE(recorder->tookTake());

    // A second take counts from tick 0, count 0, bar 1 again and replaces the file.
    ASSERT_EQ(start(120, 4), platform::kMidiOk);
    // At 120 bpm, 5000 ms is the tenth click after the start, so the only event is tick 0, count
    // 0, bar 1, beat 1.
    clock.tick(5000);
    feed(5000, {0x90, 0x41, 0x64});
    EXPECT_EQ(recorder->eventCount(), 1u);
    EXPECT_EQ(recorder->stop(), 1);
    const std::vector<std::string> second =
        concat(takeHead(120, 4), {takeLine(0, 0, 1, 1, "904164")});
    EXPECT_EQ(testutil::dumpEventLines(take), second);

    // A take that cannot start keeps the one before and its file.
    EXPECT_EQ(recorder->start(100, 4, dev.inputDev + 5, dev.thruDev), platform::kMidiBadDevice);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(recorder->tookTake());
    EXPECT_EQ(testutil::dumpEventLines(take), second);
    EXPECT_EQ(dev.thru->openCount(), 0);
    EXPECT_EQ(clock.runningTimers(), 0);
    // A tempo of 0 and 100 beats per bar are rejected, just as the text readers reject them.
    EXPECT_EQ(recorder->start(0, 4, dev.inputDev, dev.thruDev), platform::kMidiInvalidParam);
    EXPECT_EQ(recorder->start(100, 100, dev.inputDev, dev.thruDev), platform::kMidiInvalidParam);
    EXPECT_TRUE(recorder->tookTake());
}

// A retake that records nothing, or is aborted, keeps the take before: its
// lines, its file, and the word that this recorder wrote it.
TEST_F(RecorderTest, ARetakeWithoutEventsKeepsTheEarlierTake) {
    // Note on at 0 ms and off at 600 ms give two event lines after the two header lines.
    ASSERT_EQ(start(100, 4), platform::kMidiOk);
    feed(0, {0x90, 0x3c, 0x64});
    feed(600, {0x80, 0x3c, 0x00});
    ASSERT_EQ(recorder->stop(), 1);
    const std::vector<std::string> first = listLines(recorder->lines());
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(testutil::dumpEventLines(take), first);

    struct Case {
        const char* what;
        bool abort;
        Bytes noise;  // what the retake gets, if anything
    } cases[] = {
        {"stopped at once", false, {}},
        {"only active sensing and system exclusive", false, {0xF0, 0x7E, 0xF7}},
        {"aborted after an event", true, {0x90, 0x40, 0x40}},
    };
    // Each retake gets only active sensing at 1300 ms, plus at most one message. Neither stopping
    // with no kept event nor aborting touches the first take.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start(120, 3), platform::kMidiOk);
        clock.tick(1300);
        feed(1300, {0xFE});
        if (!c.noise.empty()) feed(1400, c.noise);
        if (c.abort) {
            recorder->abort();
        } else {
            EXPECT_EQ(recorder->stop(), 0);
        }
        EXPECT_TRUE(recorder->tookTake());
        EXPECT_EQ(testutil::dumpEventLines(take), first);
        EXPECT_EQ(listLines(recorder->lines()), first);
    }

    // A retake with an event replaces it.
    ASSERT_EQ(start(120, 3), platform::kMidiOk);
    feed(100, {0x90, 0x41, 0x64});
    ASSERT_EQ(recorder->stop(), 1);
    const std::vector<std::string> second =
        concat(takeHead(120, 3), {takeLine(48, 0, 1, 1, "904164")});
    EXPECT_EQ(listLines(recorder->lines()), second);
    EXPECT_EQ(testutil::dumpEventLines(take), second);
}

TEST_F(RecorderTest, AbortAndDestructionWriteNothing) {
    ASSERT_EQ(start(), platform::kMidiOk);
    feed(10, {0x90, 0x3c, 0x64});
    recorder->abort();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(testutil::fileExists(take));
    // abort closes the input device and writes no file.
    EXPECT_FALSE(dev.input->isOpen());

    ASSERT_EQ(start(), platform::kMidiOk);
    feed(10, {0x90, 0x3c, 0x64});
    // Destroying the recorder mid-take writes nothing and leaves no device open and no timer
    // running.
    recorder.reset();
    EXPECT_FALSE(testutil::fileExists(take));
    EXPECT_FALSE(dev.input->isOpen());
    EXPECT_EQ(dev.thru->openCount(), 0);
    EXPECT_EQ(clock.runningTimers(), 0);
}

TEST_F(RecorderTest, ATakeThatCannotBeWrittenSaysSoAndKeepsNoHalfFile) {
    // A folder in the take file's place, with something in it, cannot be replaced.
    ASSERT_EQ(mkdir(take.c_str(), 0700), 0);
    testutil::writeFile(take + "/keep", "x");
    ASSERT_EQ(start(), platform::kMidiOk);
    feed(10, {0x90, 0x3c, 0x64});
    // A failed write gives a negative result, does not count as a take, and leaves the folder's
    // contents as they were.
    EXPECT_LT(recorder->stop(), 0);
    EXPECT_FALSE(recorder->tookTake());
    EXPECT_EQ(testutil::readFile(take + "/keep"), "x");
}

TEST_F(RecorderTest, SystemExclusiveIsTracedNotRecorded) {
    const std::string log = dir + "/midiinput.log";
    QR_TRACE trace(log.c_str());
    recorder->setTrace(&trace);
    ASSERT_EQ(start(), platform::kMidiOk);
    // A 10000-byte system exclusive message: F0, then 0x11 bytes, ending in F7.
    Bytes sysex(10000, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    feed(5, sysex);
    feed(6, {0xF0, 0x7E, 0x00});  // no end byte
    feed(7, {0x90, 0x3c, 0x64});
    // The note at 7 ms is tick 3 (2.8 rounded) and count 0, since neither system exclusive message
    // is counted.
    EXPECT_EQ(recorder->stop(), 1);
    // trace is a local destroyed when the test body ends, before TearDown destroys the recorder,
    // so the recorder's pointer to it is cleared first.
    recorder->setTrace(nullptr);
    EXPECT_EQ(listLines(recorder->lines()),
              concat(takeHead(100, 4), {takeLine(3, 0, 1, 1, "903c64")}));
    EXPECT_EQ(dev.thruWithoutClicks(), std::vector<Bytes>{(Bytes{0x90, 0x3c, 0x64})});
    const std::string text = testutil::readFile(log);
    // The log must show the long message, its first bytes, its end, the note fed at 7 ms and a
    // "dumping file" line.
    EXPECT_NE(text.find("MIM_LONGDATA"), std::string::npos);
    EXPECT_NE(text.find("0xF0 0x11 0x11"), std::string::npos);
    EXPECT_NE(text.find("End System Exclusive"), std::string::npos);
    EXPECT_NE(text.find("7 90 3c 64"), std::string::npos);
    EXPECT_NE(text.find("dumping file"), std::string::npos);
}

// 10,000 messages a second for 10 s of feed time, fed as fast as they go
// while the metronome ticks on another thread: every one is recorded, in
// order, and goes through.
TEST_F(RecorderTest, AFloodOfInputLosesNothing) {
    // Message i is stamped i / 10 ms, so ten a millisecond over 10 s.
    const uint32_t kMessages = 100000;
    recorder->onBar = nullptr;
    ASSERT_EQ(start(100, 4), platform::kMidiOk);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        // The status cycles through channels 0 to 7 every 128 messages; odd messages carry
        // velocity 0 and even ones 64.
        for (uint32_t i = 0; i < kMessages; ++i) {
            const uint8_t key = static_cast<uint8_t>(i % 128);
            dev.input->feedAt(i / 10, {static_cast<uint8_t>(0x90 | (i / 128) % 8), key,
                                       static_cast<uint8_t>(i % 2 ? 0 : 64)});
        }
        fed = true;
    });
    while (!fed) clock.tick(10);
    feeder.join();
    EXPECT_EQ(recorder->eventCount(), kMessages);
    EXPECT_EQ(lastCount.load(), kMessages);
    EXPECT_EQ(recorder->stop(), 1);

    std::vector<std::string> lines = testutil::dumpEventLines(take);
    ASSERT_EQ(lines.size(), kMessages + 2);
    unsigned long lastTick = 0;
    for (uint32_t i = 0; i < kMessages; ++i) {
        const std::string& l = lines[i + 2];
        ASSERT_GE(l.size(), 36u);
        unsigned long tick = std::stoul(l.substr(0, 8));
        // The first message is at 0 ms on the starting click, so each tick is ticksFromMs of its
        // own millisecond.
        ASSERT_EQ(tick, Recorder::ticksFromMs(i / 10, 100)) << i;
        ASSERT_GE(tick, lastTick);
        lastTick = tick;
        // The count column saturates at its five digits.
        ASSERT_EQ(std::stoul(l.substr(9, 5)), std::min<uint32_t>(i, 99999)) << i;
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, "%02x%02x", i % 128, i % 2 ? 0 : 64);
        // Each line ends in the two data bytes as four hex digits; for example, i = 129 gives
        // "0100".
        ASSERT_EQ(l.substr(32), bytes) << i;
    }
    // Every message went through to the monitor output as well.
    EXPECT_EQ(dev.thruWithoutClicks().size(), kMessages);
}

}  // namespace
