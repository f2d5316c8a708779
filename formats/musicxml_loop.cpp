// Repeats of the MusicXML import: the lines of a repeated stretch are copied
// behind it with new ticks and counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"

namespace {

bool isTimeSignature(const char* line) {
    return std::strlen(line) >= 34 && std::strncmp(line + midiUtils::COL_STATUS, "ff58", 4) == 0;
}

// The tempo and time-signature lines that the import inserts carry count 0.
bool isInsertedMeta(const char* line) {
    return std::strlen(line) >= 34 && std::strncmp(line + midiUtils::COL_COUNT, "00000", 5) == 0 &&
           (std::strncmp(line + midiUtils::COL_STATUS, "ff58", 4) == 0 ||
            std::strncmp(line + midiUtils::COL_STATUS, "ff51", 4) == 0);
}

}  // namespace

unsigned long MusicXmlReader::makeLoop(unsigned long loopStart, unsigned long loopEnd,
                                       DL_LIST* list) {
    setLastProcedure("MidiReader::makeLoop()");
    MidiReader& r = *pReader;
    trace("entering MidiReader::makeLoop(): evCount=", static_cast<long>(r.evCount));
    if (list == nullptr) return r.timestamp;

    const std::string endingStart = lookup("endingstart", "1");
    const std::string endingStop = lookup("endingstop", "1");
    const bool hasEnding = !endingStart.empty();
    const unsigned long skipFrom = hasEnding ? std::strtoul(endingStart.c_str(), nullptr, 10) : 0;
    const unsigned long skipTo =
        endingStop.empty() ? ~0UL : std::strtoul(endingStop.c_str(), nullptr, 10);

    // Only the current part is repeated: its lines follow partStart. The list
    // is not sorted here, so that this boundary holds for the whole part.
    DL_ELEMENT* first = inPart && partStart != nullptr ? partStart->get_next() : list->get_start();
    std::vector<const char*> picked;
    for (DL_ELEMENT* pe = first; pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        if (line == nullptr || std::strlen(line) < 14) continue;
        const unsigned long tick = midiUtils::getTimestamp(line);
        if (tick < loopStart || tick >= loopEnd) continue;
        if (hasEnding && tick >= skipFrom && tick <= skipTo) continue;
        picked.push_back(line);
    }
    // In list order by tick and count, as a sorted walk would meet them.
    std::stable_sort(picked.begin(), picked.end(),
                     [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });

    std::vector<std::string> copies;
    copies.reserve(picked.size());
    for (const char* line : picked) {
        const unsigned long tick = loopEnd + (midiUtils::getTimestamp(line) - loopStart);
        checkTick(tick);
        if (isTimeSignature(line) && !signatureTicks.insert(tick).second) continue;
        // Inserted lines keep count 0, so that they stay in front of the other
        // lines of their tick (bar numbering needs a time signature first).
        unsigned count = std::min(r.evCount++, static_cast<unsigned>(midiUtils::MAX_COUNT));
        if (isInsertedMeta(line)) count = 0;
        char head[32];
        snprintf(head, sizeof head, "%08lu %05u", tick, count);
        copies.push_back(std::string(head) + (line + 14));
    }
    for (const std::string& copy : copies) list->append(copy.c_str());
    trace("leaving MidiReader::makeLoop(): noEvents=", static_cast<long>(r.evCount));

    if (loopEnd <= loopStart) return r.timestamp;
    // The import goes on where the repeated stretch ends: before a first
    // ending that lies inside it, else at the end of the copy.
    const unsigned long stretchEnd =
        hasEnding && skipFrom >= loopStart && skipFrom < loopEnd ? skipFrom : loopEnd;
    const unsigned long next = loopEnd + (stretchEnd - loopStart);
    checkTick(next);
    return next;
}
