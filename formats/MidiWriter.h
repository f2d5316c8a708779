#pragma once
// One-shot exporter bound to a song: writes a bar range of it as a Standard
// MIDI File of format 1 (a meta track, then one track per channel that the
// filter lets through), with the song's speed, ritardando, transposition,
// volumes and dynamics applied; and dumps it.
//
// Runs on the command server thread inside one command; takes no lock.
#include <memory>
#include <string>
#include <vector>

#include "engine/qrexception.h"

class DL_ELEMENT;
class DL_LIST;
class IniFileWx;
class LilypondText;
class MIDI;
class MidiWriter;
class QR_TRACE;
class SmfFile;
struct SmfSongIndex;

// Thrown as a pointer by the writing steps and caught by the level that reports it.
class MWExc : public QRException {
public:
    MWExc(const char* remark, int code) : QRException(remark, code) {}
    // Shows the failure in a message box and traces it into the current writer's trace.
    void protocol();
};

// The most recently constructed writer; null after its destruction.
extern MidiWriter* currentWriter;

class MidiWriter {
public:
    MIDI* pm;
    QR_TRACE* ptrace;
    unsigned noTracks;
    long noTracksOffset;
    unsigned long standardTempo;
    unsigned long savedTempo;
    unsigned long actualTempo;
    IniFileWx* pProp;
    int logging;
    std::string actBar;
    unsigned long lastTimestamp;
    unsigned barSum;
    int noSigns;
    int triplet;
    unsigned long lastNoteStart;
    int chordFlag;

    explicit MidiWriter(MIDI* song);
    ~MidiWriter();
    MidiWriter(const MidiWriter&) = delete;
    MidiWriter& operator=(const MidiWriter&) = delete;

    void setLogging(int level);

    // 2 on success, -1 on failure (after its message boxes); the old file stays
    // as it was when the write fails.
    int write(const char* fileName, unsigned fromBar, unsigned toBar);
    int write(const char* fileName);
    int write();

    int writeHeader(SmfFile& fd, unsigned format, unsigned notracks);
    // The file position after the chunk, or -1. Meta events before fromBar are
    // written at the start of the chunk, later ones shifted with the range.
    long writeMetaTrack(SmfFile& fd, unsigned fromBar, unsigned toBar);
    long writeMetaTrack(SmfFile& fd, unsigned toBar);
    // The chunk's data length, or -6.
    long writeTrack(SmfFile& fd, unsigned channel, unsigned fromBar, unsigned toBar);
    // The offset of the chunk's length field, or -3.
    long writeTrackHeader(SmfFile& fd);
    int writeTrackTrailer(SmfFile& fd);
    unsigned long getSmallestTimestamp(unsigned fromBar);

    // Event writing steps: the bytes written; a short write throws an MWExc.
    int writeVarLength(SmfFile& fd, unsigned long value);
    int writeTimestamp(const char* traceText, SmfFile& fd, unsigned long delta);
    int writeSimpleEvent(SmfFile& fd, unsigned long delta, const unsigned char* bytes,
                         unsigned count);
    int writeSimpleEvent(SmfFile& fd, unsigned long delta, const unsigned char* bytes);
    int writeTempoEvent(SmfFile& fd, unsigned long delta, unsigned long tempo);
    int writeControlChange(SmfFile& fd, unsigned long delta, unsigned controller, unsigned channel,
                           unsigned value);
    // The bytes of an event line from its status column on.
    int writeSimpleEvent(SmfFile& fd, unsigned count, unsigned long delta, const char* line);
    int writeSimpleEvent(SmfFile& fd, unsigned long delta, const char* line);

    // Lilypond and CapXML exports: 0, -1 without a file name, -2 when the text
    // cannot be built or written (the old file is kept), -3 without a list.
    int writeLilypond(const char* fileName);
    int writeLilypond(const char* fileName, DL_LIST* list);
    void addToBar(LilypondText& textFile, DL_ELEMENT* noteOn);
    void flushBar(LilypondText& textFile);
    int isInChord(LilypondText& textFile, DL_ELEMENT* noteOn);
    unsigned getDuration(unsigned long ticks, unsigned* kind);
    unsigned long getStdDuration(unsigned value, unsigned kind);
    std::string getLilypondToneName(unsigned note);
    const char* getLilypondTonality(int signs);
    int writeCapellaXML(const char* fileName);
    int writeCapellaXML(const char* fileName, DL_LIST* list);
    int writeMusicXML(const char* fileName);
    int writeMusicXML(const char* fileName, DL_LIST* list);

    int dump(const char* fileName, DL_LIST* list);
    int dump(const char* fileName);
    int dump();

    // Writes a trace line while the trace is on.
    void trace(const char* msg);
    void trace(const char* msg, const char* value);
    void trace(const char* msg, long value);

private:
    std::unique_ptr<SmfSongIndex> index;
    // Set while write runs, so the chunk writers share one index.
    bool indexHeld;

    SmfSongIndex& indexFor(unsigned fromBar, unsigned toBar);
    void releaseIndex();
    void writeRitardando(SmfFile& fd, const char* line, unsigned long delta);
    bool writeMetaLine(SmfFile& fd, const char* line, unsigned long delta, bool beforeRange);
    void writeSystemExclusive(SmfFile& fd, const char* line, unsigned long delta);
    // bytes, then the bytes of the line after the length at lengthColumn, led
    // by their true length.
    bool writeStoredBytes(SmfFile& fd, unsigned long delta, std::vector<unsigned char> bytes,
                          const char* line, size_t lengthColumn);
    // A stored tempo at the song's speed.
    unsigned long scaledTempo(unsigned long tempo) const;
};
