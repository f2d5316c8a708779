/*
 * Reads a Standard MIDI File into the song's event list as text lines of hex bytes. readHeader and
 * readTracks each open the file by fileName, and both go through readHeaderKernel, which leaves
 * the descriptor at the first chunk and stores the track count in headerTracks. readTracks then
 * takes each chunk from readTrack and passes it to analyzeTrack, which splits it into events.
 * dispatchEvent sends channel events to fixedEvent and system, meta and sysex events to
 * variableEvent, and both end in keepEvent, which appends one line per event. Once all tracks are
 * read, the runs of lines are merged into tick order, but only if the list was empty beforehand.
 * readDump, addTextEvent and the five-argument keepEvent add lines by other routes, numbered by
 * evCount rather than the song's ev_count.
 */
#include "formats/midireader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_bytes.h"
#include "formats/smf_merge.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace {

// Clamps value so it fits a fixed-width field of an event line; for example, saturate(7, 5) gives
// 5.
unsigned saturate(unsigned long value, unsigned long limit) {
    return static_cast<unsigned>(value > limit ? limit : value);
}

}  // namespace

// Takes the song's division as basicDuration when it is positive, and 240 otherwise. The reader
// owns tempList and pProp, and the destructor deletes them; pTrace stays null until setLogging is
// called.
MidiReader::MidiReader(const char* name, MIDI* song)
    : pm(song),
      channel(0),
      evCount(0),
      basicDuration(song != nullptr && song->division > 0 ? song->division : 240),
      duration(4),
      resolutionUnits(4),
      barNo(1),
      beatNo(1),
      velocity(85),
      taktZaehler(4),
      taktNenner(4),
      note(0),
      noChannels(0),
      key(0),
      grouping(0),
      groupPart(0),
      loopStart(0),
      loopEnd(0),
      inChord(0),
      inTie(0),
      octave(0),
      ignore(0),
      hasContinuation(0),
      timestamp(0),
      shortenActual(0),
      shortenFollowing(0),
      raiseNote(0),
      aufloesung(0),
      keyName("c"),
      keyMode("major"),
      readPos(0),
      tempList(new DL_LIST()),
      pProp(new IniFileWx()),
      fileName(name != nullptr ? name : ""),
      pTrace(nullptr) {}

MidiReader::~MidiReader() {
    delete pTrace;
    delete tempList;
    delete pProp;
}

// Replaces any existing tracer; a level of 0 leaves none, and every trace call then does nothing.
void MidiReader::setLogging(int level) {
    delete pTrace;
    pTrace = nullptr;
    if (level != 0) pTrace = new QR_TRACE("MidiReader", log_udpServer, log_udpPort);
}

void MidiReader::trace(const char* msg) {
    if (pTrace != nullptr) pTrace->trace(msg);
}

void MidiReader::trace(const char* msg, const char* value) {
    if (pTrace != nullptr) pTrace->trace(msg, value);
}

void MidiReader::trace(const char* msg, long value) {
    if (pTrace != nullptr) pTrace->trace(msg, value);
}

// Returns the descriptor, -1 for an empty name, or -2 when open fails; O_CLOEXEC keeps the
// descriptor out of processes started by exec.
int MidiReader::openBinaryFile(const char* name) {
    setLastProcedure("MidiReader::openBinaryFile()");
    if (name == nullptr || *name == '\0') return -1;
    int fd = ::open(platform::toLocalPath(name).c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -2 : fd;
}

int MidiReader::closeBinaryFile(int fd) {
    setLastProcedure("MidiReader::closeBinaryFile()");
    if (fd >= 0) ::close(fd);
    return 0;
}

// Reads until count bytes have arrived, the file ends, or an error occurs, and retries reads
// interrupted by EINTR. An error after some bytes have been read returns those bytes, so the
// caller sees a short read; -1 comes back only when nothing was read.
long MidiReader::readBinaryBuf(int fd, void* buffer, size_t count) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// Gives 0 and sets *failed on a short read, but never clears *failed, so callers must start it at
// 0.
unsigned MidiReader::readByte(int fd, int* failed) {
    unsigned char b = 0;
    if (readBinaryBuf(fd, &b, 1) != 1) {
        if (failed != nullptr) *failed = 1;
        return 0;
    }
    return b;
}

// Most significant byte first, so the bytes 0x01 0x02 give 258. On failure it returns the bytes
// read so far.
unsigned long MidiReader::readBigEndian(int fd, int count, int* failed) {
    unsigned long value = 0;
    for (int i = 0; i < count; ++i) {
        int bad = 0;
        unsigned b = readByte(fd, &bad);
        if (bad) {
            if (failed != nullptr) *failed = 1;
            return value;
        }
        value = value << 8 | b;
    }
    return value;
}

unsigned MidiReader::readShort(int fd, int* failed) {
    return static_cast<unsigned>(readBigEndian(fd, 2, failed));
}

unsigned long MidiReader::readLong(int fd, int* failed) { return readBigEndian(fd, 4, failed); }

int MidiReader::readHeader() {
    setLastProcedure("MidiReader::readHeader()");
    trace("entering MidiReader::readHeader() for file=",
          pm != nullptr ? pm->inp_fn.c_str() : fileName.c_str());
    // Opens fileName; pm->inp_fn appears only in the trace above.
    int fd = openBinaryFile(fileName.c_str());
    if (fd < 0) {
        trace("ERROR: cannot open the Midi file");
        return -1;
    }
    int result = readHeaderKernel(fd);
    if (result < 0) trace("ERROR: wrong Midi file format");
    closeBinaryFile(fd);
    return result;
}

// Each header field has its own negative code. pm's fields are stored before their failure check,
// so a short read can leave them with partial values. headerTracks keeps the full count, while
// pm->no_tracks is clamped to SHRT_MAX. Returns 1 on success.
int MidiReader::readHeaderKernel(int fd) {
    setLastProcedure("MidiReader::readHeaderKernel");
    if (pm == nullptr) return -2;
    char magic[4];
    if (readBinaryBuf(fd, magic, 4) != 4) return -2;
    if (memcmp(magic, "MThd", 4) != 0) return -3;
    int failed = 0;
    unsigned long headerLength = readLong(fd, &failed);
    if (failed) return -4;
    unsigned format = readShort(fd, &failed);
    pm->format = static_cast<short>(format);
    if (failed) return -5;
    unsigned tracks = readShort(fd, &failed);
    headerTracks = tracks;
    pm->no_tracks = static_cast<short>(std::min<unsigned>(tracks, SHRT_MAX));
    if (failed) return -6;
    unsigned division = readShort(fd, &failed);
    pm->division = static_cast<short>(division);
    if (failed) return -7;
    // Bars, beats and the play clock divide by the division; time-code divisions
    // (top bit set) count frames, not quarters.
    if (division == 0 || (division & 0x8000) != 0) return DIVISION_UNUSABLE;
    // A longer header carries fields of later versions: skip them. A header
    // that runs past the end of the file leaves no room for any track.
    if (headerLength > 6) {
        struct stat st;
        // The 8 is the magic and length bytes in front of the header data. For a declared length
        // of 10, the file needs at least 18 bytes, and the 4 bytes past the 6 already read are
        // skipped.
        if (fstat(fd, &st) != 0 || static_cast<unsigned long>(st.st_size) < 8 + headerLength) {
            return HEADER_PAST_END;
        }
        lseek(fd, static_cast<off_t>(headerLength - 6), SEEK_CUR);
    }
    trace("MIDI Header");
    trace("\tformat     =", static_cast<long>(format));
    trace("\tno. tracks =", static_cast<long>(tracks));
    trace("\tdivision   =", static_cast<long>(division));
    return 1;
}

int MidiReader::readTracks() {
    setLastProcedure("MidiReader::readTracks()");
    trace("entering MidiReader::readTracks() for file=",
          pm != nullptr ? pm->inp_fn.c_str() : fileName.c_str());
    int fd = openBinaryFile(fileName.c_str());
    if (fd < 0) {
        trace("ERROR: cannot open the Midi file");
        return -1;
    }
    int result = 0;
    // Both are reset on each call, so they describe only this read.
    endsEarly = false;
    damagedTrack = -1;
    try {
        result = readHeaderKernel(fd);
        if (result >= 0) {
            const unsigned tracks = headerTracks;
            // The first line of each chunk, for the merge into tick order.
            std::vector<DL_CHAIN*> runs;
            // When the list already held lines, the new ones are appended after them and never
            // merged.
            const bool merge = pm->events->get_start() == nullptr;
            unsigned i = 0;
            int fault = 0;
            for (; i < tracks; ++i) {
                trace("\nreading track no=", static_cast<long>(i));
                unsigned long length = 0;
                unsigned char* data = readTrack(fd, &length);
                if (data == nullptr) {
                    // Fewer track chunks than the header announces.
                    trace("ERROR readTracks(): cannot read the track");
                    endsEarly = true;
                    break;
                }
                // The chunk's first new line is the one after the list's old end, or the list's
                // start if the list was empty; a chunk that adds no lines adds no run.
                DL_CHAIN* before = pm->events->end;
                int analysed = analyzeTrack(i, data, length);
                delete[] data;
                DL_CHAIN* first = before != nullptr ? before->next : pm->events->start;
                if (first != nullptr) runs.push_back(first);
                if (chunkCut) endsEarly = true;
                if (analysed == NO_STATUS || analysed == EVENT_CUT) {
                    // What was read stays; the next tracks are read.
                    trace("Track cannot be read to its end, no. ", static_cast<long>(i));
                    // The first damaged track is recorded only when its chunk was not cut short,
                    // because endsEarly already covers a cut chunk; fault keeps the first code
                    // seen.
                    if (!chunkCut && damagedTrack < 0) damagedTrack = static_cast<int>(i);
                    if (fault == 0) fault = analysed;
                } else if (analysed < 0) {
                    trace("Error in track no. ", static_cast<long>(i));
                    result = analysed;
                    break;
                }
            }
            // Fails only when no chunk gave a single line; the result is then the first fault, or
            // EVENT_CUT when the chunks simply ran out.
            if (result >= 0 && runs.empty() && (endsEarly || damagedTrack >= 0)) {
                // Nothing could be read at all.
                result = fault != 0 ? fault : EVENT_CUT;
            }
            if (result >= 0) {
                // The result is the number of chunks read: if the header announces 3 and only 2
                // are found, the result is 2.
                result = static_cast<int>(i);
                if (merge) mergeTrackRuns(pm->events, runs);
            }
        }
    } catch (...) {
        platform::showMessage("General Exception in MidiReader::readTracks()", "Message");
        result = -2;
    }
    closeBinaryFile(fd);
    return result;
}

// Skips chunks whose magic is not MTrk, and caps the declared length at what is left of the file.
// It allocates at least one byte, so an empty chunk still gives a non-null buffer, which the
// caller frees with delete[]. It returns null at the end of the file, on an unreadable length, or
// when allocation fails.
unsigned char* MidiReader::readTrack(int fd, unsigned long* length) {
    setLastProcedure("MidiReader::readTrack()");
    if (length != nullptr) *length = 0;
    for (;;) {
        char magic[4];
        if (readBinaryBuf(fd, magic, 4) != 4) return nullptr;
        int failed = 0;
        unsigned long declared = readLong(fd, &failed);
        if (failed) return nullptr;
        // A chunk can hold no more than what is left of the file.
        struct stat st;
        off_t here = lseek(fd, 0, SEEK_CUR);
        unsigned long left = 0;
        // If fstat or lseek fails, left stays 0, so any chunk with a nonzero declared length
        // counts as cut and is read as empty.
        if (fstat(fd, &st) == 0 && here >= 0 && st.st_size > here) {
            left = static_cast<unsigned long>(st.st_size - here);
        }
        unsigned long wanted = std::min(declared, left);
        chunkCut = declared > left;
        if (memcmp(magic, "MTrk", 4) != 0) {
            trace("ERROR: wrong track magic word");
            lseek(fd, static_cast<off_t>(wanted), SEEK_CUR);
            continue;
        }
        unsigned char* data = new (std::nothrow) unsigned char[wanted > 0 ? wanted : 1];
        if (data == nullptr) return nullptr;
        long got = wanted > 0 ? readBinaryBuf(fd, data, wanted) : 0;
        if (length != nullptr) *length = got > 0 ? static_cast<unsigned long>(got) : 0;
        return data;
    }
}

namespace {

// Data bytes of the system messages that a track holds only by mistake (F1 to
// F6, F8 to FE): MIDI time code quarter frame and song select take one, song
// position two.
unsigned systemDataBytes(unsigned status) {
    switch (status) {
        case 0xf1:
        case 0xf3:
            return 1;
        case 0xf2:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

// Returns the byte count of the last delta time on success, or a negative code. Once the
// end-of-track event has been seen, a later failure still counts as success.
int MidiReader::analyzeTrack(unsigned trackNo, const unsigned char* data, unsigned long length) {
    setLastProcedure("MidiReader::analyzeTrack 0");
    trace("entering MidiReader::analyzeTrack(): track no.=", static_cast<long>(trackNo));
    try {
        unsigned long tick = 0;
        unsigned long pos = 0;
        // The channel status that data bytes without a status of their own take.
        unsigned running = 0;
        int lastDeltaBytes = 0;
        // What follows an end-of-track event is read as far as it goes.
        bool ended = false;
        // Per event only the entries of fixedEvent, variableEvent and keepEvent
        // are recorded for the crash text; a record per step would cost more
        // than the reading itself.
        while (data != nullptr && pos < length) {
            unsigned long delta = 0;
            int used =
                midiUtils::readVar(reinterpret_cast<const char*>(data + pos), &delta, length - pos);
            // readVar returns 0 when the quantity does not fit in the bytes that are left.
            if (used == 0) return ended ? lastDeltaBytes : EVENT_CUT;
            pos += static_cast<unsigned long>(used);
            lastDeltaBytes = used;
            tick += delta;
            if (tick > midiUtils::MAX_TICK) return TICK_TOO_LARGE;
            if (pos >= length) return ended ? lastDeltaBytes : EVENT_CUT;
            unsigned status = running;
            if (data[pos] & 0x80) {
                status = data[pos++];
                // Only channel statuses (below F0) become the running status; system and meta
                // events leave it as it was.
                if (status < 0xf0) running = status;
            } else if (running == 0) {
                return ended ? lastDeltaBytes : NO_STATUS;
            }
            if (status > 0xf0 && status != 0xf7 && status != 0xff) {
                // A stray system message: passed over with its data bytes.
                for (unsigned n = systemDataBytes(status);
                     n > 0 && pos < length && data[pos] < 0x80; --n) {
                    ++pos;
                }
                continue;
            }
            const unsigned long avail = length - pos;
            // Checked before dispatch because keepEvent drops the end-of-track line itself.
            const bool endMark = status == 0xff && avail > 0 && data[pos] == 0x2f;
            unsigned long consumed = dispatchEvent(data + pos, avail, tick, status);
            if (consumed == 0) return ended ? lastDeltaBytes : EVENT_CUT;
            if (endMark) ended = true;
            pos += consumed;
        }
        setLastProcedure("MidiReader::analyzeTrack 12");
        return lastDeltaBytes;
    } catch (...) {
        platform::showMessage("General Exception in MidiReader::analyzeTrack()", "Message");
        return -2;
    }
}

// Returns the bytes used after the status, or 0 if the event runs past avail. For example, 0xC3
// gives kind 0xC0, index 4, and one data byte. Control and program changes that the song ignores
// still consume their data bytes, so parsing stays in step.
unsigned long MidiReader::dispatchEvent(const unsigned char* data, unsigned long avail,
                                        unsigned long tick, unsigned status) {
    // Data bytes of the channel events, by the status's high half 8 to E.
    static const unsigned kDataBytes[7] = {2, 2, 2, 2, 1, 1, 2};
    const unsigned kind = status & 0xf0;
    if (kind < 0xf0) {
        const unsigned index = (kind >> 4) - 8;
        const unsigned needed = kDataBytes[index];
        if (avail < needed) return 0;
        if (kind == 0xb0 && (pm->ignoreControlChange & 1) != 0) return needed;
        if (kind == 0xc0 && (pm->ignoreControlChange & 2) != 0) return needed;
        return fixedEvent(data, tick, needed + 1, status);
    }
    return variableEvent(data, tick, status, avail);
}

unsigned MidiReader::fixedEvent(const unsigned char* data, unsigned long tick, unsigned length,
                                unsigned status) {
    setLastProcedure("MidiReader::fixedEvent 0");
    // Equals length minus the status byte, at most 2 so that it fits bytes: a length of 3 gives 2,
    // 2 gives 1, and 1 or less gives 0.
    unsigned count = length > 1 ? (length > 3 ? 2 : length - 1) : 0;
    // Only the first data byte is told from a status by its top bit; the event
    // line takes data bytes of 0 to 127.
    unsigned char bytes[2];
    for (unsigned i = 0; i < count; ++i) bytes[i] = data[i] > 127 ? 127 : data[i];
    keepEvent(bytes, tick, status, count);
    return count;
}

unsigned long MidiReader::variableEvent(const unsigned char* data, unsigned long tick,
                                        unsigned status, unsigned long avail) {
    setLastProcedure("MidiReader::variableEvent");
    // Meta events have a type byte before their length, while F0 and F7 sysex events start with
    // the length. For FF 03 05 followed by 5 bytes, the count is 1 + 1 + 5 = 7.
    unsigned long typeBytes = status == 0xff ? 1 : 0;
    if (avail <= typeBytes) return 0;
    unsigned long length = 0;
    int lengthBytes = midiUtils::readVar(reinterpret_cast<const char*>(data + typeBytes), &length,
                                         avail - typeBytes);
    if (lengthBytes == 0) return 0;
    unsigned long count = typeBytes + static_cast<unsigned long>(lengthBytes) + length;
    if (count > avail) return 0;
    keepEvent(data, tick, status, count);
    return count;
}

void MidiReader::keepEvent(const unsigned char* data, unsigned long tick, unsigned status,
                           unsigned long count) {
    setLastProcedure("MidiReader::keepEvent 0");
    // The end-of-track meta event is never stored as a line.
    if (status == 0xff && count > 0 && data[0] == 0x2f) return;
    // lineBuf is reused for every event; the line is the head plus two hex digits per byte.
    lineBuf.resize(smf::kEventHeadLength + 2 * count);
    char* out = &lineBuf[0];
    // Lines past the 99,999th keep the file order through the stable sort.
    out = smf::putEventHead(out, tick, saturate(pm->ev_count, midiUtils::MAX_COUNT), status);
    for (unsigned long i = 0; i < count; ++i) out = smf::putHex2(out, data[i]);
    pm->events->append(lineBuf.c_str());
    // Counts every line, including those whose number was saturated in the head.
    pm->ev_count++;
}

// A positive result means success, but a division outside 1 to SHRT_MAX turns it into -2. Only on
// success does the song take the new list through setList; otherwise the list is deleted and the
// song is left unchanged.
int MidiReader::readDump(const char* name) {
    setLastProcedure("MidiReader::readDump()");
    trace("entering MidiReader::readDump() file=", name != nullptr ? name : "");
    if (pm == nullptr) return -1;
    // The song keeps its lines until the dump has been read whole.
    DL_LIST* lines = new DL_LIST();
    int division = 0;
    int noTracks = 0;
    int result = midiUtils::readDump(name, lines, &division, &noTracks);
    if (result > 0 && (division <= 0 || division > SHRT_MAX)) result = -2;
    if (result > 0) {
        pm->setList(lines);
        // Set to null so the delete below does nothing once the song owns the list.
        lines = nullptr;
        pm->division = static_cast<short>(division);
        pm->no_tracks = static_cast<short>(std::clamp(noTracks, 0, SHRT_MAX));
        pm->updateChannelsUsed();
        pm->no_bars =
            static_cast<short>(std::min<unsigned>(midiUtils::getNoBars(pm->events), SHRT_MAX));
    }
    delete lines;
    trace("leaving MidiReader::readDump() channelsUsed=", pm->getChannelsUsed());
    return result;
}

// evCount numbers the lines added through this path, separately from the song's ev_count used by
// the reader of tracks.
void MidiReader::addEvent(const char* line) {
    setLastProcedure("MidiReader::addEvent()");
    if (pm == nullptr || pm->events == nullptr || line == nullptr) return;
    pm->events->append(line);
    evCount++;
}

void MidiReader::addTextEvent(const char* text) {
    setLastProcedure("MidiReader::addTextEvent()");
    if (pm == nullptr) return;
    // The whole text byte for byte, its length a variable-length quantity, as
    // the lines of a Standard MIDI File hold texts.
    const size_t length = text != nullptr ? strlen(text) : 0;
    // 0x0fffffff is the largest value a four-byte variable-length quantity holds.
    if (length > 0x0fffffff) return;
    unsigned char quantity[4];
    const int n = smf::putVarLengthShort(quantity, static_cast<uint32_t>(length));
    std::string line = midiUtils::makeEvent(timestamp, evCount, 1, 1, 0, 0xff);
    // Makes room for two hex digits each for the type byte, the length bytes and the text bytes: a
    // 2-byte text with a 1-byte length adds 2 + 2*(1+2) = 8. Writing starts just after the head.
    line.resize(line.size() + 2 + 2 * (n + length));
    char* out = &line[smf::kEventHeadLength];
    out = smf::putHex2(out, 0x01);
    for (int i = 0; i < n; ++i) out = smf::putHex2(out, quantity[i]);
    for (size_t i = 0; i < length; ++i)
        out = smf::putHex2(out, static_cast<unsigned char>(text[i]));
    addEvent(line.c_str());
}

void MidiReader::keepEvent(unsigned long tick, unsigned noteNo, unsigned chan, unsigned vel,
                           unsigned length) {
    setLastProcedure("MidiReader::keepEvent(5)");
    // Note 0 produces no lines. The channel is capped at 15, and the note and velocity at 127.
    if (noteNo == 0) return;
    if (chan > 15) chan = 15;
    noteNo = std::min(noteNo, 127u);
    vel = std::min(vel, 127u);
    // The note-off falls one tick before the length ends; for example, tick 480 with length 240
    // ends at 719, so a note starting at 720 comes after it. A length of 0 puts the note-off at
    // the note's own tick.
    unsigned long offTick = length > 0 ? tick + length - 1 : tick;
    char line[64];
    snprintf(line, sizeof line, "%08u %05u %04u %02u 000000 %02x%02x%02x",
             saturate(tick, midiUtils::MAX_TICK), saturate(evCount, midiUtils::MAX_COUNT),
             saturate(barNo, midiUtils::MAX_BAR), saturate(beatNo, midiUtils::MAX_BEAT),
             0x90 + chan, noteNo, vel);
    addEvent(line);
    // The note-off takes the next evCount, because addEvent has just incremented it, along with
    // the same bar, beat and velocity as the note-on.
    snprintf(line, sizeof line, "%08u %05u %04u %02u 000000 %02x%02x%02x",
             saturate(offTick, midiUtils::MAX_TICK), saturate(evCount, midiUtils::MAX_COUNT),
             saturate(barNo, midiUtils::MAX_BAR), saturate(beatNo, midiUtils::MAX_BEAT),
             0x80 + chan, noteNo, vel);
    addEvent(line);
}

// Returns -1 when the file cannot be opened and 0 otherwise; it reads no lines and only resets the
// bar and beat to 1.
int MidiReader::readOwnFormat(const char* name) {
    std::ifstream in(platform::toLocalPath(name != nullptr ? name : ""));
    if (!in) {
        trace("MidiReader::readOwnFormat: file not found: ", name != nullptr ? name : "");
        return -1;
    }
    // Its lines carry nothing that the song takes.
    barNo = 1;
    beatNo = 1;
    return 0;
}
