/*
 * Implements the play and pause buttons' transitions and what each state does on entry.
 * nextStateOnPlay and nextStateOnPause give the new state, and stateEntry gives the action plus
 * the look of both buttons. pressAction picks a press's action from the state entered, except for
 * a stop from a pause. stateCommand names the single command a state sends, if it has one. Unknown
 * state values fall back to the idle state or to no action.
 */
#include "app/PlayerStateMachine.h"

namespace quorinapp {

// Idle or stopped starts a play. Any running, paused or resumed state stops, and an unknown value
// returns to idle.
int nextStateOnPlay(int state) {
    switch (state) {
        case PLAYER_IDLE:
        case PLAYER_STOPPED:
            return PLAYER_PLAYING;
        // In a pause the play button reads Stop, and stops.
        case PLAYER_PLAYING:
        case PLAYER_PAUSED:
        case PLAYER_RESUMED:
            return PLAYER_STOPPED;
        default:
            return PLAYER_IDLE;
    }
}

// Once a play runs, presses alternate between paused and resumed: PLAYING goes to PAUSED, then
// RESUMED, then PAUSED. In idle or stopped the press changes nothing.
int nextStateOnPause(int state) {
    switch (state) {
        case PLAYER_IDLE:
            return PLAYER_IDLE;
        case PLAYER_PLAYING:
        case PLAYER_RESUMED:
            return PLAYER_PAUSED;
        case PLAYER_STOPPED:
            return PLAYER_STOPPED;
        case PLAYER_PAUSED:
            return PLAYER_RESUMED;
        default:
            return PLAYER_IDLE;
    }
}

bool playSounds(int state) { return state == PLAYER_PLAYING || state == PLAYER_RESUMED; }

bool playUnderWay(int state) { return playSounds(state) || state == PLAYER_PAUSED; }

namespace {

// The pause button while a play is paused or resumed: enabled, coloured and labelled.
ButtonLook heldPauseButton(const Rgb& colour, int labelMsg) {
    // All three looks are set, so nothing the previous state left on the pause button remains.
    ButtonLook b;
    b.setColour = true;
    b.colour = colour;
    b.setEnabled = true;
    b.enabled = true;
    b.setLabel = true;
    b.labelMsg = labelMsg;
    return b;
}

}  // namespace

StateEntry stateEntry(int state) {
    StateEntry e;
    switch (state) {
        // Only the pause button's enabled state is set here; its label and colour stay as the last
        // stop left them.
        case PLAYER_PLAYING:
            e.action = PlayerAction::StartPlay;
            e.playButton.setColour = true;
            e.playButton.colour = kPlayingRed;
            e.playButton.setLabel = true;
            e.playButton.labelMsg = MSG_STOP_LABEL;
            e.pauseButton.setEnabled = true;
            e.pauseButton.enabled = true;
            break;
        // Resets the pause button completely, so a stop from a yellow "Resume" button leaves a
        // plain, disabled Pause button.
        case PLAYER_STOPPED:
            e.action = PlayerAction::Stop;
            e.playButton.setColour = true;
            e.playButton.colour = kStoppedGreen;
            e.playButton.setLabel = true;
            e.playButton.labelMsg = MSG_PLAY_LABEL;
            e.pauseButton.setEnabled = true;
            e.pauseButton.enabled = false;
            e.pauseButton.setLabel = true;
            e.pauseButton.labelMsg = MSG_PAUSE_LABEL;
            e.pauseButton.setColour = true;
            e.pauseButton.windowBackground = true;
            break;
        case PLAYER_PAUSED:
            e.action = PlayerAction::Pause;
            e.pauseButton = heldPauseButton(kPausedYellow, MSG_RESUME_LABEL);
            break;
        case PLAYER_RESUMED:
            e.action = PlayerAction::Resume;
            e.pauseButton = heldPauseButton(kResumedCyan, MSG_PAUSE_LABEL);
            break;
        // Idle and unknown values keep every set flag false, so the window changes no button.
        default:
            break;
    }
    return e;
}

PlayerAction pressAction(int from, int to) {
    // Without this case, a stop from a pause would take the Stop action and send "INTERRUPT".
    if (from == PLAYER_PAUSED && to == PLAYER_STOPPED) return PlayerAction::StopPaused;
    return stateEntry(to).action;
}

// Matches raw state numbers rather than the PLAYER_ constants used by the other functions.
int playButtonLabel(int state) {
    switch (state) {
        case 1:
        case 3:
            return MSG_STOP_LABEL;
        case 2:
            return MSG_RESUME_LABEL;
        default:
            return MSG_PLAY_LABEL;
    }
}

// PLAYING, IDLE and unknown values return null.
const char* stateCommand(int state) {
    switch (state) {
        case PLAYER_STOPPED:
            return "INTERRUPT";
        case PLAYER_PAUSED:
            return "PAUSE";
        case PLAYER_RESUMED:
            return "RESUME";
        default:
            return nullptr;
    }
}

}  // namespace quorinapp
