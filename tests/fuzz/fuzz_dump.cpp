// The dump reader on arbitrary files, then the list operations on what it read,
// and a write and read back that must give the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::TempFile in("dump", "-in.dmp");
    if (!in.write(data, size)) return 0;

    DL_LIST list;
    int division = 0, tracks = 0;
    int n = midiUtils::readDump(in.path.c_str(), &list, &division, &tracks);
    // Any file, however malformed, must be read without a negative result. getFileType runs only
    // so that it meets the same input; its result is not checked.
    if (n < 0) abort();
    midiUtils::getFileType(in.path.c_str());

    fuzzinput::TempFile out("dump", "-out.dmp");
    // The lines read must write out and read back line for line. The division must also come back
    // the same, unless the first read left it negative.
    if (midiUtils::writeDump(out.path.c_str(), &list, tracks, division) != 0) abort();
    DL_LIST back;
    int division2 = 0, tracks2 = 0;
    midiUtils::readDump(out.path.c_str(), &back, &division2, &tracks2);
    if (back.get_no_entries() != list.get_no_entries()) abort();
    for (DL_ELEMENT *a = list.get_start(), *b = back.get_start(); a != nullptr;
         a = a->get_next(), b = b->get_next()) {
        if (strcmp(a->content, b->content) != 0) abort();
    }
    if (division >= 0 && division2 != division) abort();

    // From here on the results are unused: the calls run on whatever the reader kept, with bar 2,
    // beat 1 and bar 3 as fixed probes.
    midiUtils::addBarBeat(&list, division, 4, 4);
    unsigned z = 0, d = 0;
    midiUtils::getMeasure(&list, 3, &z, &d);
    midiUtils::getEventFromBar(&list, 2, 1, 0);
    midiUtils::getEventFromBar(&list, 2, 1, 1);
    for (DL_ELEMENT* p = list.get_start(); p != nullptr; p = p->get_next()) {
        unsigned points = 0;
        midiUtils::getDuration(&list, p, division, &points);
        midiUtils::getNextAudibleEvent(&list, p);
        unsigned long len = 0;
        // Only a line longer than 34 characters has anything at offset 34 to read.
        if (strlen(p->content) > 34) midiUtils::readVarHex(p->content + 34, &len);
    }
    return 0;
}
