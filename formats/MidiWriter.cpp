/*
 * Writes the song's event list, whose lines hold events as hex text in fixed columns, to a
 * format-1 Standard MIDI File. write() opens an SmfFile and builds one SmfSongIndex for the bar
 * range, held for the whole call so the meta track and every channel track share it. It then
 * writes the header with a track count of 0, a meta track, and one chunk per channel that has no
 * filter, and patches the real count in at the end. Each chunk is written with a placeholder
 * length that is patched once its bytes are counted. Failures are thrown as heap-allocated MWExc
 * pointers, reported through protocol() and turned into a -1 result by write(); pProp lives for
 * one write and records the ritardando ticks already turned into tempo events.
 */
#include "formats/MidiWriter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_bytes.h"
#include "formats/smf_file.h"
#include "formats/smf_index.h"
#include "platform/notifier.h"
#include "platform/text.h"

// The writer most recently constructed; protocol() traces its message into that writer's log, if
// there is one.
MidiWriter* currentWriter = nullptr;

namespace {

// The largest value the three bytes of a tempo event can hold.
const unsigned long kMaxTempo = 0xffffff;

// Keeps a tempo between 1 and 0xffffff, so 0 becomes 1 and 0x1000000 becomes 0xffffff.
unsigned long clampTempo(unsigned long tempo) { return std::min(std::max(tempo, 1ul), kMaxTempo); }

// Data bytes of a file are 0 to 127, whatever an edited line holds.
unsigned char dataByte(unsigned value) { return static_cast<unsigned char>(std::min(value, 127u)); }

// Demands 42 characters, the length from which writeMetaLine reads the three tempo bytes at
// columns 36 to 41; strnlen never reads past that.
bool isTempoLine(const char* line) {
    return strnlen(line, 42) >= 42 && strncmp(line + midiUtils::COL_STATUS, "ff5103", 6) == 0;
}

// Whether the line holds exactly these event bytes (from its status column on).
bool isSameEvent(const char* line, const std::vector<unsigned char>& bytes) {
    // Length must match exactly, so a line with extra bytes after the event counts as different;
    // two bytes need COL_STATUS + 4 characters.
    const size_t length = strlen(line);
    if (length != midiUtils::COL_STATUS + 2 * bytes.size()) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (midiUtils::decode_hex(line, static_cast<int>(midiUtils::COL_STATUS + 2 * i)) !=
            bytes[i]) {
            return false;
        }
    }
    return true;
}

// The byte spelled by the two hex digits starting at col.
unsigned lineByte(const char* line, int col) { return midiUtils::decode_hex(line, col); }

// A null line has no columns; strnlen stops at n, so the test never reads past n characters.
bool hasColumns(const char* line, size_t n) { return line != nullptr && strnlen(line, n) >= n; }

// Moving a key by semitones moves it seven steps per semitone around the circle
// of fifths; the result is kept between five flats and six sharps.
int transposeKeySignature(int sharps, int semitones) {
    // A whole number of octaves leaves the key alone.
    if (semitones % 12 == 0) return sharps;
    // For example, C major (0) up 2 semitones gives 14 % 12 = 2, D major with two sharps. C major
    // down 1 gives -7, which becomes 5 after the fix below (B major).
    int k = (sharps + 7 * semitones) % 12;
    if (k < 0) k += 12;
    // Counts 7 to 11 become -5 to -1, that is, flats.
    return k > 6 ? k - 12 : k;
}

}  // namespace

// Builds the message from remark, code and the platform's last file error, shows it, then traces
// it into the current writer's log.
void MWExc::protocol() {
    char codeText[16];
    snprintf(codeText, sizeof codeText, " %d", code);
    std::string text = "Exception: MidiWriter cannot write to output file. " + remark + codeText +
                       platform::lastFileErrorNote();
    platform::showMessage(text, "Message");
    MidiWriter* writer = currentWriter;
    if (writer != nullptr) writer->trace(text.c_str());
}

// standardTempo is 500000 microseconds per quarter note, the tempo a MIDI file means when it has
// no tempo event. Registers the writer as currentWriter.
MidiWriter::MidiWriter(MIDI* song)
    : pm(song),
      ptrace(nullptr),
      noTracks(0),
      noTracksOffset(0),
      standardTempo(500000),
      savedTempo(0),
      actualTempo(0),
      pProp(nullptr),
      logging(0),
      lastTimestamp(0),
      barSum(0),
      noSigns(0),
      triplet(0),
      lastNoteStart(99999999),
      chordFlag(0),
      indexHeld(false) {
    currentWriter = this;
}

// Clears currentWriter only if it still points here, so a writer constructed later keeps its
// registration.
MidiWriter::~MidiWriter() {
    delete ptrace;
    delete pProp;
    if (currentWriter == this) currentWriter = nullptr;
}

// Any nonzero level opens the log once; level 0 closes and deletes it. Level 2 or more also traces
// every line examined.
void MidiWriter::setLogging(int level) {
    logging = level;
    if (level != 0) {
        if (ptrace == nullptr) ptrace = new QR_TRACE("midiWriter.log");
    } else {
        delete ptrace;
        ptrace = nullptr;
    }
}

// Each trace overload does nothing while logging is off.
void MidiWriter::trace(const char* msg) {
    if (ptrace != nullptr) ptrace->trace(msg);
}

void MidiWriter::trace(const char* msg, const char* value) {
    if (ptrace != nullptr) ptrace->trace(msg, value);
}

void MidiWriter::trace(const char* msg, long value) {
    if (ptrace != nullptr) ptrace->trace(msg, value);
}

// Creates the index on first use. It rebuilds unless the index is held and already covers this
// range, so a held index is still rebuilt for a different range.
SmfSongIndex& MidiWriter::indexFor(unsigned fromBar, unsigned toBar) {
    if (!index) index.reset(new SmfSongIndex());
    if (!indexHeld || index->fromBar != fromBar || index->toBar != toBar) {
        index->build(pm != nullptr ? pm->events : nullptr, fromBar, toBar);
    }
    return *index;
}

// Drops the index so the next write builds it again from the events as they are then.
void MidiWriter::releaseIndex() {
    indexHeld = false;
    index.reset();
}

// Writes to the song's output name, from bar 1 to bar 9999.
int MidiWriter::write() { return write(pm != nullptr ? pm->out_fn.c_str() : "", 1, 9999); }

int MidiWriter::write(const char* fileName) { return write(fileName, 1, 9999); }

// Returns 2 on success and -1 on any failure. Every exception is reported here and not passed on.
int MidiWriter::write(const char* fileName, unsigned fromBar, unsigned toBar) {
    setLastProcedure("MidiWriter::write()");
    if (ptrace != nullptr) {
        char text[64];
        snprintf(text, sizeof text, "%u\tend=%u", fromBar, toBar);
        trace("entering MidiWriter::write() start=", text);
    }
    int result = -1;
    try {
        if (pm == nullptr || pm->events == nullptr) throw new MWExc("writeMeta()", 1);
        delete pProp;
        pProp = new IniFileWx();
        // An empty or reversed range is widened to one bar: write(f, 5, 5) uses 5 to 6.
        if (toBar <= fromBar) toBar = fromBar + 1;
        SmfFile fd(fileName != nullptr ? fileName : "");
        if (!fd.open()) {
            trace("cannot create the file: ", fd.error().c_str());
            throw new MWExc("writeMeta()", 1);
        }
        // The song's output name is changed only after the file could be opened.
        pm->out_fn = fileName;
        noTracks = 0;
        // Builds the index before it is marked held, so the meta track and all sixteen channel
        // passes reuse this one build.
        indexFor(fromBar, toBar);
        indexHeld = true;
        // The header gets a count of 0; writeHeader records where the count lies so it can be
        // patched below.
        if (writeHeader(fd, 1, 0) < 0) throw new MWExc("writeMeta()", 2);
        if (writeMetaTrack(fd, fromBar, toBar) < 0) throw new MWExc("writeMeta()", 3);
        // A channel with a filter defined is left out of the file; noTracks counts only the
        // channel chunks written.
        for (unsigned channel = 0; channel < 16; ++channel) {
            if (pm->channelFilterDefined(static_cast<int>(channel))) {
                trace("MidiWriter::write(): skipping channel=", static_cast<long>(channel));
                continue;
            }
            trace("MidiWriter::write(): writing channel=", static_cast<long>(channel));
            if (writeTrack(fd, channel, fromBar, toBar) < 0) throw new MWExc("writeMeta()", 4);
            noTracks++;
        }
        unsigned char count[2];
        // Adds one for the meta track: three channel chunks give a count of 4.
        smf::putBigEndian16(count, noTracks + 1);
        if (!fd.patch(noTracksOffset, count, 2)) throw new MWExc("writeNumberTracks", 5);
        if (!fd.commit()) {
            trace("cannot complete the file: ", fd.error().c_str());
            throw new MWExc("writeMeta()", 1);
        }
        trace("leaving MidiWriter::write()");
        result = 2;
    } catch (MWExc* e) {
        e->protocol();
        delete e;
    } catch (...) {
        // Reported like the other failures; the command that called goes on.
        MWExc e("write(): General problem", -444);
        e.protocol();
    }
    // Runs after success and failure alike, so the index and pProp never outlive the call.
    releaseIndex();
    delete pProp;
    pProp = nullptr;
    return result;
}

// Writes the 14-byte header: "MThd", length 6, format, track count and division. Returns -1 if a
// write fails; any other exception comes back as an MWExc pointer.
int MidiWriter::writeHeader(SmfFile& fd, unsigned format, unsigned notracks) {
    trace(" MidiWriter::writeHeader(): notracks=", static_cast<long>(notracks));
    try {
        unsigned char bytes[4];
        if (!fd.put("MThd", 4)) throw new MWExc("writeHeader", 1);
        smf::putBigEndian32(bytes, 6);
        if (!fd.put(bytes, 4)) throw new MWExc("writeHeader", 2);
        smf::putBigEndian16(bytes, format);
        if (!fd.put(bytes, 2)) throw new MWExc("writeHeader", 3);
        // Position of the track count, which write() patches once the count is known.
        noTracksOffset = fd.tell();
        smf::putBigEndian16(bytes, notracks);
        if (!fd.put(bytes, 2)) throw new MWExc("writeHeader", 4);
        // The division is written as its low 16 bits.
        smf::putBigEndian16(bytes, static_cast<unsigned short>(pm->division));
        if (!fd.put(bytes, 2)) throw new MWExc("writeHeader", 5);
        return 14;
    } catch (MWExc* e) {
        e->protocol();
        delete e;
        return -1;
    } catch (...) {
        throw new MWExc("writeHeader(): General problem", -111);
    }
}

// Returns the offset of the chunk's length field so the caller can patch it, or -3 if writing
// failed.
long MidiWriter::writeTrackHeader(SmfFile& fd) {
    setLastProcedure("MidiWriter::writeTrackHeader()");
    try {
        if (!fd.put("MTrk", 4)) throw new MWExc("writeTrackError()", 1);
        long offset = fd.tell();
        static const unsigned char placeholder[4] = {0, 0, 0, 4};
        if (!fd.put(placeholder, 4)) throw new MWExc("writeTrackError()", 2);
        return offset;
    } catch (MWExc* e) {
        e->protocol();
        delete e;
        return -3;
    }
}

// Writes the end-of-track event at delta 0. A failure is thrown, so it returns only 4.
int MidiWriter::writeTrackTrailer(SmfFile& fd) {
    setLastProcedure("MidiWriter::writeTrackTrailer()");
    static const unsigned char trailer[4] = {0x00, 0xff, 0x2f, 0x00};
    if (!fd.put(trailer, 4)) throw new MWExc("writeTrackTrailer()", 1);
    return 4;
}

// The delta is masked to 28 bits, the most a variable-length quantity holds. The packed quantity
// is put as four bytes and 4 is returned; callers add this to the chunk length.
int MidiWriter::writeVarLength(SmfFile& fd, unsigned long value) {
    short count = 0;
    uint32_t quantity = midiUtils::makeVarLength(static_cast<long>(value & 0x0fffffff), &count);
    if (!fd.put(&quantity, 4)) throw new MWExc("writeVarLength()", 1);
    return 4;
}

// When a log exists, every delta is traced with its label, whatever the logging level.
int MidiWriter::writeTimestamp(const char* traceText, SmfFile& fd, unsigned long delta) {
    if (ptrace != nullptr) {
        std::string text = std::string(traceText != nullptr ? traceText : "") + ":";
        ptrace->trace(("\twriteTimestamp(): " + text).c_str(), delta);
    }
    return writeVarLength(fd, delta);
}

// Writes the delta and then count raw bytes; returns the total so the caller can add it to the
// chunk length.
int MidiWriter::writeSimpleEvent(SmfFile& fd, unsigned long delta, const unsigned char* bytes,
                                 unsigned count) {
    setLastProcedure("MidiWriter::writeSimpleEvent()");
    int written = writeVarLength(fd, delta);
    if (!fd.put(bytes, count)) throw new MWExc("writeSimpleEvent()", 1);
    return written + static_cast<int>(count);
}

// The count stops at the first zero byte, so this suits only byte strings without one.
int MidiWriter::writeSimpleEvent(SmfFile& fd, unsigned long delta, const unsigned char* bytes) {
    unsigned count = bytes != nullptr ? strlen(reinterpret_cast<const char*>(bytes)) : 0;
    return writeSimpleEvent(fd, delta, bytes, count);
}

// Reads hex pairs from the status column on, at most count of them and never past the end of the
// line; a trailing odd character is ignored.
int MidiWriter::writeSimpleEvent(SmfFile& fd, unsigned count, unsigned long delta,
                                 const char* line) {
    std::vector<unsigned char> bytes;
    // Never past the bytes the line holds.
    size_t length = line != nullptr ? strlen(line) : 0;
    for (size_t col = midiUtils::COL_STATUS; col + 1 < length && bytes.size() < count; col += 2) {
        bytes.push_back(lineByte(line, static_cast<int>(col)));
    }
    return writeSimpleEvent(fd, delta, bytes.data(), static_cast<unsigned>(bytes.size()));
}

// strlen/2 is only an upper bound, since it also counts the columns before the status column; the
// loop above stops at the line's end anyway.
int MidiWriter::writeSimpleEvent(SmfFile& fd, unsigned long delta, const char* line) {
    unsigned count = line != nullptr ? static_cast<unsigned>(strlen(line) / 2) : 0;
    return writeSimpleEvent(fd, count, delta, line);
}

// Writes FF 51 03 and the tempo in three big-endian bytes: 500000 = 0x07A120 gives 07 A1 20.
// actualTempo keeps the clamped value that was written.
int MidiWriter::writeTempoEvent(SmfFile& fd, unsigned long delta, unsigned long tempo) {
    // A tempo field holds 24 bits.
    tempo = clampTempo(tempo);
    int written = writeVarLength(fd, delta);
    static const unsigned char head[3] = {0xff, 0x51, 0x03};
    if (!fd.put(head, 3)) throw new MWExc("writeTempoEvent()", 3);
    unsigned char bytes[3] = {static_cast<unsigned char>(tempo >> 16),
                              static_cast<unsigned char>(tempo >> 8),
                              static_cast<unsigned char>(tempo)};
    if (!fd.put(bytes, 3)) throw new MWExc("writeTempoEvent()", 4);
    actualTempo = tempo;
    return written + 6;
}

// Status is B0 plus the channel. The controller is clamped to 127, but the value is masked, so 200
// becomes 72. Returns 7: four delta bytes and three event bytes.
int MidiWriter::writeControlChange(SmfFile& fd, unsigned long delta, unsigned controller,
                                   unsigned channel, unsigned value) {
    setLastProcedure("MidiWriter::writeControlChange()");
    short count = 0;
    uint32_t quantity = midiUtils::makeVarLength(static_cast<long>(delta & 0x0fffffff), &count);
    if (!fd.put(&quantity, 4)) throw new MWExc("writeControlChange()", 2);
    unsigned char bytes[3] = {static_cast<unsigned char>(0xb0 + (channel & 0x0f)),
                              dataByte(controller), static_cast<unsigned char>(value & 0x7f)};
    if (!fd.put(bytes, 3)) throw new MWExc("writeControlChange()", 3);
    return 7;
}

// Smallest tick among lines of at least 19 characters from fromBar on; INT_MAX when there is no
// song, no events or no such line.
unsigned long MidiWriter::getSmallestTimestamp(unsigned fromBar) {
    setLastProcedure("MidiWriter::getSmallestTimestamp()");
    unsigned long smallest = INT_MAX;
    if (pm == nullptr || pm->events == nullptr) return smallest;
    for (DL_ELEMENT* pe = pm->events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!hasColumns(pe->content, 19) || midiUtils::getBar(pe->content) < fromBar) continue;
        smallest = std::min(smallest, midiUtils::getTimestamp(pe->content));
    }
    return smallest;
}

// The range starts at bar 1.
long MidiWriter::writeMetaTrack(SmfFile& fd, unsigned toBar) {
    return writeMetaTrack(fd, 1, toBar);
}

// Returns the file position after the finished chunk, or -1 after a reported write failure.
long MidiWriter::writeMetaTrack(SmfFile& fd, unsigned fromBar, unsigned toBar) {
    setLastProcedure("MidiWriter::writeMetaTrack()");
    trace("entering MidiWriter::writeMetaTrack() toBar=", static_cast<long>(toBar));
    try {
        if (!fd.put("MTrk", 4)) throw new MWExc("writeMetaTrack()", 1);
        const long lengthOffset = fd.tell();
        static const unsigned char placeholder[4] = {0, 0, 0, 4};
        if (!fd.put(placeholder, 4)) throw new MWExc("writeMetaTrack()", 2);
        long count = 0;

        std::string name = midiUtils::getCopyrightText();
        std::vector<unsigned char> bytes = {0xff, 0x02};
        unsigned char quantity[4];
        int n = smf::putVarLengthShort(quantity, static_cast<uint32_t>(name.size()));
        bytes.insert(bytes.end(), quantity, quantity + n);
        bytes.insert(bytes.end(), name.begin(), name.end());
        count += writeSimpleEvent(fd, 0, bytes.data(), static_cast<unsigned>(bytes.size()));
        // Kept so that the same event, read back from a file this writer made, is not written a
        // second time.
        const std::vector<unsigned char> ownName = bytes;

        // The chunk starts where the channel tracks start: at the range's first tick.
        const SmfSongIndex& idx = indexFor(fromBar, toBar);
        // Ticks of all meta lines count from the range's first tick, as they do in writeTrack.
        const unsigned long base = idx.smallestTick;
        // The tempo of a file without tempo events, scaled by the speed like the
        // song's own, unless the song sets its own tempo at the start. Unscaled
        // it is what the file means without it, so it is left out.
        bool ownTempo = false;
        // Only tempo lines up to base count as the song's own starting tempo; the loop stops at
        // the first later line.
        for (const char* line : idx.metaLines) {
            if (midiUtils::getTimestamp(line) > base) break;
            ownTempo = ownTempo || isTempoLine(line);
        }
        // With timer_corr 2, 500000 becomes a delta-0 tempo of 250000. With timer_corr 1 the two
        // are equal, nothing is written, and only actualTempo is set.
        const unsigned long startTempo = scaledTempo(standardTempo);
        if (ownTempo || startTempo == standardTempo) {
            actualTempo = clampTempo(startTempo);
        } else {
            count += writeTempoEvent(fd, 0, startTempo);
        }
        unsigned long lastTick = 0;
        for (const char* line : idx.metaLines) {
            if (logging >= 2) trace("event=", line);
            const unsigned long tick = midiUtils::getTimestamp(line);
            // Lines before the range's first tick are placed at 0.
            const unsigned long at = tick > base ? tick - base : 0;
            // Delta is from the last event actually written and never negative. For lines at 100
            // (written), 200 (skipped) and 300, the third gets 200.
            const unsigned long delta = at > lastTick ? at - lastTick : 0;
            const long before = fd.tell();
            const unsigned status = midiUtils::getType(line);
            if (status == 0xf0 || status == 0xf7) writeSystemExclusive(fd, line, delta);
            // Every line that is not a meta event, sysex included, is checked for a ritardando
            // mark.
            if (status != 0xff) {
                writeRitardando(fd, line, delta);
            } else if (tick == 0 && isSameEvent(line, ownName)) {
                // The name this writer put into the file it was read from.
            } else {
                // Lines from bars before the range are flagged so that writeMetaLine drops the
                // meta events tied to their moment.
                writeMetaLine(fd, line, delta, midiUtils::getBar(line) < fromBar);
            }
            // Only lines that wrote bytes add to the length and move lastTick.
            if (fd.tell() != before) {
                count += fd.tell() - before;
                lastTick = std::max(lastTick, at);
            }
        }

        if (writeTrackTrailer(fd) < 0) throw new MWExc("writeMetaTrack()", 6);
        // The patched length covers the events and the trailer but not the 8-byte chunk head.
        count += 4;
        unsigned char length[4];
        smf::putBigEndian32(length, static_cast<uint32_t>(count));
        if (!fd.patch(lengthOffset, length, 4) || !fd.flush()) {
            throw new MWExc("writeMetaTrack()", 7);
        }
        trace("leaving MidiWriter::writeMetaTrack() offset=", fd.tell());
        return fd.tell();
    } catch (MWExc* e) {
        e->protocol();
        delete e;
        return -1;
    } catch (...) {
        // Any other exception is passed on as an MWExc pointer, which write() catches.
        throw new MWExc("writeMetaTrack(): general problem", -333);
    }
}

// Turns a ritardando mark in a line into a tempo event, at most once per tick in each write, keyed
// by the line's tick in pProp.
void MidiWriter::writeRitardando(SmfFile& fd, const char* line, unsigned long delta) {
    const unsigned mark = lineByte(line, midiUtils::COL_RITARDANDO);
    if (mark == 0) return;
    trace("ritardando input=", line);
    char key[24];
    snprintf(key, sizeof key, "%lu", midiUtils::getTimestamp(line));
    if (*pProp->get("ritardando", key) != '\0') {
        trace("\tis already registered");
        return;
    }
    trace("\tis not registered");
    // The first change of a run saves the tempo the run started from.
    if (savedTempo == 0) savedTempo = actualTempo;
    unsigned long tempo;
    long increment = 0;
    // Mark 0xff ends the run and goes back to the saved tempo.
    if (mark == 0xff) {
        tempo = savedTempo;
        // The change is over; the next one saves the tempo it starts from.
        savedTempo = 0;
    } else {
        // The low 7 bits give a percent and the step is a quarter of that share of the current
        // tempo. At 500000, mark 0x14 gives a step of 25000 and tempo 525000; mark 0x94 (high bit
        // set) gives 475000.
        const unsigned percent = mark & 0x7f;
        trace("\tritPercent=", static_cast<long>(percent));
        increment = static_cast<long>(actualTempo / 100.0 * percent / 4.0);
        if (mark & 0x80) {
            // A step as large as the tempo leaves tempo 1 rather than wrapping below zero.
            tempo =
                actualTempo > static_cast<unsigned long>(increment) ? actualTempo - increment : 1;
        } else {
            tempo = actualTempo + static_cast<unsigned long>(increment);
        }
    }
    if (ptrace != nullptr) ptrace->trace("WriteTempoEvent() 1");
    writeTempoEvent(fd, delta, tempo);
    pProp->add("ritardando", key, "SETTEMPO");
    if (ptrace != nullptr) {
        char text[160];
        snprintf(text, sizeof text,
                 "ritardando: SETTEMPO event relTime=%lu tempoVal=%lu actualTime=%lu incr=%ld",
                 delta, actualTempo, midiUtils::getTimestamp(line), increment);
        ptrace->trace(text);
    }
}

// Returns true when the line was written, false when it was too short, unreadable or dropped.
bool MidiWriter::writeMetaLine(SmfFile& fd, const char* line, unsigned long delta,
                               bool beforeRange) {
    if (!hasColumns(line, 34)) return false;
    const unsigned type = lineByte(line, midiUtils::COL_DATA);
    // Key, tempo and time signature are read from their fixed fields only when
    // the line holds the length that the file format gives them.
    const unsigned stated = lineByte(line, 34);
    if (type == 0x59 && stated == 2 && hasColumns(line, 40)) {
        // The key is transposed by channel 0's steps; the major/minor byte is copied.
        const int sharps = static_cast<signed char>(lineByte(line, 36));
        const int key = transposeKeySignature(sharps, pm->transposeSteps[0]);
        unsigned char bytes[5] = {0xff, 0x59, 0x02, static_cast<unsigned char>(key & 0xff),
                                  static_cast<unsigned char>(lineByte(line, 38))};
        writeSimpleEvent(fd, delta, bytes, 5);
        return true;
    }
    if (type == 0x51 && stated == 3 && hasColumns(line, 42)) {
        // Scaled by the speed: 500000 with timer_corr 1.25 is written as 400000.
        unsigned long tempo =
            lineByte(line, 36) << 16 | lineByte(line, 38) << 8 | lineByte(line, 40);
        writeTempoEvent(fd, delta, scaledTempo(tempo));
        // Inside a ritardando the song's own tempo is what its end gives back.
        if (savedTempo != 0) savedTempo = actualTempo;
        return true;
    }
    if (type == 0x58 && stated == 4 && hasColumns(line, 44)) {
        if (ptrace != nullptr) ptrace->trace("WriteMetaTrack() 2");
        unsigned char bytes[7];
        // Copies FF 58 04 and the four time-signature bytes, all seven from the status column on.
        for (int i = 0; i < 7; ++i) bytes[i] = lineByte(line, midiUtils::COL_STATUS + 2 * i);
        if (writeVarLength(fd, delta) < 0 || !fd.put(bytes, 7)) {
            throw new MWExc("writeMetaTrack()", 5);
        }
        return true;
    }
    // The end of the track is the writer's own.
    if (type == 0x2f) return false;
    // Texts, lyrics, markers and cue points belong to their moment; names and
    // the other meta events to the whole track.
    if (beforeRange && (type == 0x01 || type == 0x05 || type == 0x06 || type == 0x07)) {
        return false;
    }
    // Every other meta event is written as FF, its type, and the bytes the line holds.
    return writeStoredBytes(fd, delta, {0xff, static_cast<unsigned char>(type)}, line, 34);
}

// Writes the status byte, then the stored length and data read from the data column; lines shorter
// than 34 characters are skipped.
void MidiWriter::writeSystemExclusive(SmfFile& fd, const char* line, unsigned long delta) {
    if (!hasColumns(line, 34)) return;
    writeStoredBytes(fd, delta, {static_cast<unsigned char>(midiUtils::getType(line))}, line,
                     midiUtils::COL_DATA);
}

bool MidiWriter::writeStoredBytes(SmfFile& fd, unsigned long delta,
                                  std::vector<unsigned char> bytes, const char* line,
                                  size_t lengthColumn) {
    unsigned long stated = 0;
    // used is the number of characters the stated length takes; 0 means it could not be read and
    // nothing is written.
    const int used = midiUtils::readVarHex(line + lengthColumn, &stated);
    if (used == 0) return false;
    // The length written is that of the bytes the line holds.
    std::vector<unsigned char> data;
    const size_t length = strlen(line);
    // Takes every hex pair after the stated length up to the line's end.
    for (size_t col = lengthColumn + static_cast<size_t>(used); col + 1 < length; col += 2) {
        data.push_back(lineByte(line, static_cast<int>(col)));
    }
    unsigned char quantity[4];
    // The length is taken from the bytes actually present: a stated 05 with three data bytes is
    // written as 03.
    const int n = smf::putVarLengthShort(quantity, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), quantity, quantity + n);
    bytes.insert(bytes.end(), data.begin(), data.end());
    writeSimpleEvent(fd, delta, bytes.data(), static_cast<unsigned>(bytes.size()));
    return true;
}

// Divides by timer_corr, or by 1.0 when it is not positive, and truncates: 500000 / 1.5 gives
// 333333.
unsigned long MidiWriter::scaledTempo(unsigned long tempo) const {
    const double speed = pm->timer_corr > 0 ? pm->timer_corr : 1.0;
    const float scaled = static_cast<float>(tempo / speed);
    return static_cast<unsigned long>(scaled);
}

// Returns the chunk's byte count without its 8-byte head, or -6 after a reported write failure.
long MidiWriter::writeTrack(SmfFile& fd, unsigned channel, unsigned fromBar, unsigned toBar) {
    setLastProcedure("MidiWriter::writeTrack()");
    if (ptrace != nullptr) {
        char text[96];
        snprintf(text, sizeof text,
                 "entering MidiWriter::writeTrack(): channelNumber=%d from=%u to=%u",
                 static_cast<int>(channel), fromBar, toBar);
        ptrace->trace(text);
    }
    channel &= 0x0f;
    try {
        const long lengthOffset = writeTrackHeader(fd);
        if (lengthOffset < 0) throw new MWExc("writeTrack()", 1);
        const SmfSongIndex& idx = indexFor(fromBar, toBar);
        unsigned long base = idx.smallestTick;
        long count = 0;
        // Index 9 is MIDI channel 10, left untransposed when ch10Exclude is set.
        const int steps = (channel == 9 && pm->ch10Exclude) ? 0 : pm->transposeSteps[channel];
        const int volume = pm->volume[channel];
        // Notes started by this chunk and not yet ended, by stored note number.
        unsigned sounding[256] = {};
        unsigned stillSounding = 0;

        // base moves to the tick of each event written, so each delta counts from the previous
        // event.
        auto deltaTo = [&base](unsigned long tick) { return tick > base ? tick - base : 0; };
        auto writeNote = [&](const char* line, unsigned kind, unsigned long delta) {
            const unsigned stored = lineByte(line, midiUtils::COL_DATA);
            // Clamped to the note range: 120 moved up 12 becomes 127.
            const int transposed = std::min(std::max(static_cast<int>(stored) + steps, 0), 127);
            unsigned velocity = std::min(lineByte(line, 34), 127u);
            // A note-on with velocity 0 ends a note.
            const bool starts = kind == 0x90 && velocity > 0;
            if (starts) {
                if (volume != 100) {
                    // Volume is a percent: velocity 80 at volume 50 gives 40; 120 at 150 gives
                    // 180, held to 127.
                    const double scaled = velocity / 100.0 * volume;
                    velocity = scaled <= 0 ? 0 : static_cast<unsigned>(std::min(scaled, 127.0));
                }
                // Unless column 25 is 's' or columns 25 and 26 read "00", the dynamics column
                // replaces the velocity.
                if (line[25] != 's' && (line[25] != '0' || line[26] != '0')) {
                    velocity = std::min(lineByte(line, midiUtils::COL_DYNAMICS), 127u);
                }
            }
            count += writeTimestamp("writeTrack() 3", fd, delta);
            unsigned char bytes[3] = {static_cast<unsigned char>(kind | channel),
                                      static_cast<unsigned char>(transposed),
                                      static_cast<unsigned char>(velocity)};
            if (!fd.put(bytes, 3)) throw new MWExc("writeTrack()", 8);
            count += 3;
            if (starts) {
                sounding[stored]++;
                stillSounding++;
            } else if (sounding[stored] > 0) {
                sounding[stored]--;
                stillSounding--;
            }
        };

        const std::vector<const char*>& lines = idx.channelLines[channel];
        for (size_t i = 0; i < idx.rangeEnd[channel]; ++i) {
            const char* line = lines[i];
            if (logging >= 2) trace("\tcandidate=", line);
            const unsigned kind = midiUtils::getType(line) & 0xf0;
            const unsigned long tick = midiUtils::getTimestamp(line);
            const bool inRange = midiUtils::getBar(line) >= fromBar;
            if (kind == 0xc0) {
                // Program and control changes from before the range are written at delta 0 without
                // moving base, so the chunk starts with the channel's settings.
                const unsigned long delta = inRange ? deltaTo(tick) : 0;
                count += writeTimestamp("writeTrack() 1", fd, delta);
                unsigned char bytes[2] = {static_cast<unsigned char>(0xc0 | channel),
                                          dataByte(lineByte(line, midiUtils::COL_DATA))};
                if (!fd.put(bytes, 2)) throw new MWExc("writeTrack()", 4);
                count += 2;
                if (inRange) base = tick;
            } else if (kind == 0xb0) {
                const unsigned long delta = inRange ? deltaTo(tick) : 0;
                count += writeControlChange(fd, delta, lineByte(line, midiUtils::COL_DATA), channel,
                                            lineByte(line, 34));
                if (inRange) base = tick;
            } else if (inRange && (kind == 0x80 || kind == 0x90)) {
                writeNote(line, kind, deltaTo(tick));
                base = tick;
            } else if (inRange && (kind == 0xa0 || kind == 0xd0 || kind == 0xe0)) {
                // Key pressure follows its note's transposition.
                unsigned char bytes[3] = {static_cast<unsigned char>(kind | channel),
                                          dataByte(lineByte(line, midiUtils::COL_DATA)),
                                          dataByte(lineByte(line, 34))};
                // Channel pressure has two bytes; key pressure and pitch bend have three.
                if (kind == 0xa0) {
                    bytes[1] = static_cast<unsigned char>(
                        std::min(std::max(static_cast<int>(bytes[1]) + steps, 0), 127));
                }
                const unsigned size = kind == 0xd0 ? 2 : 3;
                // Checked before the delta is written, so a short line leaves no delta behind.
                if (!hasColumns(line, midiUtils::COL_STATUS + 2 * size)) continue;
                count += writeTimestamp("writeTrack() 3", fd, deltaTo(tick));
                if (!fd.put(bytes, size)) throw new MWExc("writeTrack()", 8);
                count += size;
                base = tick;
            }
        }
        // End the notes the range started, at their own note-offs where the song has them.
        for (size_t i = idx.rangeEnd[channel]; i < lines.size() && stillSounding > 0; ++i) {
            const char* line = lines[i];
            const unsigned kind = midiUtils::getType(line) & 0xf0;
            const bool ends = kind == 0x80 || (kind == 0x90 && lineByte(line, 34) == 0);
            if (!ends || sounding[lineByte(line, midiUtils::COL_DATA)] == 0) continue;
            const unsigned long tick = midiUtils::getTimestamp(line);
            writeNote(line, kind, deltaTo(tick));
            base = std::max(base, tick);
        }
        // Notes never ended get a note-off at delta 0 right after the last event. Each writeNote
        // call lowers sounding[note], so the while loop ends.
        for (unsigned note = 0; note < 256 && stillSounding > 0; ++note) {
            while (sounding[note] > 0) {
                char line[smf::kEventHeadLength + 5];
                char* out = smf::putEventHead(line, 0, 0, 0x80 | channel);
                out = smf::putHex2(out, note);
                out = smf::putHex2(out, 0);
                *out = '\0';
                writeNote(line, 0x80, 0);
            }
        }

        if (writeTrackTrailer(fd) < 0) throw new MWExc("writeTrack()", 9);
        count += 4;
        unsigned char length[4];
        smf::putBigEndian32(length, static_cast<uint32_t>(count));
        if (!fd.patch(lengthOffset, length, 4) || !fd.flush()) {
            throw new MWExc("writeTrack()", 10);
        }
        trace("leaving MidiWriter::writeTrack(): no. bytes written=", count);
        return count;
    } catch (MWExc* e) {
        e->protocol();
        delete e;
        return -6;
    } catch (...) {
        throw new MWExc("writeTrack(): General problem", -222);
    }
}

// Writes the list as a text dump with the song's track count and division, both 0 without a song;
// returns the dump's result.
int MidiWriter::dump(const char* fileName, DL_LIST* list) {
    setLastProcedure("MidiWriter::dump()");
    trace("entering MidiWriter::dump() file=", fileName != nullptr ? fileName : "");
    int result = midiUtils::writeDump(fileName, list, pm != nullptr ? pm->no_tracks : 0,
                                      pm != nullptr ? pm->division : 0);
    trace("leaving MidiWriter::dump()");
    return result;
}

int MidiWriter::dump(const char* fileName) {
    trace("entering MidiWriter::dump() 2 file=", fileName != nullptr ? fileName : "");
    return dump(fileName, pm != nullptr ? pm->events : nullptr);
}

// Dumps the song's events to "midi.dmp".
int MidiWriter::dump() { return dump("midi.dmp"); }
