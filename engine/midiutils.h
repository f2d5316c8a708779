#pragma once
// Static helpers of the song engine: event lines and event lists, dump files,
// parameter strings, note names and keys, MIDI device names and the reply sender.
//
// An event line is fixed-column text: tick (0-7), event count (9-13), bar (15-18),
// beat (20-21), repeat count (23-24), dynamics mark (25-26), ritardando mark (27-28),
// status byte (30-31) and the data bytes from column 32, all hex in lower case.
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/midibar.h"

class BarBeats;
class DL_LIST;
class DL_ELEMENT;
class QR_LANG;

class midiUtils {
public:
    // Column layout of an event line.
    static const int COL_TICK = 0;
    static const int COL_COUNT = 9;
    static const int COL_BAR = 15;
    static const int COL_BEAT = 20;
    static const int COL_REPEAT = 23;
    static const int COL_DYNAMICS = 25;
    static const int COL_RITARDANDO = 27;
    static const int COL_STATUS = 30;
    static const int COL_DATA = 32;

    // Largest values that keep the columns in place.
    static const unsigned long MAX_TICK = 99999999UL;
    static const unsigned MAX_COUNT = 99999;
    static const unsigned MAX_BAR = 9999;
    static const unsigned MAX_BEAT = 99;

    // Event lines: field access.
    static unsigned char decode_hex(const char* src, int pos);
    static unsigned decode_hexNumber(const char* src, int pos);

    // Accessors give 0 when the line is null or too short for the field.
    static unsigned long getTimestamp(const char* line);
    static unsigned getBar(const char* line);
    static unsigned getBeat(const char* line);
    static unsigned char getType(const char* line);
    static unsigned char getPureType(const char* line);
    static unsigned char getChannel(const char* line);
    static unsigned char getNote(const char* line);
    static unsigned char getVelocity(const char* line);
    static unsigned long getTimestamp(const DL_ELEMENT* pe);
    static unsigned getBar(const DL_ELEMENT* pe);
    static unsigned getBeat(const DL_ELEMENT* pe);
    static unsigned char getType(const DL_ELEMENT* pe);
    static unsigned char getPureType(const DL_ELEMENT* pe);
    static unsigned char getChannel(const DL_ELEMENT* pe);
    static unsigned char getNote(const DL_ELEMENT* pe);
    static unsigned char getVelocity(const DL_ELEMENT* pe);

    static void setVelocity(DL_ELEMENT* pe, unsigned value);
    // The head of an event line up to and including the status byte; the caller
    // appends the data bytes. Values too wide for their column are saturated.
    static std::string makeEvent(unsigned long timestamp, unsigned evCount, unsigned barNo,
                                 unsigned beatNo, unsigned loopCount, unsigned statusByte);

    // Event lists: navigation. A null pe starts at the first (or last) line.
    static DL_ELEMENT* getNextAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe);
    static DL_ELEMENT* getNextAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe, unsigned channel);
    static DL_ELEMENT* getPreviousAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe);
    static DL_ELEMENT* getPreviousAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe, unsigned channel);
    static DL_ELEMENT* getNextNoteOn(DL_LIST* pEvents, DL_ELEMENT* pe, unsigned channel);
    static DL_ELEMENT* getNoteOff(DL_LIST* pEvents, DL_ELEMENT* pe);
    static unsigned getStartBeat(DL_LIST* pList);
    // The first line at or after bar:beat (beat 0 as 1); null after the last line.
    static DL_ELEMENT* firstLineFrom(DL_LIST* pList, const MidiBar& at);
    // The first line at or after bar:beat, the list's last after the last line;
    // with last_flag the last line at or before it.
    static DL_ELEMENT* getEventFromBar(DL_LIST* pList, unsigned bar_no, unsigned beat_no,
                                       int last_flag);
    static unsigned getNoBars(DL_LIST* pList);
    static long getNoEvents(DL_LIST* pList);

    // Bars, beats and time signatures.
    static unsigned convertTaktNenner(unsigned n);
    // Numbers bars and beats; returns the bar index (0-based) of the last line.
    // highestBar, when given, receives the highest bar number of any line.
    static unsigned addBarBeat(DL_LIST* pList, long division, unsigned taktZaehler,
                               unsigned taktNenner, unsigned* highestBar = nullptr);
    // The bars of one time signature as addBarBeat numbers them: where its
    // stretch begins, beats per bar and ticks per beat.
    struct BarGrid {
        unsigned long sectionStart = 0;
        unsigned long numerator = 4;
        unsigned long beatLen = 240;
        // Index (0-based) of the first bar of the section.
        unsigned long firstBar = 0;
        unsigned long barLength() const { return numerator * beatLen; }
    };
    // The tick at which bar:beat (1-based) begins by the time signatures of pList.
    static unsigned long tickOfPosition(DL_LIST* pList, long division, unsigned taktZaehler,
                                        unsigned taktNenner, unsigned bar, unsigned beat);
    static void getMeasure(DL_LIST* pList, unsigned barNo, unsigned* zaehler, unsigned* nenner);
    // 0 when the line was appended; -1 (nothing appended) for a null list, a
    // denominator that is not a power of two up to 32, or a numerator above 255.
    static int insertMeasureEvent(DL_LIST* pList, unsigned long ts, unsigned zaehl, unsigned nenn);

    // Durations.
    static unsigned long getDurationTicks(DL_LIST* pEvents, DL_ELEMENT* pe);
    static unsigned getDuration(unsigned long ticks, int division, unsigned* points);
    static unsigned getDuration(DL_LIST* pEvents, DL_ELEMENT* pe, int division, unsigned* points);

    // Velocities (statistics, changes, closing of unfinished notes).
    static unsigned getVolStats(DL_LIST* pList, unsigned channelNo, unsigned* minValue,
                                unsigned* maxValue, unsigned* avValue);
    // Returns the number of note-ons changed.
    static int modifyVelocity(DL_LIST* pEvents, unsigned startBar, unsigned startBeat,
                              unsigned endBar, unsigned endBeat, unsigned channel, unsigned mode,
                              int modValue);
    static int fixUnfinishedEvents(DL_LIST* pList, unsigned division);

    static long getEpochTime();

    // Dump files. writeDump returns 0, -1 (no name), -2 (a MIDI file name, or an
    // exception), -3 (no list) or -4 (the file could not be written whole; an
    // existing file is then left as it was).
    static int writeDump(const char* filename, DL_LIST* pEventList, int noTracks, int divis);
    // True for a name that is not a MIDI file name but a link that leads to
    // one (writeDump refuses it as one).
    static bool isLinkToMidiFile(const char* filename);
    static int readDump(const char* filename, DL_LIST* pList, int* division, int* noTracks);
    static int getFileType(const char* filename);

    // Parameter strings.
    static int syntaxCheck(const wxString& s, const char* format, int emptyAllowed);
    static void syntaxError(const wxString& notice, QR_LANG* pLang);
    static int isNumeric(const wxString& s);
    static int getRepeatCount(const char* loopDef);
    // The beats one range of a bar range list reaches in bars of these beats:
    // a range without an end beat, or with one past its bar's last, reaches
    // through the bar's last beat.
    static BeatSpan rangeBeats(const char* range, const BarBeats& beats);
    // True when two ranges of a bar range list share beats without one
    // holding the other.
    static bool crossingRanges(const char* list, const BarBeats& beats);

    // Fields and file names.
    static std::string getField(const char* buf, int no_field, char sep);
    static std::string getFieldX(const char* buf, int no_field, char sep);
    static void cleanBuf(char* buf);
    static std::string basename(const char* path);
    static std::string extension(const char* path);

    // Number lists. The buffers are allocated with new[]; the caller frees them
    // with delete[].
    static const int BYTES_FROM_LIST_SIZE = 512;
    static const int BYTE_ARRAY_SIZE = 2048;
    static int bitMaskFromString(const char* def, int base);
    static unsigned char* bytesFromList(const char* def);
    static unsigned char* byteArrayFromString(const char* def, int direction);

    // Numbers and bytes. readVar reads at most `avail` bytes (and never more than 4);
    // it returns 0 when no complete quantity fits.
    static int readVar(const char* src, unsigned long* retval, size_t avail = 4);
    // Stops at the end of the text and at the first character that is not a hex digit.
    static int readVarHex(const char* src, unsigned long* retval);
    // Four bytes in memory order: copy them out with memcpy.
    static uint32_t makeVarLength(long value, short* no_bytes);
    static short swapShort(short val);
    static int32_t swapLong(int32_t val);
    // 0 for a bpm of 0.
    static unsigned long getDurationFromBpm(unsigned bpm);

    // Note names and keys.
    static unsigned getNoteNumber(char noteName);
    static const char* getNoteName(unsigned noteNumber);
    static const char* getToneName(unsigned tone);
    static int getNumberFromName(const char* toneName);
    static int getOctave(unsigned note);
    static int getNoteModification(const wxString& note, const wxString& tonality,
                                   const wxString& mode);
    static const char* getTonality(int nos, int transposed);
    static const char* getTonality(const wxString& s, int transposed);

    // MIDI output devices.
    static int getNumberMidiDevices();
    static std::string getMidiDeviceName(int devno);
    static std::string getMidiDeviceNames();
    static int getMidiDeviceNo(const wxString& name);
    // Works with any control that has Append(const wxString&) and SetSelection(int),
    // such as wxComboBox, so the engine needs no widget library.
    template <class Combo>
    static void fillComboBox(Combo* pCombo, const wxString& contents);
    static std::string getCopyrightText();

    // Replies to the client of the command server.
    static int output2Client(const char* msg);
    static int output2Client(const char* msg, const char* parm);
};

template <class Combo>
void midiUtils::fillComboBox(Combo* pCombo, const wxString& contents) {
    if (pCombo == nullptr) return;
    size_t start = 0;
    while (start < contents.length()) {
        size_t end = contents.find('\n', start);
        if (end == wxString::npos) end = contents.length();
        if (end > start) {
            pCombo->Append(contents.substr(start, end - start));
            pCombo->SetSelection(0);
        }
        start = end + 1;
    }
}
