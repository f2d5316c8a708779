/*
 * Turns the bytes of one reply into fields, and the fields into events for the window. decodeReply
 * tries the first-field table, then PVOLSTATS, the traced POK line, EXIT, "Play over" and
 * "Warning", then the second-field table, and returns at the first match. tempDumpRefusal and
 * decimalValue read the same fields on their own.
 */
#include "app/ReplyDecoder.h"

#include <climits>
#include <cstring>

namespace quorinapp {

namespace {

// The fields from index from on, joined again by the '=' that split them.
std::string joinedFrom(const std::vector<std::string>& fields, std::size_t from) {
    std::string text;
    // For fields {"a","b","c"} and from 1 this gives "b=c".
    for (std::size_t i = from; i < fields.size(); ++i) text += (i > from ? "=" : "") + fields[i];
    return text;
}

// Replies recognised by their first field; each shows F2 with a prefix.
struct FirstFieldRow {
    const char* field;
    char type;
    const char* prefix;
};

// "PERROR=disk full" gives {REPLY_ERROR, "Error=disk full\n"}; fields after the second are
// dropped.
const FirstFieldRow kFirstFieldRows[] = {
    {"PERROR", REPLY_ERROR, "Error="},
    {"PTEXT", REPLY_INFO_TEXT, "Text="},
    {"PTRACKNAME", REPLY_INFO_TEXT, "Track name="},
    {"PINSTRUMENT", REPLY_INFO_TEXT, "Instrument="},
    {"PPROGRAMCHANGE", REPLY_INFO_TEXT, "ProgramChange="},
    {"PCOPYRIGHT", REPLY_INFO_TEXT, "Copyright="},
    {"PSETTEMPO", REPLY_INFO_TEXT, "Tempo="},
    {"PTIMESIGN", REPLY_INFO_TEXT, "timesign="},
};

// Replies recognised by their second field; each shows F3 with a prefix.
// A type of 0 means the reply is known and shows nothing.
struct SecondFieldRow {
    const char* field;
    char type;
    const char* prefix;
};

// Matched by exact equality, so "Device" does not catch "Device name". These texts get no newline:
// "POK=Nobars=57" gives {REPLY_BARS, "57"}.
const SecondFieldRow kSecondFieldRows[] = {
    {"Interrupted", 0, ""},
    {"Paused", REPLY_PAUSED, ""},
    {"Beat", REPLY_PLAY_TIME, ""},
    {"Takt", REPLY_BAR_BEAT, ""},
    {"Bpm", REPLY_BPM, ""},
    {"Keysign", REPLY_KEY_SIGNATURE, ""},
    {"TEXT", REPLY_INFO_TEXT, ""},
    {"MetronomeFile", REPLY_INFO_TEXT, "Metronome="},
    {"MusicXml", REPLY_INFO_TEXT, "MusicXml="},
    {"Written", REPLY_INFO_TEXT, "Written="},
    {"Measure", REPLY_MEASURE, ""},
    {"Device name", REPLY_DEVICE_NAME, ""},
    {"Device", REPLY_DEVICE_NUMBER, ""},
    {"Number of tracks", REPLY_TRACKS, ""},
    {"Filter", 0, ""},
    {"Transpose", 0, ""},
    {"Volume", 0, ""},
    {"Velocity", 0, ""},
    {"Nobars", REPLY_BARS, ""},
    {"ChannelsUsed", REPLY_CHANNELS_USED, ""},
    {"TempFn", REPLY_TEMP_DUMP, ""},
    {"File accepted", REPLY_FILE_ACCEPTED, ""},
};

}  // namespace

std::vector<std::string> splitReply(const char* data, std::size_t len) {
    std::vector<std::string> fields;
    if (data == nullptr) return fields;
    std::string field;
    for (std::size_t i = 0; i < len; ++i) {
        char c = data[i];
        // A NUL also separates, so a reply ending in its terminator adds no extra field.
        if (c == '=' || c == '\n' || c == '\0') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // "POK=Bpm=120\n" gives {"POK","Bpm","120"}: the final newline pushes "120", and the empty
    // rest adds nothing.
    if (!field.empty()) fields.push_back(field);
    return fields;
}

ReplyDecoding decodeReply(const std::vector<std::string>& fields, bool tracing) {
    ReplyDecoding result;
    if (fields.size() < 2) return result;
    const std::string& f1 = fields[0];
    const std::string& f2 = fields[1];
    // A static empty string keeps the f3 reference valid for a two-field reply.
    static const std::string kEmpty;
    const std::string& f3 = fields.size() > 2 ? fields[2] : kEmpty;

    for (const FirstFieldRow& row : kFirstFieldRows) {
        if (f1 == row.field) {
            result.events.push_back({row.type, row.prefix + f2 + "\n"});
            return result;
        }
    }
    if (f1 == "PVOLSTATS") {
        // An empty statistics text gives no event but still ends decoding.
        if (!f2.empty()) result.events.push_back({REPLY_VOLSTATS, "VolStats=" + f2 + "\n"});
        return result;
    }
    // There is no return here, so the same reply goes on to the second-field checks. One POK reply
    // can therefore give two events.
    if (f1 == "POK" && tracing) result.events.push_back({REPLY_INFO_TEXT, "OK:" + f2 + "\n"});

    // Tested on the second field whatever the first one is.
    if (f2 == "EXIT" || f2 == "Exiting") {
        result.endReceiving = true;
        return result;
    }
    if (f2 == "Play over") {
        result.events.push_back({REPLY_PLAY_OVER, ""});
        return result;
    }
    if (f2 == "Warning") {
        // A line for the message area; the file name in it may hold '='.
        const std::string text = joinedFrom(fields, 2);
        if (!text.empty()) result.events.push_back({REPLY_INFO_TEXT, text + "\n"});
        return result;
    }
    for (const SecondFieldRow& row : kSecondFieldRows) {
        if (f2 == row.field) {
            if (row.type != 0) result.events.push_back({row.type, row.prefix + f3});
            return result;
        }
    }
    return result;
}

std::string tempDumpRefusal(const std::vector<std::string>& fields) {
    if (fields.size() < 2 || fields[0] != "PERROR") return std::string();
    const std::string& f2 = fields[1];
    // Compares the first 29 characters, the whole first phrase, so a reason may follow it. The
    // second text must match exactly.
    if (f2.compare(0, 29, "temp file could not be dumped") != 0 && f2 != "No MIDI file available") {
        return std::string();
    }
    // A reason that holds "=" was split with the reply.
    return joinedFrom(fields, 1);
}

int decimalValue(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // Only one sign is taken: "--5" gives 0.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Growth stops once past INT_MAX, so the value stays below about 2.2e10 and long long
        // cannot overflow. Further digits are read but ignored.
        if (value <= INT_MAX) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    // "-3000000000" gives INT_MIN, and "abc" gives 0.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace quorinapp
