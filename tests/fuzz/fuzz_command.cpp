// The command text through the argument splitter and the command table, on a
// small song in memory with the replies captured instead of sent. The split
// must account for every byte, and no command may break an event line's
// columns.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/msgsocket.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/reply.h"

namespace {

// A five-bar song given as event lines. freshSong loads these same lines before every command, so
// each input starts from the same song whatever the previous command changed.
const char* const kSong[] = {
    "00000000 00001 0001 01 000000 ff580404021808", "00000000 00002 0001 01 000000 903c3c",
    "00000240 00003 0001 02 000000 803c00",         "00000240 00004 0001 02 000000 903e50",
    "00000480 00005 0001 03 000000 803e00",         "00000480 00006 0001 03 000000 992464",
    "00000720 00007 0001 04 000000 892400",         "00000960 00008 0002 01 000000 904064",
    "00001200 00009 0002 02 000000 804000",         "00001920 00010 0003 01 000000 904140",
    "00002160 00011 0003 02 000000 804100",         "00003840 00012 0005 01 000000 ff2f00",
};

// Rows that read or write files are left out (the input must not reach the
// disk), and so are those that start a play on an output device.
bool leftOut(const char* keyword) {
    // Only an exact match of the whole keyword is left out, and the comparison is case-sensitive.
    for (const char* k : {"FILE", "DUMP", "TEMP_DUMP", "WRITE", "PLAY", "RESUME"}) {
        if (std::strcmp(keyword, k) == 0) return true;
    }
    return false;
}

// Checks the columns of an event line: an even length of at least 32, blanks at 8, 14, 19, 22 and
// 29, digits before 22, and hex digits after it, with 's' also allowed up to 29. A 36-character
// line like those in kSong passes the length test; one of 35 fails it.
bool wellFormed(const char* l) {
    size_t n = std::strlen(l);
    if (n < 32 || n % 2 != 0) return false;
    for (size_t i = 0; i < n; i++) {
        char c = l[i];
        bool blank = i == 8 || i == 14 || i == 19 || i == 22 || i == 29;
        if (blank) {
            if (c != ' ') return false;
        } else if (i < 22) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c)) && !(i < 29 && c == 's')) {
            return false;
        }
    }
    return true;
}

struct Fixture {
    midiServer server{nullptr};
    size_t replies = 0;

    Fixture() {
        // Replies are counted and never sent. A null text, or one longer than
        // MSGSOCKET::MAX_CONTENT, ends the run.
        setReplySink([this](const char* text) {
            if (text == nullptr || std::strlen(text) > size_t(MSGSOCKET::MAX_CONTENT)) abort();
            replies++;
            return 1;
        });
    }

    void freshSong() {
        MIDI* song = server.makeSong("fuzz.dmp");
        for (const char* line : kSong) song->events->append(line);
        song->updateChannelsUsed();
        song->no_bars = 5;
        server.replaceSong(song);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made on the first input and kept for the whole run, so the reply sink stays set between
    // inputs.
    static Fixture* fixture = new Fixture();
    std::string text(reinterpret_cast<const char*>(data), size);
    // Cut at the first NUL, because parse_message sees only a C string.
    text.resize(std::strlen(text.c_str()));

    std::unique_ptr<DL_LIST> args(parse_message(text.c_str()));
    if (!args) abort();
    std::string joined;
    size_t separators = 0;
    for (char c : text) separators += (c == '=' || c == '\n');
    long count = 0;
    for (DL_ELEMENT* pe = args->get_start(); pe != nullptr; pe = pe->get_next()) {
        joined += pe->getContent();
        count++;
    }
    std::string letters;
    for (char c : text) {
        if (c != '=' && c != '\n') letters += c;
    }
    // The splitter must drop every '=' and newline and keep every other byte in order. "A=B" gives
    // two arguments, and so does "A=B=", because a trailing separator adds none; empty text gives
    // none.
    bool trailingEmpty = text.empty() || text.back() == '=' || text.back() == '\n';
    if (joined != letters) abort();
    if (count != static_cast<long>(separators) + (trailingEmpty ? 0 : 1)) abort();

    long argc = 0;
    std::unique_ptr<char*[]> argv(args->convert_to_array(&argc));
    if (argc == 0 || leftOut(argv[0])) return 0;
    fixture->freshSong();
    int action = fixture->server.dispatch(static_cast<int>(argc), argv.get());
    // Any return outside SERVE_ON to SERVE_NEXT_CLIENT ends the run, and the server must still
    // hold a song with an event list.
    if (action < SERVE_ON || action > SERVE_NEXT_CLIENT) abort();
    MIDI* song = fixture->server.pMidi;
    if (song == nullptr || song->events == nullptr) abort();
    for (DL_ELEMENT* pe = song->events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (pe->getContent() == nullptr || !wellFormed(pe->getContent())) abort();
    }
    return 0;
}
