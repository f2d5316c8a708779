#pragma once
// One-shot importer bound to a file and a song: reads a Standard MIDI File (or a
// dump) into the song's event list. The notation imports add their lines through
// the shared operations at the end.
//
// Runs on the thread of the command that loads the file; takes no lock.
#include <cstddef>
#include <iosfwd>
#include <string>

class DL_LIST;
class IniFileWx;
class MIDI;
class QR_TRACE;

class MidiReader {
public:
    // Result codes beyond the ones of the header and track reading.
    static constexpr int DIVISION_UNUSABLE = -8;  // 0 or a time-code division
    static constexpr int TICK_TOO_LARGE = -9;     // a tick that needs more than eight digits
    static constexpr int NO_STATUS = -10;         // a data byte before any status byte
    static constexpr int HEADER_PAST_END = -11;   // a header chunk longer than the file
    static constexpr int EVENT_CUT = -12;         // track data that end inside an event

    MIDI* pm;
    unsigned channel;
    unsigned evCount;
    unsigned basicDuration;
    unsigned duration;
    unsigned resolutionUnits;
    unsigned barNo;
    unsigned beatNo;
    unsigned velocity;
    unsigned taktZaehler;
    unsigned taktNenner;
    unsigned note;
    unsigned noChannels;
    unsigned key;
    unsigned grouping;
    unsigned groupPart;
    unsigned long loopStart;
    unsigned long loopEnd;
    int inChord;
    int inTie;
    int octave;
    int ignore;
    int hasContinuation;
    unsigned long timestamp;
    float shortenActual;
    float shortenFollowing;
    int raiseNote;
    int aufloesung;
    std::string systemName;
    std::string keyName;
    std::string keyMode;
    std::string readBuf;
    unsigned readPos;
    // Owned; no operation fills it.
    DL_LIST* tempList;
    // Owned in-memory registry of the notation imports.
    IniFileWx* pProp;
    std::string fileName;
    QR_TRACE* pTrace;
    // What readTracks could not read: the file ends inside a chunk or before
    // the last track chunk the header announces (or, for the MusicXML import,
    // before its root element closes); the first track (from 0) whose data
    // cannot be read to their end, -1 for none.
    bool endsEarly = false;
    int damagedTrack = -1;

    MidiReader(const char* fileName, MIDI* song);
    ~MidiReader();
    MidiReader(const MidiReader&) = delete;
    MidiReader& operator=(const MidiReader&) = delete;

    void setLogging(int level);

    // 1, or -1 (cannot open), -2 to -7, DIVISION_UNUSABLE and HEADER_PAST_END from
    // readHeaderKernel.
    int readHeader();
    // The number of track chunks read; -1 (cannot open), the header's code, -2 for
    // an exception, TICK_TOO_LARGE for a tick beyond the line's column. A track
    // that cannot be read to its end keeps what was read before the fault and
    // the next tracks are read (damagedTrack, endsEarly tell it); NO_STATUS or
    // EVENT_CUT when a damaged or cut file gives no line at all.
    int readTracks();

    // -1 for a missing or empty name, -2 when the file cannot be opened.
    int openBinaryFile(const char* name);
    int closeBinaryFile(int fd);
    // Bytes read; fewer than count only at the end of the file; -1 on a read error.
    long readBinaryBuf(int fd, void* buffer, size_t count);
    unsigned readByte(int fd, int* failed);
    unsigned readShort(int fd, int* failed);
    unsigned long readLong(int fd, int* failed);

    int readHeaderKernel(int fd);
    // The next track chunk's data (new[]; the caller frees it with delete[]) and
    // in *length the bytes actually read; null when there is no further track
    // chunk. Chunks of other kinds are skipped.
    unsigned char* readTrack(int fd, unsigned long* length);
    // The byte count of the last delta time read, or a negative code: NO_STATUS
    // for a data byte without a channel status before it, EVENT_CUT for data
    // that end inside an event or its delta time. The lines read before the
    // fault stay. Running status goes on across meta and SysEx events; system
    // messages (F1 to F6, F8 to FE) are passed over with their data bytes.
    int analyzeTrack(unsigned trackNo, const unsigned char* data, unsigned long length);
    unsigned fixedEvent(const unsigned char* data, unsigned long tick, unsigned length,
                        unsigned status);
    // The bytes of the event after its status; 0 when the data ends inside it.
    unsigned long variableEvent(const unsigned char* data, unsigned long tick, unsigned status,
                                unsigned long avail);
    void keepEvent(const unsigned char* data, unsigned long tick, unsigned status,
                   unsigned long count);

    int readDump(const char* fileName);

    // Shared with the notation imports.
    void addEvent(const char* line);
    void addTextEvent(const char* text);
    void keepEvent(unsigned long tick, unsigned note, unsigned channel, unsigned velocity,
                   unsigned duration);

    int readOwnFormat(const char* fileName);

    // MusicXML import.
    int importMusicXML(const char* fileName);
    unsigned getXMLDuration();
    unsigned getNoteNumber(unsigned baseNote, int octave);
    unsigned long makeLoop(unsigned long loopStart, unsigned long loopEnd, DL_LIST* list);

    // ABC import.
    int readABC(const char* fileName);
    int readABC();
    int parseABCFile(std::istream& file);
    int analyzeABCMetaInformation(const char* text);
    int analyzeABCSystemName(const char* line);
    void initABCReader(const char* text);
    char read();
    void pushback();
    std::string readABCNote();
    std::string readABCRest();
    float getABCDuration(const char* token);
    unsigned getDuration(const char* token);
    int getNoteModification(const char* token, const char* keyName, const char* keyMode);
    void keepEvent(unsigned velocity);
    void keepEvent(unsigned noteNo, unsigned velocity);
    void resetBarRegistry();

private:
    // count bytes as a big-endian number; stops at a byte that cannot be read.
    unsigned long readBigEndian(int fd, int count, int* failed);
    // Stores the event whose data start at data; the bytes it takes, 0 when the
    // data end inside it.
    unsigned long dispatchEvent(const unsigned char* data, unsigned long avail, unsigned long tick,
                                unsigned status);
    // Whether the last readTrack ended at the end of the file before the
    // chunk's declared length.
    bool chunkCut = false;

    // Scratch text of the line being built.
    std::string lineBuf;
    // Track chunks the header announces; the song keeps at most what a short holds.
    unsigned headerTracks = 0;

    void trace(const char* msg);
    void trace(const char* msg, const char* value);
    void trace(const char* msg, long value);
};
