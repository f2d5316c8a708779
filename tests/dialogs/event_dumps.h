#pragma once
// Small dump files for the event editor and creator tests: written from
// event lines, read back as lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "tests/engine/song_lines.h"

namespace eventtest {

using Lines = std::vector<std::string>;
using testutil::eventLine;

inline Lines linesOf(const DL_LIST* list) {
    Lines out;
    for (DL_ELEMENT* p = list->get_start(); p != nullptr; p = p->get_next()) {
        out.push_back(p->content);
    }
    return out;
}

inline void writeDumpFile(const std::string& path, const Lines& lines, int division = 240,
                          int tracks = 1) {
    DL_LIST list;
    for (const std::string& l : lines) list.append(l.c_str());
    ASSERT_EQ(midiUtils::writeDump(path.c_str(), &list, tracks, division), 0);
}

// The event lines of a dump, and its header values in *division and *tracks.
inline Lines readDumpFile(const std::string& path, int* division = nullptr, int* tracks = nullptr) {
    DL_LIST list;
    int d = 0, t = 0;
    midiUtils::readDump(path.c_str(), &list, &d, &t);
    if (division) *division = d;
    if (tracks) *tracks = t;
    return linesOf(&list);
}

}  // namespace eventtest
