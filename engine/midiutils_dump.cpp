// Dump files: the text form of an event list, written and read back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midiutils.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace {

// Writes an event list as a text dump and reads one back. The dump holds four header lines
// (filename, format, no_tracks, division), then each event line of at least 20 characters behind a
// label of channel, tone name and event kind. readDump skips 10 label characters and keeps the
// rest. Writing refuses MIDI file names and goes through a temporary file that replaces the target
// only when complete. Reading fills the caller's list only after the whole file was read without
// error. getFileType sorts a file by its first bytes.
const int DUMP_WRITE_FAILED = -4;

// ".mid" or ".midi", without case.
bool isMidiPath(const std::string& path) {
    return platform::hasExtensionNoCase(path, ".mid") ||
           platform::hasExtensionNoCase(path, ".midi");
}

// A MIDI file must never be overwritten by a dump: its name, or a link to one.
bool isMidiFileName(const char* filename) {
    return isMidiPath(platform::toLocalPath(filename)) || midiUtils::isLinkToMidiFile(filename);
}

void appendDumpLine(std::string& out, const char* line) {
    // The status byte sits at column 30 and the velocity at column 34. A 0x9n note-on with
    // velocity 0 is labelled as a note-off.
    unsigned status = eventline::byteAt(line, midiUtils::COL_STATUS);
    unsigned kind = status & 0xf0;
    bool noteOn = kind == 0x90 && eventline::byteAt(line, 34) != 0;
    bool noteOff = kind == 0x80 || (kind == 0x90 && !noteOn);

    // The channel is shown 1-based in two digits: status 0x93 gives "04", a meta line (ff) gives
    // "00", and sysex (f0/f7) gives "01".
    unsigned channel;
    if (status == 0xff)
        channel = 0;
    else if (status == 0xf0 || status == 0xf7)
        channel = 1;
    else
        channel = (status & 0x0f) + 1;
    out += static_cast<char>('0' + channel / 10);
    out += static_cast<char>('0' + channel % 10);
    out += ' ';
    // Non-note lines get two spaces, so the later fields keep their place.
    if (noteOn || noteOff)
        out += midiUtils::getToneName(eventline::byteAt(line, midiUtils::COL_DATA));
    else
        out += "  ";
    out += ' ';
    if (status == 0xff)
        out += "MET";
    else if (noteOn)
        out += "AN ";
    else if (noteOff)
        out += "AUS";
    else if (kind == 0xc0)
        out += "PRG";
    else if (kind == 0xb0)
        out += "CTL";
    else
        out += "   ";
    out += ' ';
    out += line;
    out += "\r\n";
}

// The dump goes to a temporary file that replaces `filename` only when it was
// written whole, so a failed write leaves an existing file as it was. Dumps
// have names of the program's own: a link at the name is replaced, never
// written through.
bool replaceFile(const char* filename, DL_LIST* pList, int noTracks, int divis) {
    platform::AtomicFile file(platform::toLocalPath(filename),
                              platform::AtomicFile::Links::Replace);
    if (!file.open()) return false;

    std::string out;
    // The text is flushed in pieces of about 1 MiB, which bounds memory for long lists. A failed
    // piece returns false before commit, so the temporary file never replaces the target.
    out.reserve(1 << 20);
    out += "filename=";
    out += filename;
    out += "\r\nformat=1\r\nno_tracks=" + std::to_string(static_cast<unsigned>(noTracks)) +
           "\r\ndivision=" + std::to_string(static_cast<unsigned>(divis)) + "\r\n";
    for (DL_ELEMENT* p = pList->get_start(); p != nullptr; p = p->get_next()) {
        // Lines shorter than 20 characters are left out of the dump.
        if (!eventline::hasChars(p->content, 20)) continue;
        appendDumpLine(out, p->content);
        if (out.size() >= (1u << 20)) {
            if (!file.write(out)) return false;
            out.clear();
        }
    }
    return file.write(out) && file.commit();
}

// Example: "  -123x" gives -123 and a text without digits gives 0. A long run of digits stops
// growing once it reaches the limit and is clamped to 2147483647.
long parseHeaderNumber(const char* s) {
    // Decimal like atoi, but saturating instead of overflowing.
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v < 0x7fffffffL) v = v * 10 + (*s - '0');
    }
    if (v > 0x7fffffffL) v = 0x7fffffffL;
    return negative ? -v : v;
}

}  // namespace

int midiUtils::writeDump(const char* filename, DL_LIST* pEventList, int noTracks, int divis) {
    setLastProcedure("midiUtils::writeDump()");
    // The order of the checks fixes the code returned when several apply; for example, a null list
    // with a MIDI file name gives -2, not -3.
    if (filename == nullptr || *filename == '\0') return -1;
    if (isMidiFileName(filename)) return -2;
    if (pEventList == nullptr) return -3;
    try {
        return replaceFile(filename, pEventList, noTracks, divis) ? 0 : DUMP_WRITE_FAILED;
    } catch (const std::exception&) {
        platform::showMessage("Exception: class midiUtils reason=" + std::to_string(errno),
                              "Message");
        return -2;
    }
}

bool midiUtils::isLinkToMidiFile(const char* filename) {
    if (filename == nullptr) return false;
    std::string path = platform::toLocalPath(filename);
    // A name that itself ends in .mid or .midi is not counted as a link here; isMidiFileName
    // catches it directly.
    return !isMidiPath(path) && isMidiPath(platform::linkTarget(path));
}

int midiUtils::readDump(const char* filename, DL_LIST* pList, int* division, int* noTracks) {
    // The outputs are zeroed first, so every failure path leaves them at 0.
    if (division != nullptr) *division = 0;
    if (noTracks != nullptr) *noTracks = 0;
    if (filename == nullptr || pList == nullptr) return -1;
    FILE* f = fopen(platform::toLocalPath(filename).c_str(), "rb");
    if (f == nullptr) return -1;

    // Lines are collected apart and handed over only when the whole file was read.
    DL_LIST lines;
    int count = 0;
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    // Each line is cut at its first CR, LF or NUL, so both CRLF and LF dumps read the same.
    while ((n = getline(&buf, &cap, f)) >= 0) {
        ++count;
        size_t len = static_cast<size_t>(n);
        for (size_t i = 0; i < len; ++i) {
            if (buf[i] == '\r' || buf[i] == '\n' || buf[i] == '\0') {
                len = i;
                break;
            }
        }
        buf[len] = '\0';
        // The first four lines are the header. A line without '=' is skipped, unknown keys such as
        // filename and format are ignored, and a missing key leaves its output at 0.
        if (count <= 4) {
            std::string line(buf, len);
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = line.substr(0, eq);
            int value = static_cast<int>(parseHeaderNumber(line.c_str() + eq + 1));
            if (key == "division" && division != nullptr) *division = value;
            if (key == "no_tracks" && noTracks != nullptr) *noTracks = value;
            continue;
        }
        // A record needs the 10-character label plus at least 31 characters (up to the status
        // byte), and a space at 39, which is column 29 of the event line. Anything else is dropped
        // silently.
        if (len < 41 || buf[39] != ' ') continue;
        lines.append(buf + 10);
    }
    // On a read error the collected lines are not handed over, and pList stays as it was.
    bool failed = ferror(f) != 0;
    free(buf);
    fclose(f);
    if (failed) return -1;

    // The elements themselves move into pList, after their links are cleared. The count returned
    // includes the header lines.
    while (DL_ELEMENT* p = lines.get_start()) {
        lines.remove(p);
        p->next = nullptr;
        p->previous = nullptr;
        pList->append(p);
    }
    return count;
}

// Returns 1 for a MIDI file (MThd), 2 for XML, 4 for a dump, 3 for anything else, -2 for an empty
// file and -1 when the file cannot be opened.
int midiUtils::getFileType(const char* filename) {
    if (filename == nullptr) return -1;
    FILE* f = fopen(platform::toLocalPath(filename).c_str(), "rb");
    if (f == nullptr) return -1;
    char head[128];
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n == 0) return -2;
    auto startsWith = [&](const char* prefix) {
        size_t len = strlen(prefix);
        return n >= len && memcmp(head, prefix, len) == 0;
    };
    if (startsWith("MThd")) return 1;
    if (startsWith("<?xml")) return 2;
    if (startsWith("filename=")) return 4;
    return 3;
}
