/*
 * Implements the song's operations other than playing. It sets up defaults, owns and swaps the
 * event list and the loop and controller texts, parses parameter strings for transposition, volume
 * and track filter, and turns tempo and signature changes into clock values and client notices.
 * Event lines are fixed-column text, and their bars, beats, ticks, counts and status bytes are
 * read and written at those columns through midiUtils and eventline. addBarBeat numbers the song's
 * list and leaves the highest bar in a cache that getHighestBar reuses until the list's id or
 * change count moves. insertEvent, append and import add lines at the end without sorting;
 * sortEvents puts them in tick order and addBarBeat renumbers the bars.
 */
#include "engine/midi.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "base/mutex.h"
#include "base/qr_trace.h"
#include "engine/barbeats.h"
#include "engine/eventline.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"

namespace {

// Sixteen '0' characters plus the terminator, the same size as channelsUsed, so one memcpy marks
// every channel unused and keeps the text terminated.
const char kNoChannels[] = "0000000000000000";

// Leading decimal digits of p, saturating; 0 when p does not start with a digit.
unsigned parseUnsigned(const char* p) {
    unsigned v = 0;
    // The null test only matters on the first pass: a null pointer reads as 0. Reading stops at
    // the first non-digit, so "12:3" gives 12.
    while (p != nullptr && *p >= '0' && *p <= '9') {
        unsigned d = static_cast<unsigned>(*p - '0');
        // v > (UINT_MAX - d) / 10 is exactly the case where v * 10 + d would pass UINT_MAX. Once
        // saturated, v stays at UINT_MAX for every later digit, because the bound is always below
        // UINT_MAX.
        v = v > (UINT_MAX - d) / 10 ? UINT_MAX : v * 10 + d;
        ++p;
    }
    return v;
}

// A null element gives a null text, which the getters below pass on unchanged.
const char* textOf(const DL_ELEMENT* pe) { return pe != nullptr ? pe->content : nullptr; }

// Keeps the event count column five digits wide.
unsigned nextCount(unsigned* counter) {
    // Returns the current count capped at MAX_COUNT and advances only while below it. Once the cap
    // is reached, every later line gets the same count, so counts repeat from then on.
    unsigned c = *counter > midiUtils::MAX_COUNT ? midiUtils::MAX_COUNT : *counter;
    if (*counter < midiUtils::MAX_COUNT) ++*counter;
    return c;
}

// Two lower-case hex digits per byte, high nibble first: the bytes 0x90 0x3c give "903c", and n of
// 0 gives an empty string.
std::string hexBytes(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0f];
    }
    return s;
}

}  // namespace

// A null text leaves 1:1. Otherwise the bar is the leading digits and the beat is the digits after
// the first ':', or beatWithout when there is no colon: "12:3" gives 12:3, and "7" with
// beatWithout 2 gives 7:2.
MidiBar::MidiBar(const char* text, unsigned beatWithout) : bar(1), beat(1) {
    if (text == nullptr) return;
    bar = parseUnsigned(text);
    beat = beatWithout;
    const char* colon = strchr(text, ':');
    if (colon != nullptr) beat = parseUnsigned(colon + 1);
}

MidiBar MidiBar::of(const char* line) {
    return MidiBar(midiUtils::getBar(line), midiUtils::getBeat(line));
}

// A null element passes a null line on to the line form.
MidiBar MidiBar::of(const DL_ELEMENT* pe) { return of(pe != nullptr ? pe->content : nullptr); }

// timer_increment starts at 24 * 240 / 1000 = 5.76 ticks per clock period, that is 240 ticks per
// second, until setQuarterDuration recomputes it.
MIDI::MIDI(const char* fn, IniFileWx* pConf)
    : pimpl(nullptr),
      error(0),
      format(1),
      no_tracks(0),
      division(240),
      timeFormat(0),
      ev_count(0),
      quarter_duration(600000.0),
      timer_corr(1.0),
      timer_increment(clockPeriodMs * 240.0 / 1000.0),
      no_bars(0),
      clocksPerBeat(24),
      taktZaehler(4),
      taktNenner(4),
      track_filter(0),
      reverb(-1),
      signs(0),
      ritardList(nullptr),
      loops(nullptr),
      controllerEvents(nullptr),
      inp_fn(fn != nullptr ? fn : ""),
      events(new DL_LIST()),
      piano(45),
      forte(100),
      mezzoforte(80),
      pianissimo(25),
      fortissimo(125),
      startBar(1),
      startBeat(1),
      endBar(1),
      endBeat(1),
      actualBar(1),
      actualBeat(1),
      ch10Exclude(1),
      sendTexts(1),
      ignoreControlChange(0),
      metroNoBars(0),
      metroNote(51),
      metroChannel(9),
      metroVelocity(75),
      originalTimerIncrement(0.0),
      pTrace(nullptr),
      logging(0),
      notifyClient(1),
      pConfig(pConf) {
    // Every channel starts at full volume, untransposed, with ch_remap -1 in each slot.
    for (int i = 0; i < 16; ++i) {
        volume[i] = 100;
        transposeSteps[i] = 0;
        ch_remap[i] = -1;
    }
    memcpy(channelsUsed, kNoChannels, sizeof(channelsUsed));
}

// The device is closed before the owned texts and the list are freed. loops and controllerEvents
// use delete[] to match the new[] copies made by replaceText.
MIDI::~MIDI() {
    closeDevice();
    delete[] loops;
    delete[] controllerEvents;
    setList(nullptr);
    delete pTrace;
}

// Each call drops the old tracer, so flag 0 leaves none and trace() does nothing from then on.
void MIDI::setLogging(int flag) {
    logging = flag;
    delete pTrace;
    pTrace = nullptr;
    if (flag != 0) {
        pTrace = new QR_TRACE("midi", log_udpServer, log_udpPort);
        trace("trace started for song ", inp_fn.c_str());
    }
}

void MIDI::trace(const char* msg, const char* value) {
    // Writes only when a tracer exists and log_level is above 0; a null value is sent as an empty
    // string.
    if (pTrace != nullptr && log_level > 0) pTrace->trace(msg, value != nullptr ? value : "");
}

// The old list and its lines are deleted first, so pList must not be the list already held. A new
// list has a new id, which misses the highest-bar cache.
void MIDI::setList(DL_LIST* pList) {
    delete events;
    events = pList;
}

// The copy is built outside the lock and only the pointer swap happens under textLock. copyText
// therefore sees either the old text or the new one whole. The old text is freed after the lock is
// released. An empty value becomes null unless keepEmpty is set.
void MIDI::replaceText(char** text, const char* value, bool keepEmpty) {
    char* copy = nullptr;
    if (value != nullptr && (keepEmpty || *value != '\0')) {
        const size_t n = strlen(value);
        copy = new char[n + 1];
        memcpy(copy, value, n + 1);
    }
    {
        std::lock_guard<std::mutex> lock(textLock);
        std::swap(*text, copy);
    }
    delete[] copy;
}

// Copies under textLock, so the returned string stays valid even if replaceText frees the text
// right after.
std::string MIDI::copyText(char* const* text) const {
    std::lock_guard<std::mutex> lock(textLock);
    return *text != nullptr ? std::string(*text) : std::string();
}

// Blanks and tabs are skipped, then an optional sign. Digits stop being added once v passes
// INT_MAX, so the long long cannot overflow. "  +12x" gives 12, "-99999999999" gives INT_MIN, and
// "-2147483648" reaches INT_MIN exactly.
int MIDI::readNumber(const char* s) {
    if (s == nullptr) return 0;
    const char* p = s;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= INT_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int MIDI::readFields(const char* text, const char* seps, long long* values, int n, bool* whole) {
    // Digits stop being added once v exceeds this value, so a longer number stays above 4294967295
    // without wrapping or overflowing long long.
    const long long kHeld = 4294967295LL;
    const char* p = text;
    *whole = false;
    if (p == nullptr) return 0;
    for (int i = 0; i < n; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        // A sign without digits also ends reading here; the return value counts only the numbers
        // already stored.
        if (*p < '0' || *p > '9') return i;
        long long v = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (v <= kHeld) v = v * 10 + (*p - '0');
        }
        values[i] = negative ? -v : v;
        while (*p == ' ' || *p == '\t') ++p;
        *whole = *p == '\0';
        if (i + 1 < n) {
            // seps[i] must follow number i, and no separator is checked after the last one, so
            // seps needs n - 1 characters. With seps "::" and n 3, "3:2:120" returns 3 with *whole
            // true. "3:2" returns 2, also with *whole true, because the text ends where the next
            // ':' was expected.
            if (*p != seps[i]) return i + 1;
            ++p;
        }
    }
    return n;
}

bool MIDI::readWholeNumber(const char* s, long long* value) {
    long long v = 0;
    bool whole = false;
    // With n of 1 the empty separator string is never read. "12 " is accepted, while "12x" and ""
    // are refused.
    if (readFields(s, "", &v, 1, &whole) != 1 || !whole) return false;
    *value = v;
    return true;
}

unsigned long MIDI::tickOfPosition(DL_LIST* pList, unsigned bar, unsigned beat) const {
    return midiUtils::tickOfPosition(pList, division, static_cast<unsigned>(taktZaehler),
                                     static_cast<unsigned>(taktNenner), bar, beat);
}

unsigned long MIDI::tickAfter(DL_LIST* pList, const MidiBar& last) const {
    // The end of the bar is the upper bound. The min keeps the next beat's start from reaching
    // into the following bar, and a beat of 0 is treated as 1.
    const unsigned long barEnd = tickOfPosition(pList, last.bar + 1, 1);
    if (last.beat == MidiBar::WHOLE_BAR) return barEnd;
    return std::min(barEnd, tickOfPosition(pList, last.bar, std::max(last.beat, 1u) + 1));
}

bool MIDI::editPosition(DL_LIST* pList, long long bar, long long beat) const {
    // For the song's own list the cached highest bar is used; another list is counted by
    // midiUtils. A list with no numbered bars still allows bar 1.
    unsigned highest = pList == events ? getHighestBar() : midiUtils::getNoBars(pList);
    long long lastBar = highest > 1 ? highest : 1;
    if (bar < 1 || bar > lastBar || beat < 1 || beat > midiUtils::MAX_BEAT) return false;
    // A beat that the bar's signature does not have would fall into a later
    // bar, or after the song.
    if (beat == 1) return true;
    unsigned b = static_cast<unsigned>(bar);
    return tickOfPosition(pList, b, static_cast<unsigned>(beat)) < tickOfPosition(pList, b + 1, 1);
}

// Only the low byte is written: 0x1a3 gives "a3". The call does nothing when the line is shorter
// than col + 2.
void MIDI::putHex2(DL_ELEMENT* pe, int col, unsigned value) {
    static const char digits[] = "0123456789abcdef";
    if (pe == nullptr || col < 0 || !eventline::hasChars(pe->content, col + 2)) return;
    pe->content[col] = digits[(value >> 4) & 0x0f];
    pe->content[col + 1] = digits[value & 0x0f];
}

// Clamped to 10–250 percent: 150 gives timer_corr 1.5, and 5 is raised to 10, giving 0.1.
void MIDI::setTempo(unsigned tempo_proz) {
    if (tempo_proz < 10) tempo_proz = 10;
    if (tempo_proz > 250) tempo_proz = 250;
    timer_corr = tempo_proz / 100.0;
}

void MIDI::setTranspose(short halftones) {
    for (int i = 0; i < 16; ++i) transposeSteps[i] = halftones;
}

static short clampShort(int v) {
    if (v > SHRT_MAX) return SHRT_MAX;
    if (v < SHRT_MIN) return SHRT_MIN;
    return static_cast<short>(v);
}

// Every channel is reset first, so the one-channel form leaves the others untransposed. "3" shifts
// all channels up 3. "-2/10" sets only index 9 to -2. "5/20" is clamped to channel 16. "/4" and
// "5/" leave all channels at 0.
void MIDI::setTranspose(const char* params) {
    setTranspose(static_cast<short>(0));
    if (params == nullptr) return;
    const char* slash = strchr(params, '/');
    if (slash == nullptr) {
        setTranspose(clampShort(readNumber(params)));
        return;
    }
    if (slash == params || slash[1] == '\0') return;
    int channel = readNumber(slash + 1);
    if (channel < 1) channel = 1;
    if (channel > 16) channel = 16;
    transposeSteps[channel - 1] = clampShort(readNumber(params));
}

void MIDI::setTrackFilter(const char* filterdef) {
    setLastProcedure("MIDI::setTrackFilter()");
    // A null definition clears the mask.
    track_filter = filterdef != nullptr
                       ? static_cast<unsigned>(midiUtils::bitMaskFromString(filterdef, 1))
                       : 0;
}

bool MIDI::channelFilterDefined(int channel) const {
    // The channel is masked to 4 bits, so 17 tests bit 1.
    return ((track_filter >> (static_cast<unsigned>(channel) & 15)) & 1) != 0;
}

void MIDI::setVolume(unsigned channel, int vol_percent) {
    setLastProcedure("MIDI::setVolume() 1");
    if (vol_percent < 0) vol_percent = 0;
    if (vol_percent > 100) vol_percent = 100;
    volume[channel & 15] = vol_percent;
}

// All channels are reset to 100 first. Without '/', one clamped volume goes to all 16 channels.
// Otherwise the text is read as comma-separated "volume/channel" items with a 1-based channel:
// "80/1,60/10" sets index 0 to 80 and index 9 to 60. An item with nothing before or after its '/'
// is skipped, and an empty item ends the list.
void MIDI::setVolume(const char* volStr) {
    setLastProcedure("MIDI::setVolume() 2");
    for (int i = 0; i < 16; ++i) volume[i] = 100;
    if (volStr == nullptr || *volStr == '\0') return;
    if (strchr(volStr, '/') == nullptr) {
        for (unsigned i = 0; i < 16; ++i) setVolume(i, readNumber(volStr));
        return;
    }
    const char* item = volStr;
    for (int n = 0; n < 16 && *item != '\0'; ++n) {
        const char* comma = strchr(item, ',');
        std::string text = comma != nullptr ? std::string(item, comma) : std::string(item);
        if (text.empty()) break;
        size_t slash = text.find('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < text.size()) {
            const auto channel = static_cast<unsigned>(readNumber(text.c_str() + slash + 1));
            setVolume(channel - 1U, readNumber(text.c_str()));
        }
        if (comma == nullptr) break;
        item = comma + 1;
    }
}

void MIDI::takeOpeningSignature() {
    short numerator = 4;
    short denominator = 4;
    // Only lines at tick 0 are looked at, and the last valid signature there wins.
    for (DL_ELEMENT* pe = events != nullptr ? events->get_start() : nullptr; pe != nullptr;
         pe = pe->get_next()) {
        const char* line = pe->content;
        // The denominator's power sits at column 38, so a line needs 40 characters to hold both
        // hex fields.
        if (line == nullptr || strnlen(line, 40) < 40) continue;
        if (midiUtils::getTimestamp(line) > 0) break;
        if (strncmp(line + midiUtils::COL_STATUS, "ff58", 4) != 0) continue;
        const unsigned top = midiUtils::decode_hex(line, 36);
        const unsigned power = midiUtils::decode_hex(line, 38);
        // Only signatures the song can number its bars with.
        if (top == 0 || power > 5) continue;
        numerator = static_cast<short>(top);
        // The denominator is stored as a power of two: power 3 gives 8.
        denominator = static_cast<short>(1 << power);
    }
    taktZaehler = numerator;
    taktNenner = denominator;
}

void MIDI::setMeasure(short fract1, short fract2, short cpb) {
    taktZaehler = fract1;
    taktNenner = fract2;
    clocksPerBeat = cpb;
    sendMeasure(fract1, fract2);
}

void MIDI::sendMeasure(short numerator, short denominator) {
    std::string reply =
        "INFO=Measure=" + std::to_string(numerator) + "/" + std::to_string(denominator);
    if (midiUtils::output2Client(reply.c_str()) < 0) error = 1;
}

// bpm is 60,000,000 divided by the microseconds per quarter, truncated when sent: 500000 gives
// "INFO=Bpm=120", and 600001 gives 99. The increment is recomputed even when the send fails.
void MIDI::setQuarterDuration(long dur) {
    if (dur <= 0) return;
    quarter_duration = static_cast<double>(dur);
    double bpm = 1000000.0 / static_cast<double>(dur) * 60.0;
    std::string reply = "INFO=Bpm=" + std::to_string(static_cast<int>(bpm));
    if (midiUtils::output2Client(reply.c_str()) < 0) error = 1;
    timer_increment = incrementFor(quarter_duration);
}

// Quarters per second times ticks per quarter gives ticks per second, which is then scaled to one
// clock period. With 500000 µs and division 240 this is 2 * 240 * 0.024 = 11.52 ticks per period.
double MIDI::incrementFor(double quarter) const {
    const double bpm = 1000000.0 / quarter * 60.0;
    return bpm / 60.0 * division * clockPeriodMs / 1000.0;
}

unsigned MIDI::addBarBeat(DL_LIST* list) {
    setLastProcedure("addBarBeat(pList)");
    if (list == nullptr || list->get_start() == nullptr) return 0;
    // Numbering runs under the named "ADDBARBEAT" mutex. The cache is updated only after
    // unlocking, and only for the song's own list, using the highest bar found in the same pass.
    Mutex mutex("ADDBARBEAT");
    mutex.setlock();
    unsigned highest = 0;
    unsigned last = midiUtils::addBarBeat(list, division, static_cast<unsigned>(taktZaehler),
                                          static_cast<unsigned>(taktNenner), &highest);
    mutex.unlock();
    if (list == events) keepLastBar(highest);
    return last + 1;
}

unsigned MIDI::addBarBeat() {
    unsigned bars = addBarBeat(events);
    // The bar count is capped to fit the short no_bars. channelsUsed is rebuilt because the list
    // was just renumbered.
    no_bars = static_cast<short>(bars > SHRT_MAX ? SHRT_MAX : bars);
    updateChannelsUsed();
    return bars;
}

void MIDI::updateChannelsUsed() {
    memcpy(channelsUsed, kNoChannels, sizeof(channelsUsed));
    if (events == nullptr) return;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::hasChars(pe->content, 32)) continue;
        unsigned status = midiUtils::getType(pe->content);
        // Any 0x9n status marks channel n, zero-velocity note-ons included: status 0x93 sets
        // character 3.
        if ((status & 0xf0) == 0x90) channelsUsed[status & 0x0f] = '1';
    }
}

void MIDI::sortEvents() {
    setLastProcedure("MIDI::sortEvents");
    // Tick and event count only: lines past the 99,999th, whose count column is
    // full, keep their order at equal ticks.
    if (events != nullptr) events->sort(14);
}

unsigned MIDI::getBar(DL_ELEMENT* pe) const { return midiUtils::getBar(textOf(pe)); }

unsigned MIDI::getBeat(DL_ELEMENT* pe) const { return midiUtils::getBeat(textOf(pe)); }

// A null element gives 1; otherwise the five decimal digits of the count column are read.
unsigned MIDI::getEventCount(DL_ELEMENT* pe) const {
    const char* text = textOf(pe);
    if (text == nullptr) return 1;
    return static_cast<unsigned>(eventline::decimalAt(text, midiUtils::COL_COUNT, 5));
}

unsigned MIDI::getLastBar() const {
    unsigned highest = getHighestBar();
    return highest > 1 ? highest : 1;
}

unsigned MIDI::getHighestBar() const {
    if (events == nullptr) return 0;
    // The cache holds only while both the list id and its change count match. A miss walks every
    // line for the highest bar and stores it, using the mutable fields so const callers can
    // refresh it.
    if (events->listId() == lastBarList_ && events->changeCount() == lastBarChanges_)
        return highestBar_;
    unsigned highest = 0;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        unsigned bar = getBar(pe);
        if (bar > highest) highest = bar;
    }
    keepLastBar(highest);
    return highest;
}

void MIDI::keepLastBar(unsigned highest) const {
    // Needs a non-null events list; both callers check this before calling.
    lastBarList_ = events->listId();
    lastBarChanges_ = events->changeCount();
    highestBar_ = highest;
}

DL_ELEMENT* MIDI::getEventFromBar(DL_LIST* pList, unsigned bar_no, unsigned beat_no,
                                  int last_flag) const {
    // Any non-zero flag is passed on as 1.
    return midiUtils::getEventFromBar(pList, bar_no, beat_no, last_flag != 0 ? 1 : 0);
}

DL_ELEMENT* MIDI::getEventFromBar(unsigned bar_no, unsigned beat_no, int last_flag) const {
    return getEventFromBar(events, bar_no, beat_no, last_flag);
}

DL_ELEMENT* MIDI::getNextAudibleEvent(unsigned bar_no, unsigned beat_no) const {
    // The first sounding note-on at or after bar:beat (a note-on with
    // velocity 0 ends a note).
    if (events == nullptr) return nullptr;
    // The match is the first one in list order, so this finds the earliest note only on a sorted
    // list.
    const MidiBar from(bar_no, beat_no == 0 ? 1 : beat_no);
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (eventline::isSoundingNoteOn(pe->content) && from <= MidiBar::of(pe)) return pe;
    }
    return nullptr;
}

BarBeats MIDI::barBeats() const { return BarBeats(static_cast<unsigned>(taktZaehler), events); }

DL_ELEMENT* MIDI::getNoteOff(DL_ELEMENT* pNoteOn) const {
    if (pNoteOn == nullptr) return nullptr;
    return midiUtils::getNoteOff(events, pNoteOn);
}

double MIDI::makeEventTime(unsigned long timestamp) const { return static_cast<double>(timestamp); }

// The tick is scaled by the tempo factor: 1000 at 150 percent gives 1500.
double MIDI::makeActualTime(unsigned long tv) const { return static_cast<double>(tv) * timer_corr; }

void MIDI::setReverb(int level) { reverb = clampShort(level); }

void MIDI::setChannelRemapping(const short* newch) {
    if (newch == nullptr) return;
    // newch must hold 16 entries.
    for (int i = 0; i < 16; ++i) ch_remap[i] = newch[i];
}

unsigned MIDI::getNoUsedTracks() const {
    unsigned highest = 0;
    if (events == nullptr) return 1;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::hasChars(pe->content, 32)) continue;
        unsigned status = midiUtils::getType(pe->content);
        // Only channel messages (0x80–0xef) count. Lines on channels 0 and 9 give 10, and a list
        // without channel lines gives 1.
        if (status >= 0x80 && status <= 0xef && (status & 0x0f) > highest) highest = status & 0x0f;
    }
    return highest + 1;
}

unsigned long MIDI::getTimestampFromBar(DL_LIST* pEvents, unsigned barno) const {
    if (pEvents == nullptr) return 0;
    unsigned long last = 0;
    for (DL_ELEMENT* pe = pEvents->get_start(); pe != nullptr; pe = pe->get_next()) {
        // Returns the tick of the first line whose bar reaches barno. When no line does, it
        // returns the tick of the last line of at least 20 characters, and 0 for an empty list.
        if (!eventline::hasChars(pe->content, 20)) continue;
        last = midiUtils::getTimestamp(pe->content);
        if (midiUtils::getBar(pe->content) >= barno) return last;
    }
    return last;
}

unsigned MIDI::getEventNoFromBar(unsigned bar_no) const {
    unsigned count = 0;
    if (events == nullptr) return 0;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        // The count of the last line before bar_no, or 0 when the first line already lies in or
        // after it.
        if (getBar(pe) >= bar_no) break;
        count = getEventCount(pe);
    }
    return count;
}

void MIDI::insertEvent(long timestamp, const char* evbuf, int ldat) {
    setLastProcedure("MIDI::insertEvent()");
    if (events == nullptr || evbuf == nullptr || ldat < 0) return;
    // A negative time goes in at tick 0; a tick past MAX_TICK drops the event entirely.
    unsigned long tick = timestamp < 0 ? 0 : static_cast<unsigned long>(timestamp);
    if (tick > midiUtils::MAX_TICK) return;
    std::string line = midiUtils::makeEvent(tick, nextCount(&ev_count), 0, 0, 0, 0);
    // makeEvent ends with the status byte; the bytes given carry their own status.
    line.resize(midiUtils::COL_STATUS);
    // The raw bytes follow the status column as hex: 0x90 0x3c 0x64 become "903c64". The line is
    // appended unsorted.
    line += hexBytes(reinterpret_cast<const unsigned char*>(evbuf), static_cast<size_t>(ldat));
    events->append(line.c_str());
}

int MIDI::append(MIDI* pm2) {
    if (events == nullptr || pm2 == nullptr || pm2->events == nullptr ||
        pm2->events->get_start() == nullptr) {
        return -1;
    }
    DL_ELEMENT* last = events->get_end();
    // A trailing end-of-track meta event (ff with data 2f) is removed and freed, so the appended
    // lines follow on instead of lying after the song's end.
    if (last != nullptr && midiUtils::getType(last->content) == 0xff &&
        eventline::byteAt(last->content, midiUtils::COL_DATA) == 0x2f) {
        events->remove(last);
        delete last;
        last = events->get_end();
    }
    unsigned long offset = last != nullptr ? midiUtils::getTimestamp(last->content) : 0;
    for (DL_ELEMENT* pe = pm2->events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::hasChars(pe->content, midiUtils::COL_DATA)) continue;
        // Ticks are shifted by the last remaining line's tick, so a line at 480 after a song
        // ending at 1920 lands at 2400. Overflowing ticks are capped at MAX_TICK rather than
        // dropped.
        unsigned long tick = offset + midiUtils::getTimestamp(pe->content);
        if (tick > midiUtils::MAX_TICK) tick = midiUtils::MAX_TICK;
        std::string line = midiUtils::makeEvent(tick, nextCount(&ev_count), 0, 0, 0, 0);
        line.resize(midiUtils::COL_STATUS);
        line += pe->content + midiUtils::COL_STATUS;
        events->append(line.c_str());
    }
    if (pm2->no_tracks > no_tracks) no_tracks = pm2->no_tracks;
    return 0;
}

int MIDI::import() {
    setLastProcedure("MIDI::import()");
    // Returns -1 when the file cannot be opened and -2 for a bad header or division. All lines are
    // read before any field changes, so a refusal leaves the song as it was.
    std::ifstream in(inp_fn, std::ios::binary);
    if (!in) return -1;
    std::string header[4];
    // Four "key=value" header lines, in order: file name, format, track count, division. Only the
    // text after the first '=' is kept.
    for (std::string& h : header) {
        if (!std::getline(in, h)) return -2;
        size_t eq = h.find('=');
        if (eq == std::string::npos) return -2;
        h = h.substr(eq + 1);
        while (!h.empty() && (h.back() == '\r' || h.back() == '\n')) h.pop_back();
    }
    int newDivision = readNumber(header[3].c_str());
    if (newDivision <= 0 || newDivision > SHRT_MAX) return -2;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        size_t cut = 0;
        while (cut < line.size() && static_cast<unsigned char>(line[cut]) >= 0x20) ++cut;
        line.resize(cut);
        if (line.size() >= 15) lines.push_back(line.substr(15));
    }
    inp_fn = header[0];
    format = clampShort(readNumber(header[1].c_str()));
    no_tracks = clampShort(readNumber(header[2].c_str()));
    division = static_cast<short>(newDivision);
    if (events == nullptr) events = new DL_LIST();
    // Lines are added to any list already held rather than replacing it.
    for (const std::string& l : lines) events->append(l.c_str());
    return 0;
}

unsigned MIDI::getDuration(unsigned long ts1, unsigned long ts2, unsigned* pFlag) const {
    unsigned points = 0;
    // Reversed timestamps count as 0 ticks. When midiUtils finds no note value, the result falls
    // back to 32 with no dots.
    unsigned long ticks = ts2 > ts1 ? ts2 - ts1 : 0;
    unsigned value = midiUtils::getDuration(ticks, division, &points);
    if (value == 0) {
        value = 32;
        points = 0;
    }
    if (pFlag != nullptr) *pFlag = points;
    return value;
}

unsigned MIDI::getNoteDuration(DL_ELEMENT* pNoteOn, unsigned* pFlag) const {
    unsigned long ticks = midiUtils::getDurationTicks(events, pNoteOn);
    return getDuration(0, ticks, pFlag);
}

void MIDI::reset() {
    setLastProcedure("MIDI::reset()");
    // Without an open device this and closeDevice do nothing.
    if (pimpl != nullptr) pimpl->reset();
}

void MIDI::closeDevice() {
    if (pimpl != nullptr) pimpl->closeDevice();
}
