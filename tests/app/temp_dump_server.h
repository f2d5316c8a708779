#pragma once
// The stand-in server's answer to TEMP_DUMP, as the command server gives it:
// the song's lines written as the dump, then "EditorEvent" set.
#include <atomic>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "platform/named_event.h"
#include "tests/app/fake_server.h"

namespace guitest {

// The TEMP_DUMP the window sends before a dialog that takes song positions.
const char* const kTempDump = "TEMP_DUMP=./_quorin1_.dmp";

// Answers every TEMP_DUMP on fake with the lines *song holds when it comes,
// while *answer (when given) holds; the test clears the handler
// (fake.onCommand(nullptr)) before *song and *answer go.
inline void answerTempDumps(FakeServer& fake, const std::vector<std::string>* song,
                            const std::atomic<bool>* answer = nullptr) {
    fake.onCommand([song, answer](const std::string& cmd) {
        const std::string prefix = "TEMP_DUMP=";
        if (cmd.compare(0, prefix.size(), prefix) != 0) return;
        if (answer != nullptr && !*answer) return;
        DL_LIST list;
        for (const std::string& l : *song) list.append(l.c_str());
        midiUtils::writeDump(cmd.substr(prefix.size()).c_str(), &list, 1, 192);
        platform::NamedEvent("EditorEvent").set();
    });
}

}  // namespace guitest
