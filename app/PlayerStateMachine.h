#pragma once
// The play and pause buttons of the player window as a state machine: how a
// press moves the player state, and what the new state does (the command it
// sends, how the buttons look afterwards). No widgets: the window applies it.
#include "app/ids.h"

namespace quorinapp {

// Waits of the window around a play start, in milliseconds.
const int kPlayStartDelayMs = 250;
const int kSettingPauseMs = 10;

// Message numbers of the button labels.
const int MSG_PLAY_LABEL = 110;
const int MSG_STOP_LABEL = 111;
const int MSG_PAUSE_LABEL = 182;
const int MSG_RESUME_LABEL = 183;

struct Rgb {
    unsigned char red, green, blue;
    bool operator==(const Rgb& o) const {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

const Rgb kPlayingRed{255, 0, 0};
const Rgb kStoppedGreen{0, 255, 0};
const Rgb kPausedYellow{255, 255, 0};
const Rgb kResumedCyan{0, 255, 255};

// What the window does on entering a state.
enum class PlayerAction {
    None,
    // Wait, show "4/4" as time signature, send the master volume, the playing
    // settings and "PLAY", disable the song menu items.
    StartPlay,
    // Send "INTERRUPT" and enable the song menu items.
    Stop,
    Pause,   // send "PAUSE"
    Resume,  // send "RESUME"
    // Enable the song menu items and send nothing: the pause has already
    // ended the play on the server.
    StopPaused,
};

// The look a button takes; fields marked false stay as they are.
struct ButtonLook {
    bool setLabel = false;
    int labelMsg = 0;
    bool setColour = false;
    // true: the window's background colour instead of colour.
    bool windowBackground = false;
    Rgb colour{0, 0, 0};
    bool setEnabled = false;
    bool enabled = false;
};

struct StateEntry {
    PlayerAction action = PlayerAction::None;
    ButtonLook playButton;
    ButtonLook pauseButton;
};

// The state a press of the play or the pause button leads to.
int nextStateOnPlay(int state);
int nextStateOnPause(int state);

// A play sounds: started, or resumed after a pause. The window refuses in
// these states what it refuses while playing.
bool playSounds(int state);
// A play is under way, paused or not: the song menu items stay as its start
// set them (disabled) until it stops or ends.
bool playUnderWay(int state);

// The action and button looks of a state (None and no change for the idle
// state and for unknown values).
StateEntry stateEntry(int state);

// The action of a press that moved the player from state from to state to:
// that of the state entered, but a stop in a pause interrupts nothing.
PlayerAction pressAction(int from, int to);

// Label of the play button for flipPlayButtonState: 110 for 0, 111 for 1 and
// 3, 183 for 2, 110 for any other value.
int playButtonLabel(int state);

// The command that a state sends by itself ("INTERRUPT", "PAUSE", "RESUME"),
// or null (the play start sends a sequence of its own).
const char* stateCommand(int state);

}  // namespace quorinapp
