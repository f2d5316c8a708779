#pragma once
// Which play a play-control reply of the command server belongs to, so that
// presses in quick succession each act on their own play. The server answers
// commands in the order they came; a play's "INFO=Play over" comes after the
// answer to the command that started it, and before the start of a play
// that waited for it to close. So each "Play over" ends the oldest play the
// window asked for (PLAY or RESUME) that has not ended, and each answer to a
// PAUSE answers the oldest PAUSE not yet answered. A play's position notices
// come before its "Play over", so those of a play older than the last PLAY
// come while that older play's end is still to be heard. No widgets: the
// window tells it what it sent and received, and applies what it gives back.
#include <string>

namespace quorinapp {

// The replies that concern the plays the window asked for.
enum class PlayReply {
    None,
    // "INFO=Play over".
    PlayOver,
    // A start refused because a play runs: "Already playing", "still playing".
    StartBusy,
    // A start that failed: "Cannot start the player".
    StartFailed,
    // "OK=Paused".
    Paused,
    // "ERROR=Nothing to be paused": the play had ended by itself.
    NothingToPause,
};

// The play reply that an error text of the message area is ("Error=", the
// server's text and a newline); None for every other error.
PlayReply playReplyOfError(const std::string& text);

// What a reply does to the window.
struct PlayReplyEffect {
    // The player state from now on.
    int state;
    // The last play asked for has ended: the song menu items are free again.
    bool enableMenus;
};

// What the Bar:beat and the play-time fields show.
struct PlayPlace {
    std::string barBeat;
    std::string time;
};

class PlayTracker {
public:
    // A command went out: "PLAY" and "RESUME" ask for a play, "PAUSE" for a
    // pause, "STARTBAR" with value sets where the server starts a play; any
    // other command changes nothing.
    void sent(const char* command, const char* value = nullptr);
    // Applies reply to a window in state. Only the end of the last play
    // asked for stops the window (a paused one stays paused); a pause that
    // found nothing stops a window that this pause left paused.
    PlayReplyEffect onReply(PlayReply reply, int state);
    // Plays asked for whose end has not been heard of.
    int playsPending() const { return plays_; }
    // Pauses asked for whose answer has not come.
    int pausesPending() const { return pauses_; }
    // The position notices that come now are of the play the last PLAY
    // started, or of the plays that went on from it after a pause.
    bool noticesCurrent() const { return older_ == 0; }
    // Where a PLAY sent now starts, as the server reads the last start sent,
    // and the play time at its start: the place shown until the play's first
    // notice, and where a pause before it resumes.
    PlayPlace startPlace() const;

private:
    int plays_ = 0;
    int pauses_ = 0;
    // Plays asked for before the last PLAY whose end has not been heard of.
    int older_ = 0;
    unsigned startBar_ = 1;
    unsigned startBeat_ = 1;
};

}  // namespace quorinapp
