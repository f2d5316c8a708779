#include "app/PlayTracker.h"

#include <cstring>

#include "app/ids.h"
#include "engine/midibar.h"

namespace quorinapp {

PlayReply playReplyOfError(const std::string& text) {
    struct Row {
        const char* text;
        PlayReply reply;
    };
    static const Row kRows[] = {
        {"Error=Already playing\n", PlayReply::StartBusy},
        {"Error=still playing\n", PlayReply::StartBusy},
        {"Error=Cannot start the player\n", PlayReply::StartFailed},
        {"Error=Nothing to be paused\n", PlayReply::NothingToPause},
    };
    for (const Row& row : kRows) {
        if (text == row.text) return row.reply;
    }
    return PlayReply::None;
}

void PlayTracker::sent(const char* command, const char* value) {
    if (command == nullptr) return;
    // A new play: the notices of every play before it are out of date.
    if (std::strcmp(command, "PLAY") == 0) older_ = plays_;
    if (std::strcmp(command, "PLAY") == 0 || std::strcmp(command, "RESUME") == 0) ++plays_;
    if (std::strcmp(command, "PAUSE") == 0) ++pauses_;
    if (std::strcmp(command, "STARTBAR") == 0 && value != nullptr) {
        // The play begins with the first line at or after it, in bar 1 at
        // the earliest.
        const MidiBar start(value);
        startBar_ = start.bar < 1 ? 1 : start.bar;
        startBeat_ = start.beat < 1 ? 1 : start.beat;
    }
}

PlayPlace PlayTracker::startPlace() const {
    return {std::to_string(startBar_) + ":" + std::to_string(startBeat_), "0:00:00"};
}

namespace {

void settleOne(int& pending) {
    if (pending > 0) --pending;
}

}  // namespace

PlayReplyEffect PlayTracker::onReply(PlayReply reply, int state) {
    const PlayReplyEffect unchanged{state, false};
    switch (reply) {
        case PlayReply::PlayOver:
        case PlayReply::StartFailed:
            settleOne(plays_);
            settleOne(older_);
            // A later play is asked for or runs.
            if (plays_ > 0) return unchanged;
            // The pause ended the play; the pause button resumes it.
            if (state == PLAYER_PAUSED) return unchanged;
            if (state == PLAYER_PLAYING || state == PLAYER_RESUMED) return {PLAYER_STOPPED, true};
            return {state, true};
        case PlayReply::StartBusy:
            // The play that runs ends with a "Play over" of its own, and its
            // notices are those of the play the window has.
            settleOne(plays_);
            settleOne(older_);
            return unchanged;
        case PlayReply::Paused:
            settleOne(pauses_);
            return unchanged;
        case PlayReply::NothingToPause:
            settleOne(pauses_);
            // Only the answer to the pause that left the window paused.
            if (pauses_ > 0 || state != PLAYER_PAUSED) return unchanged;
            return {PLAYER_STOPPED, true};
        case PlayReply::None:
            break;
    }
    return unchanged;
}

}  // namespace quorinapp
