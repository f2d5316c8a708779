#pragma once
// The command server's replies as the window sees them: a reply travels as
// the operation byte 'P' followed by its text ("POK=Nobars=57"), and the
// receiver maps the replies it knows to a type letter and a text for the
// window. Pure functions, no widgets and no sockets.
#include <cstddef>
#include <string>
#include <vector>

namespace quorinapp {

// Reply types handed to the window.
enum ReplyType : char {
    REPLY_ERROR = 'E',
    REPLY_INFO_TEXT = 'e',
    REPLY_VOLSTATS = 'v',
    REPLY_PLAY_TIME = 'S',
    REPLY_BAR_BEAT = 'T',
    REPLY_BPM = 'B',
    REPLY_KEY_SIGNATURE = 'K',
    REPLY_MEASURE = 'M',
    REPLY_DEVICE_NAME = 'D',
    REPLY_DEVICE_NUMBER = 'd',
    REPLY_TRACKS = 't',
    REPLY_BARS = 'b',
    REPLY_CHANNELS_USED = 'u',
    REPLY_PLAY_OVER = 'x',
    // A PAUSE found a play to pause ("OK=Paused"); shows nothing.
    REPLY_PAUSED = 'p',
    REPLY_PLAYER_IDLE = 'y',
    REPLY_TEMP_DUMP = 'z',
    REPLY_FILE_ACCEPTED = 'f',
};

struct DecodedReply {
    char type;
    std::string text;
};

struct ReplyDecoding {
    // What goes to the window, in this order (at most two events).
    std::vector<DecodedReply> events;
    // The server ends the connection ("EXIT", "Exiting"): stop receiving.
    bool endReceiving = false;
};

// Fields of len bytes at data, split at '=', newline and NUL. Two separators
// in a row give an empty field; a trailing separator adds none. Fields keep
// their whole length.
std::vector<std::string> splitReply(const char* data, std::size_t len);

// Decodes the fields of one reply. With tracing on, every "OK" reply is also
// shown as an information text before its second field is looked at.
// Replies with fewer than two fields and unknown replies give no event.
ReplyDecoding decodeReply(const std::vector<std::string>& fields, bool tracing);

// The server's text when the reply refuses a temporary dump (the dump could
// not be written, or there is no song to dump); "" for any other reply.
std::string tempDumpRefusal(const std::vector<std::string>& fields);

// The decimal value of text: blanks, an optional sign and the leading digits;
// 0 when no digit comes first; limited to the range of int.
int decimalValue(const std::string& text);

}  // namespace quorinapp
