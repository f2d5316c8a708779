// Which play a reply belongs to: presses in quick succession against the
// replies of the command server, in the orders the server can send them.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "app/PlayTracker.h"
#include "app/PlayerStateMachine.h"

namespace {

using namespace quorinapp;

TEST(PlayTracker, ErrorsThatConcernAPlay) {
    struct Row {
        const char* text;
        PlayReply reply;
    };
    const Row rows[] = {
        {"Error=Already playing\n", PlayReply::StartBusy},
        {"Error=still playing\n", PlayReply::StartBusy},
        {"Error=Cannot start the player\n", PlayReply::StartFailed},
        {"Error=Nothing to be paused\n", PlayReply::NothingToPause},
        {"Error=Nothing to interrupt\n", PlayReply::None},
        {"Error=No MIDI file available\n", PlayReply::None},
        {"Error=Nothing to be paused now\n", PlayReply::None},
        {"", PlayReply::None},
    };
    for (const Row& r : rows) EXPECT_EQ(playReplyOfError(r.text), r.reply) << r.text;
}

// The window's part headless: presses move the state and send commands, the
// tracker counts them, and replies change what the tracker says.
struct Window {
    int state = PLAYER_IDLE;
    bool menus = true;
    PlayTracker tracker;
    std::vector<std::string> sent;
    // PLAYs sent: a resume goes on with the play of the last one.
    int playsStarted = 0;

    void send(const char* command) {
        sent.push_back(command);
        tracker.sent(command);
        if (std::string(command) == "PLAY") ++playsStarted;
    }
    // 'P' the play button, 'Z' the pause button, 'M' File > Play.
    void press(char button) {
        const int from = state;
        if (button == 'M') {
            state = PLAYER_PLAYING;
        } else {
            state = button == 'P' ? nextStateOnPlay(state) : nextStateOnPause(state);
        }
        const PlayerAction action =
            button == 'M' ? PlayerAction::StartPlay : pressAction(from, state);
        switch (action) {
            case PlayerAction::StartPlay:
                menus = false;
                send("PLAY");
                break;
            case PlayerAction::Stop:
                send("INTERRUPT");
                menus = true;
                break;
            case PlayerAction::StopPaused:
                menus = true;
                break;
            case PlayerAction::Pause:
            case PlayerAction::Resume:
                send(stateCommand(state));
                break;
            case PlayerAction::None:
                break;
        }
    }
    void receive(PlayReply reply) {
        const PlayReplyEffect effect = tracker.onReply(reply, state);
        if (effect.enableMenus) menus = true;
        state = effect.state;
    }
};

char stateLetter(int state) {
    switch (state) {
        case PLAYER_PLAYING:
            return 'p';
        case PLAYER_STOPPED:
            return 's';
        case PLAYER_PAUSED:
            return 'z';
        case PLAYER_RESUMED:
            return 'r';
        default:
            return 'i';
    }
}

PlayReply replyOfLetter(char c) {
    switch (c) {
        case 'x':
            return PlayReply::PlayOver;
        case 'b':
            return PlayReply::StartBusy;
        case 'f':
            return PlayReply::StartFailed;
        case 'k':
            return PlayReply::Paused;
        case 'n':
            return PlayReply::NothingToPause;
        default:
            return PlayReply::None;
    }
}

// Rows of presses (P play, Z pause, M File > Play) and replies (x Play over,
// b a start refused while a play runs, f a start that failed, k OK=Paused,
// n Nothing to be paused) in the order the window gets them, with the state
// after each step (p playing, s stopped, z paused, r resumed) and whether the
// song menus are free at the end.
TEST(PlayTracker, PressesAndRepliesInTheirOrders) {
    struct Row {
        const char* steps;
        const char* states;
        bool menus;
    };
    const Row rows[] = {
        // An ordinary play, stopped or ended by itself.
        {"P x", "p s", true},
        {"PP x", "p s s", true},
        // Pause and Resume: the paused play's end may come before or after
        // RESUME was sent; the window stays paused or resumed, and only the
        // resumed play's end stops it.
        {"PZ k x Z x", "p z z z r s", true},
        {"PZ k Z x", "p z z r r", false},
        {"PZZ k x", "p z r r r", false},
        {"PZZ k x x", "p z r r r s", true},
        {"PZZ k x Z k x", "p z r r r z z z", false},
        // Stop and Play: the stopped play's end after the new PLAY belongs to
        // the stopped play.
        {"PPP x", "p s p p", false},
        {"PPP x x", "p s p p s", true},
        {"PP x P", "p s s p", false},
        {"PPPP x x", "p s p s s s", true},
        {"PPPPP x x", "p s p s p p p", false},
        // Stop in a pause, then Play.
        {"PZ k P x", "p z z s s", true},
        {"PZ k P P x", "p z z s p p", false},
        {"PZ k P P x x", "p z z s p p s", true},
        // File > Play in a pause starts a play of its own.
        {"PZ k M x", "p z z p p", false},
        {"PZ k M x x", "p z z p p s", true},
        // Refusals settle the start they answer. A start that failed stops
        // the window when it was the last play asked for; a start refused
        // while a play runs leaves that play's end to stop it.
        {"P f", "p s", true},
        {"PPP x f", "p s p p s", true},
        {"PZZ k b", "p z r r r", false},
        {"PZZ k b x", "p z r r r s", true},
        // The play ended by itself just before the pause: nothing was
        // paused, so the window stops, whichever of the two replies comes
        // first.
        {"PZ x n", "p z z s", true},
        {"PZ n x", "p z s s", true},
        // Resume sent before the pause's answer came starts a play, which
        // that answer leaves alone.
        {"PZZ n x", "p z r r r", false},
        {"PZZ n x x", "p z r r r s", true},
        // A second pause pauses the resumed play: the first pause's answer
        // leaves the window paused, the second's confirms it.
        {"PZZZ x n k", "p z r z z z z", false},
        {"PZZZ x n k x", "p z r z z z z z", false},
        // The resumed play had ended too: the second pause found nothing.
        {"PZZZ n x n x", "p z r z z z s s", true},
        // A Play over with no play asked for frees the menus.
        {"x", "i", true},
    };
    for (const Row& r : rows) {
        Window w;
        std::string states;
        for (const char* c = r.steps; *c != '\0'; ++c) {
            if (*c == ' ') continue;
            if (*c == 'P' || *c == 'Z' || *c == 'M') {
                w.press(*c);
            } else {
                w.receive(replyOfLetter(*c));
            }
            states += states.empty() ? "" : " ";
            states += stateLetter(w.state);
        }
        EXPECT_EQ(states, r.states) << r.steps;
        EXPECT_EQ(w.menus, r.menus) << r.steps;
    }
}

// Rows of presses and replies as above, with t for a position notice, and
// whether each notice is shown (+) or is one of a play before the last PLAY
// (-): a stopped play's notices that come after the next PLAY are not.
TEST(PlayTracker, PositionNoticesOfThePlayTheLastPressStarted) {
    struct Row {
        const char* steps;
        const char* shown;
    };
    const Row rows[] = {
        {"P t t x", "++"},
        // Stopped, nothing started since: its last notices are the latest.
        {"PP t x", "+"},
        // Stop and Play at once: the stopped play's last notices, its end,
        // then the new play's.
        {"PPP t t x t", "--+"},
        {"PPPPP t x t x t", "--+"},
        {"PPPPP t x x t", "-+"},
        // Paused and resumed, before or after the paused play's end: one play.
        {"PZ t k Z t x t", "+++"},
        {"PZ k t x Z t", "++"},
        // A new play in a pause: by Stop and Play, or File > Play.
        {"PZ k P P t x t", "-+"},
        {"PZ k M t x t", "-+"},
        {"PZ k x M t", "+"},
        // A start refused while a play runs: that play is the one that sounds.
        {"PPP t b t", "-+"},
    };
    for (const Row& r : rows) {
        Window w;
        std::string shown;
        for (const char* c = r.steps; *c != '\0'; ++c) {
            if (*c == ' ') continue;
            if (*c == 't') {
                shown += w.tracker.noticesCurrent() ? '+' : '-';
            } else if (*c == 'P' || *c == 'Z' || *c == 'M') {
                w.press(*c);
            } else {
                w.receive(replyOfLetter(*c));
            }
        }
        EXPECT_EQ(shown, r.shown) << r.steps;
    }
}

// Where the play that PLAY asks for now starts: the last start bar sent, as
// the server reads it (beat 1 for a bar alone, bar 1 at the earliest), at the
// play time 0.
TEST(PlayTracker, TheStartOfAPlayIsTheLastStartSent) {
    struct Sent {
        const char* command;
        const char* value;
    };
    struct Row {
        std::vector<Sent> sent;
        const char* barBeat;
    };
    const Row rows[] = {
        {{}, "1:1"},
        {{{"STARTBAR", "3"}}, "3:1"},
        {{{"STARTBAR", "3:2"}}, "3:2"},
        {{{"STARTBAR", "12:4"}}, "12:4"},
        {{{"STARTBAR", "0"}}, "1:1"},
        {{{"STARTBAR", "5:0"}}, "5:1"},
        {{{"STARTBAR", "3:2"}, {"STARTBAR", "7"}}, "7:1"},
        // Other commands, and plays, leave it.
        {{{"STARTBAR", "3:2"}, {"ENDBAR", "9"}, {"PLAY", nullptr}, {"RESUME", nullptr}}, "3:2"},
    };
    for (const Row& r : rows) {
        PlayTracker tracker;
        for (const Sent& s : r.sent) tracker.sent(s.command, s.value);
        const PlayPlace start = tracker.startPlace();
        EXPECT_EQ(start.barBeat, r.barBeat) << r.barBeat;
        EXPECT_EQ(start.time, "0:00:00");
    }
}

// The command server as the window sees it: it takes the commands in order,
// a play runs, closes after a stop or a pause, or ends by itself, and a PLAY
// or RESUME that finds a play closing waits for it. A play sends position
// notices until its "Play over", while it closes too.
struct Server {
    enum Play { None, Running, Closing };
    // A command, with the number of the window's PLAY that a start goes on with.
    struct Command {
        std::string text;
        int playOf;
    };
    // A reply, or a notice of the play that playOf names.
    struct Reply {
        PlayReply reply;
        int noticeOf;
    };
    Play play = None;
    int playOf = 0;
    bool closingByPause = false;
    // The last play ended by a pause, so RESUME goes on from it.
    bool pauseRecorded = false;
    std::deque<Command> inbox;
    std::deque<Reply> outbox;

    bool canServe() const {
        if (inbox.empty()) return false;
        const std::string& c = inbox.front().text;
        return !((c == "PLAY" || c == "RESUME") && play == Closing);
    }
    void serve() {
        const std::string c = inbox.front().text;
        const int of = inbox.front().playOf;
        inbox.pop_front();
        if (c == "PLAY" || c == "RESUME") {
            if (play == Running) {
                outbox.push_back({PlayReply::StartBusy, 0});
            } else {
                play = Running;
                playOf = of;
            }
        } else if (c == "INTERRUPT") {
            if (play != None) {
                play = Closing;
                closingByPause = false;
            }
        } else if (c == "PAUSE") {
            if (play == None) {
                outbox.push_back({PlayReply::NothingToPause, 0});
            } else {
                play = Closing;
                closingByPause = true;
                outbox.push_back({PlayReply::Paused, 0});
            }
        }
    }
    // One notice between two other replies is as good as many.
    bool maySendNotice() const {
        return play != None && (outbox.empty() || outbox.back().noticeOf == 0);
    }
    // The running play ends by itself, or the closing one closes.
    void end() {
        pauseRecorded = play == Closing && closingByPause;
        play = None;
        outbox.push_back({PlayReply::PlayOver, 0});
    }
};

struct World {
    Window window;
    Server server;
    size_t pressed = 0;
    // The user's last press paused the play.
    bool pausedLast = false;

    std::string key() const {
        std::string k = std::to_string(window.state) + (window.menus ? "m" : "-") +
                        std::to_string(window.tracker.playsPending()) + "/" +
                        std::to_string(window.tracker.pausesPending()) + "|" +
                        (window.tracker.noticesCurrent() ? "c" : "o") +
                        std::to_string(window.playsStarted) + "|" + std::to_string(pressed) +
                        (pausedLast ? "z" : "-") + "|" + std::to_string(server.play) +
                        std::to_string(server.playOf) + (server.closingByPause ? "z" : "-") +
                        (server.pauseRecorded ? "r" : "-");
        for (const Server::Command& c : server.inbox) k += c.text + std::to_string(c.playOf) + ",";
        k += "|";
        for (const Server::Reply& r : server.outbox) {
            k += std::to_string(static_cast<int>(r.reply)) + "." + std::to_string(r.noticeOf) + ",";
        }
        return k;
    }
};

// Every press sequence of up to five presses, with every order of the
// server's steps and of the window's reading of the replies: once all is
// settled, the window shows what the server does, and at every moment it
// shows the notices of the play that its last PLAY started and no other.
TEST(PlayTracker, EverySettledWindowShowsWhatTheServerDoes) {
    std::vector<std::string> scripts{""};
    for (size_t length = 1; length <= 5; ++length) {
        const size_t count = scripts.size();
        for (size_t i = 0; i < count; ++i) {
            if (scripts[i].size() + 1 != length) continue;
            for (char b : {'P', 'Z'}) scripts.push_back(scripts[i] + b);
        }
    }
    for (const std::string& script : scripts) {
        size_t settled = 0;
        std::set<std::string> seen;
        std::vector<World> todo{World{}};
        while (!todo.empty()) {
            World w = todo.back();
            todo.pop_back();
            if (!seen.insert(w.key()).second) continue;
            bool moved = false;
            auto step = [&](auto change) {
                World next = w;
                change(next);
                todo.push_back(next);
                moved = true;
            };
            if (w.pressed < script.size()) {
                step([&](World& n) {
                    const char button = script[n.pressed++];
                    // The pause button is disabled while nothing plays.
                    const bool disabled = button == 'Z' && (n.window.state == PLAYER_IDLE ||
                                                            n.window.state == PLAYER_STOPPED);
                    if (disabled) return;
                    const size_t before = n.window.sent.size();
                    n.window.press(button);
                    n.pausedLast = n.window.sent.size() > before && n.window.sent.back() == "PAUSE";
                    for (size_t i = before; i < n.window.sent.size(); ++i) {
                        n.server.inbox.push_back({n.window.sent[i], n.window.playsStarted});
                    }
                });
            }
            if (w.server.canServe()) step([](World& n) { n.server.serve(); });
            if (w.server.play != Server::None) step([](World& n) { n.server.end(); });
            if (w.server.maySendNotice()) {
                step([](World& n) {
                    n.server.outbox.push_back({PlayReply::None, n.server.playOf});
                });
            }
            if (!w.server.outbox.empty()) {
                const int noticeOf = w.server.outbox.front().noticeOf;
                if (noticeOf != 0) {
                    ASSERT_EQ(w.window.tracker.noticesCurrent(), noticeOf == w.window.playsStarted)
                        << script << " at " << w.key();
                }
                step([](World& n) {
                    n.window.receive(n.server.outbox.front().reply);
                    n.server.outbox.pop_front();
                });
            }
            // Settled: every press made, every command served, no play
            // closing, every reply read (a running play may go on).
            if (moved && !(w.pressed == script.size() && w.server.inbox.empty() &&
                           w.server.play != Server::Closing && w.server.outbox.empty())) {
                continue;
            }
            ++settled;
            const bool sounds = w.server.play == Server::Running;
            const std::string where = script + " at " + w.key();
            ASSERT_EQ(playSounds(w.window.state), sounds) << where;
            ASSERT_EQ(w.window.menus, !playUnderWay(w.window.state)) << where;
            // Paused where the last press paused a play that the server
            // then had, so RESUME goes on from there.
            ASSERT_EQ(w.window.state == PLAYER_PAUSED, w.pausedLast && w.server.pauseRecorded)
                << where;
            ASSERT_EQ(w.window.tracker.playsPending(), sounds ? 1 : 0) << where;
            ASSERT_EQ(w.window.tracker.pausesPending(), 0) << where;
        }
        EXPECT_GT(settled, 0u) << script;
    }
}

}  // namespace
