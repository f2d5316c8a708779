// The dump reader on arbitrary files, then the list operations on what it read,
// and a write and read back that must give the same lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

std::string tempName(const char* what) {
    return "/tmp/quorin-fuzz-dump-" + std::to_string(getpid()) + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = tempName("-in.dmp");
    FILE* f = fopen(in.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    DL_LIST list;
    int division = 0, tracks = 0;
    int n = midiUtils::readDump(in.c_str(), &list, &division, &tracks);
    remove(in.c_str());
    if (n < 0) abort();
    midiUtils::getFileType(in.c_str());

    std::string out = tempName("-out.dmp");
    if (midiUtils::writeDump(out.c_str(), &list, tracks, division) != 0) abort();
    DL_LIST back;
    int division2 = 0, tracks2 = 0;
    midiUtils::readDump(out.c_str(), &back, &division2, &tracks2);
    remove(out.c_str());
    if (back.get_no_entries() != list.get_no_entries()) abort();
    for (DL_ELEMENT *a = list.get_start(), *b = back.get_start(); a != nullptr;
         a = a->get_next(), b = b->get_next()) {
        if (strcmp(a->content, b->content) != 0) abort();
    }
    if (division >= 0 && division2 != division) abort();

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
        if (strlen(p->content) > 34) midiUtils::readVarHex(p->content + 34, &len);
    }
    return 0;
}
