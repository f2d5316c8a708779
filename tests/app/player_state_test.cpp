#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PlayerStateMachine.h"

namespace {

using namespace quorinapp;

TEST(PlayerStateMachine, Moves) {
    struct Row {
        int state, onPlay, onPause;
    };
    const Row rows[] = {
        {PLAYER_IDLE, PLAYER_PLAYING, PLAYER_IDLE},
        {PLAYER_PLAYING, PLAYER_STOPPED, PLAYER_PAUSED},
        {PLAYER_STOPPED, PLAYER_PLAYING, PLAYER_STOPPED},
        {PLAYER_PAUSED, PLAYER_STOPPED, PLAYER_RESUMED},
        {PLAYER_RESUMED, PLAYER_STOPPED, PLAYER_PAUSED},
        {5, PLAYER_IDLE, PLAYER_IDLE},
        {-1, PLAYER_IDLE, PLAYER_IDLE},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(nextStateOnPlay(r.state), r.onPlay) << r.state;
        EXPECT_EQ(nextStateOnPause(r.state), r.onPause) << r.state;
    }
}

// Only a sounding play (started or resumed) refuses the guarded commands; a
// paused one still holds the menus.
TEST(PlayerStateMachine, StatesOfARunningPlay) {
    struct Row {
        int state;
        bool sounds, underWay;
    };
    const Row rows[] = {
        {PLAYER_IDLE, false, false},  {PLAYER_PLAYING, true, true}, {PLAYER_STOPPED, false, false},
        {PLAYER_PAUSED, false, true}, {PLAYER_RESUMED, true, true}, {5, false, false},
        {-1, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(playSounds(r.state), r.sounds) << r.state;
        EXPECT_EQ(playUnderWay(r.state), r.underWay) << r.state;
    }
}

// The commands a row of presses sends: the play start counts as "PLAY".
std::vector<std::string> press(const std::string& buttons) {
    int state = PLAYER_IDLE;
    std::vector<std::string> sent;
    for (char b : buttons) {
        const int from = state;
        state = b == 'p' ? nextStateOnPlay(state) : nextStateOnPause(state);
        const PlayerAction action = pressAction(from, state);
        if (action == PlayerAction::StartPlay) sent.push_back("PLAY");
        if (action == PlayerAction::Stop || action == PlayerAction::Pause ||
            action == PlayerAction::Resume) {
            sent.push_back(stateCommand(state));
        }
    }
    return sent;
}

TEST(PlayerStateMachine, CommandsOfPressSequences) {
    using V = std::vector<std::string>;
    // Pause three times: PAUSE, RESUME, PAUSE.
    EXPECT_EQ(press("pzzz"), (V{"PLAY", "PAUSE", "RESUME", "PAUSE"}));
    // Play while paused stops: the pause has already ended the server's
    // play, so nothing is sent; the next play starts afresh. Play after
    // resuming stops the play.
    EXPECT_EQ(press("pzp"), (V{"PLAY", "PAUSE"}));
    EXPECT_EQ(press("pzpp"), (V{"PLAY", "PAUSE", "PLAY"}));
    EXPECT_EQ(press("pzzp"), (V{"PLAY", "PAUSE", "RESUME", "INTERRUPT"}));
    // Pause does nothing before the first play; after a stop the state stays
    // stopped and its action (the stop) runs again.
    EXPECT_EQ(press("zppz"), (V{"PLAY", "INTERRUPT", "INTERRUPT"}));
}

// Only a stop in a pause leaves out the INTERRUPT: the pause has ended the
// server's play already, and the stop would find nothing.
TEST(PlayerStateMachine, ActionOfAPress) {
    struct Row {
        int from, to;
        PlayerAction action;
    };
    const Row rows[] = {
        {PLAYER_PAUSED, PLAYER_STOPPED, PlayerAction::StopPaused},
        {PLAYER_PLAYING, PLAYER_STOPPED, PlayerAction::Stop},
        {PLAYER_RESUMED, PLAYER_STOPPED, PlayerAction::Stop},
        {PLAYER_STOPPED, PLAYER_STOPPED, PlayerAction::Stop},
        {PLAYER_PAUSED, PLAYER_RESUMED, PlayerAction::Resume},
        {PLAYER_RESUMED, PLAYER_PAUSED, PlayerAction::Pause},
        {PLAYER_STOPPED, PLAYER_PLAYING, PlayerAction::StartPlay},
        {PLAYER_IDLE, PLAYER_IDLE, PlayerAction::None},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pressAction(r.from, r.to), r.action) << r.from << " to " << r.to;
    }
}

TEST(PlayerStateMachine, ButtonLooks) {
    StateEntry playing = stateEntry(PLAYER_PLAYING);
    EXPECT_EQ(playing.action, PlayerAction::StartPlay);
    EXPECT_TRUE(playing.playButton.setColour && playing.playButton.colour == kPlayingRed);
    EXPECT_EQ(playing.playButton.labelMsg, 111);
    EXPECT_TRUE(playing.pauseButton.setEnabled && playing.pauseButton.enabled);
    EXPECT_FALSE(playing.pauseButton.setLabel);

    StateEntry stopped = stateEntry(PLAYER_STOPPED);
    EXPECT_EQ(stopped.action, PlayerAction::Stop);
    EXPECT_TRUE(stopped.playButton.colour == kStoppedGreen);
    EXPECT_EQ(stopped.playButton.labelMsg, 110);
    EXPECT_TRUE(stopped.pauseButton.setEnabled && !stopped.pauseButton.enabled);
    EXPECT_EQ(stopped.pauseButton.labelMsg, 182);
    EXPECT_TRUE(stopped.pauseButton.setColour && stopped.pauseButton.windowBackground);

    StateEntry paused = stateEntry(PLAYER_PAUSED);
    EXPECT_EQ(paused.action, PlayerAction::Pause);
    EXPECT_FALSE(paused.playButton.setColour || paused.playButton.setLabel);
    EXPECT_TRUE(paused.pauseButton.colour == kPausedYellow);
    EXPECT_EQ(paused.pauseButton.labelMsg, 183);
    EXPECT_TRUE(paused.pauseButton.enabled);

    StateEntry resumed = stateEntry(PLAYER_RESUMED);
    EXPECT_EQ(resumed.action, PlayerAction::Resume);
    EXPECT_TRUE(resumed.pauseButton.colour == kResumedCyan);
    EXPECT_EQ(resumed.pauseButton.labelMsg, 182);

    for (int state : {static_cast<int>(PLAYER_IDLE), 7}) {
        StateEntry none = stateEntry(state);
        EXPECT_EQ(none.action, PlayerAction::None);
        EXPECT_FALSE(none.playButton.setLabel || none.playButton.setColour ||
                     none.playButton.setEnabled || none.pauseButton.setLabel ||
                     none.pauseButton.setColour || none.pauseButton.setEnabled);
        EXPECT_EQ(stateCommand(state), nullptr);
    }
}

TEST(PlayerStateMachine, PlayButtonLabels) {
    const int expected[] = {110, 111, 183, 111, 110, 110};
    for (int state = 0; state < 6; ++state) EXPECT_EQ(playButtonLabel(state), expected[state]);
    EXPECT_EQ(playButtonLabel(-1), 110);
}

}  // namespace
