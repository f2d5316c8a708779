#pragma once
// Which play a play-control reply of the command server belongs to, so that
// presses in quick succession each act on their own play. The server answers
// commands in the order they came; a play's "INFO=Play over" comes after the
// answer to the command that started it, and before the start of a play
// that waited for it to close. So each "Play over" ends the oldest play the
// window asked for (PLAY or RESUME) that has not ended, and each answer to a
// PAUSE answers the oldest PAUSE not yet answered. No widgets: the window
// tells it what it sent and received, and applies what it gives back.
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

class PlayTracker {
public:
    // A command went out: "PLAY" and "RESUME" ask for a play, "PAUSE" for a
    // pause; any other command changes nothing.
    void sent(const char* command);
    // Applies reply to a window in state. Only the end of the last play
    // asked for stops the window (a paused one stays paused); a pause that
    // found nothing stops a window that this pause left paused.
    PlayReplyEffect onReply(PlayReply reply, int state);
    // Plays asked for whose end has not been heard of.
    int playsPending() const { return plays_; }
    // Pauses asked for whose answer has not come.
    int pausesPending() const { return pauses_; }

private:
    int plays_ = 0;
    int pauses_ = 0;
};

}  // namespace quorinapp
