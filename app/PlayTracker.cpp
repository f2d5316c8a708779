#include "app/PlayTracker.h"

#include <cstring>

#include "app/ids.h"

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

void PlayTracker::sent(const char* command) {
    if (command == nullptr) return;
    if (std::strcmp(command, "PLAY") == 0 || std::strcmp(command, "RESUME") == 0) ++plays_;
    if (std::strcmp(command, "PAUSE") == 0) ++pauses_;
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
            // A later play is asked for or runs.
            if (plays_ > 0) return unchanged;
            // The pause ended the play; the pause button resumes it.
            if (state == PLAYER_PAUSED) return unchanged;
            if (state == PLAYER_PLAYING || state == PLAYER_RESUMED) return {PLAYER_STOPPED, true};
            return {state, true};
        case PlayReply::StartBusy:
            // The play that runs ends with a "Play over" of its own.
            settleOne(plays_);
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
