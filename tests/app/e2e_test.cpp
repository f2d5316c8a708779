// The program as a whole: the window, the command server and the built-in
// synthesizer together in this process (with a recording relay between window
// and server), and the real executable started as a child process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/cshelp.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiWin.h"
#include "app/Quorin.h"
#include "base/clsocket.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "engine/midiserver.h"
#include "formats/smf_server.h"
#include "platform/synth.h"
#include "tests/app/gui_env.h"
#include "tests/app/managed_display.h"
#include "tests/common/sound_font.h"
#include "tests/common/test_util.h"

#ifndef QUORIN_PROGRAM
#define QUORIN_PROGRAM ""
#endif

namespace {

const char* const kSoundFont = testutil::kTestSoundFont;

// A Standard MIDI File of one track: 4/4 at 120 beats per minute, division
// 480, one quarter note C4 per beat on channel 1 for the given bars.
std::string smfBytes(int bars) {
    std::string track;
    // Appends v as a MIDI variable-length number, most significant group first, with the high bit
    // set on every byte but the last; 480 gives low group 0x60 then 3 as 0x83, emitted as 0x83
    // 0x60, and 240 gives 0x81 0x70.
    auto var = [&](uint32_t v) {
        char buf[4];
        int n = 0;
        buf[n++] = static_cast<char>(v & 0x7F);
        while (v >>= 7) buf[n++] = static_cast<char>((v & 0x7F) | 0x80);
        while (n) track += buf[--n];
    };
    auto bytes = [&](std::initializer_list<int> b) {
        for (int x : b) track += static_cast<char>(x);
    };
    // Every event is preceded by its delta time, so the time signature, tempo and program change
    // below all sit at tick 0.
    var(0);
    bytes({0xFF, 0x58, 4, 4, 2, 24, 8});
    var(0);
    bytes({0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
    var(0);
    bytes({0xC0, 0});
    // Each beat puts a note on 240 ticks after the previous note off, and the note off 240 ticks
    // after its note on, so a beat spans 480 ticks, one quarter at division 480; the first note on
    // has delta 0 to start at tick 0.
    for (int i = 0; i < bars * 4; ++i) {
        var(i == 0 ? 0 : 240);
        bytes({0x90, 60, 100});
        var(240);
        bytes({0x80, 60, 0});
    }
    var(0);
    bytes({0xFF, 0x2F, 0});
    // The header chunk length is 6, and the six header bytes hold format, track count and the
    // division of 480 named above; the explicit length keeps their zero bytes.
    std::string file = "MThd";
    auto be32 = [](uint32_t v) {
        std::string s;
        for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xFF);
        return s;
    };
    file += be32(6);
    file += std::string("\0\0\0\1\x01\xE0", 6);
    // The track length is taken after the track is complete, including the end-of-track event.
    file += "MTrk" + be32(static_cast<uint32_t>(track.size())) + track;
    return file;
}

// Largest absolute sample after the header of a 16-bit WAV file, -1 when the
// file holds no data.
int wavPeak(const std::string& path) {
    std::string data = testutil::readFile(path);
    // The first occurrence of the text "data" is taken as the data chunk; 8 bytes skip its tag and
    // 32-bit size.
    size_t at = data.find("data");
    // A file without the tag, or too short to hold its size field, yields -1.
    if (at == std::string::npos || data.size() < at + 8) return -1;
    int peak = -1;
    // Samples are 16-bit little-endian; a trailing odd byte is left out; bytes 0x00 0x80 read as
    // -32768 and count as 32768.
    for (size_t i = at + 8; i + 1 < data.size(); i += 2) {
        int16_t s = static_cast<int16_t>(static_cast<uint8_t>(data[i]) |
                                         (static_cast<uint8_t>(data[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

// Sits between the window and the command server and records every frame:
// commands as "> text", replies as "< text".
class Relay {
public:
    explicit Relay(int serverPort) {
        // A 100 ms timeout lets the relay thread return from recv and check stopping.
        front.set_timeout(100);
        // Port 0 lets the system choose a free port; port stays -1 when opening fails, which the
        // test checks before connecting the window.
        if (front.open(0) == 0) port = front.getPort();
        target = serverPort;
        thread = std::thread([this] { run(); });
    }
    // Setting stopping and interrupting the front socket ends the run loop so the thread can be
    // joined; replies may already be joined by run when the window disconnected, hence the
    // joinable check.
    ~Relay() {
        stopping = true;
        front.interrupt();
        thread.join();
        if (replies.joinable()) replies.join();
    }
    // Returns a copy under the lock, so callers read it while both relay threads go on appending.
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& f : log()) {
            // rfind at position 0 tests that the frame starts with "> ", keeping only the window's
            // commands, without their prefix.
            if (f.rfind("> ", 0) == 0) out.push_back(f.substr(2));
        }
        return out;
    }
    // Matches a whole reply frame, so "OK=Playing" does not match a reply that only contains it.
    bool sawReply(const std::string& text) {
        for (const std::string& f : log()) {
            if (f == "< " + text) return true;
        }
        return false;
    }

    int port = -1;
    std::atomic<bool> clientGone{false};

private:
    void record(const std::string& s) {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(s);
    }
    // The connection to the server is opened only on the window's first frame, so the server sees
    // one client for the whole run and the reply pump starts just then.
    void run() {
        bool connected = false;
        while (!stopping) {
            std::unique_ptr<MSGSOCKET> m(front.recv());
            if (!m) {
                // A null frame after a connection with no read-write socket left means the window
                // has closed its side; the relay then stops pumping replies and closes its server
                // connection, which ends the server's client.
                if (connected && front.getRWSocket() < 0) {
                    clientGone = true;
                    replies.join();
                    back.close();
                    return;
                }
                // Otherwise the null frame was a timeout; the loop polls stopping again.
                continue;
            }
            if (!connected) {
                connected = true;
                back.open("127.0.0.1", target);
                replies = std::thread([this] { pump(); });
            }
            // Recorded before forwarding, so a command is logged ahead of any reply it causes.
            record("> " + std::string(m->get_content(), m->get_content_length()));
            back.send(m.get(), 0);
        }
    }
    // Runs on its own thread, forwarding every server reply to the window until the relay stops or
    // the window has gone.
    void pump() {
        while (!stopping && !clientGone) {
            std::unique_ptr<MSGSOCKET> r(back.recv());
            if (!r) {
                // A closed server connection ends the pump; a null frame on an open one is
                // retried.
                if (back.get_handle() < 0) return;
                continue;
            }
            // The content holds the operation byte followed by the text.
            std::string text(r->get_content() + 1, r->get_content_length() - 1);
            record("< " + text);
            // The reply is rebuilt with the same operation byte and text, so the window gets what
            // the server sent.
            MSGSOCKET out(r->get_content()[0], text.data(), static_cast<long>(text.size()));
            front.send(&out, 0);
        }
    }

    SRVSOCKET front;
    CLIENT_SOCKET back;
    int target = 0;
    std::thread thread;
    std::thread replies;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> frames;
};

std::string currentDir() {
    char buf[4096];
    // Falls back to "." when the path does not fit the buffer.
    return getcwd(buf, sizeof(buf)) ? buf : ".";
}

// Joins the relay log one frame per line for failure messages.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Runs the window, the command server and the synthesizer in this process, with the window talking
// to the server only through a Relay so the test can check the exact commands and replies.
class EndToEndPlayTest : public ::testing::Test {
protected:
    std::string oldCwd, dir, song, wav;
    wxAppConsole* runningApp = nullptr;
    Quorin* app = nullptr;
    std::unique_ptr<Relay> relay;
    MidiWin* win = nullptr;
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        // Sound is checked in the WAV file the synthesizer writes, which needs a General MIDI
        // SoundFont.
        if (access(kSoundFont, R_OK) != 0) GTEST_SKIP() << "no General MIDI SoundFont";
        oldCwd = currentDir();
        dir = testutil::makeTempDir("quorin-e2e");
        // The program reads its data files and writes quorin.ini in the working directory, so the
        // test moves into a temporary folder.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        for (const char* f : {"language.ini", "instruments.ini"}) {
            testutil::writeFile(dir + "/" + f,
                                testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/" + f));
        }
        // A folder name with a space and a song name with a non-ASCII letter check that paths
        // travel through commands and settings files unchanged.
        mkdir((dir + "/my songs").c_str(), 0755);
        mkdir((dir + "/settings dir").c_str(), 0755);
        song = dir + "/my songs/Für Elise.mid";
        testutil::writeFile(song, smfBytes(8));
        wav = dir + "/out.wav";
        platform::SynthSettings s;
        s.soundFont = kSoundFont;
        s.wavFile = wav;
        // Settings only take effect before the synthesizer is made; once made in this process, a
        // second test run here cannot redirect its output to the WAV file.
        if (!platform::setSynthSettings(s)) {
            GTEST_SKIP() << "the synthesizer was made earlier in this process; run this test alone";
        }
        if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider);
    }
    // The test itself closes the window and deletes the app on success and sets both pointers to
    // null, so these steps only run after a failure stopped it midway.
    void TearDown() override {
        // What a failed run left open.
        if (win) {
            win->Destroy();
            guitest::flush();
        }
        relay.reset();
        if (app) {
            app->OnExit();
            delete app;
            // Puts back the application object that drives the test's event loop.
            wxApp::SetInstance(runningApp);
        }
        if (!oldCwd.empty()) {
            EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        }
        testutil::removeTree(dir);
    }
};

// A null control reads as empty text, so a failed wait can still print it.
wxString fieldText(wxTextCtrl* t) { return t ? t->GetValue() : wxString(); }

TEST_F(EndToEndPlayTest, SongPlaysWithItsSettingsPausesResumesAndIsSaved) {
    // Port 0 asks the server for any free port; the unknown key and the second section check that
    // saving keeps what the program does not know.
    testutil::writeFile(dir + "/quorin.ini",
                        "[general]\r\nport=0\r\nmididir=" + dir +
                            "/settings dir\r\nunknownkey=1\r\n[other]\r\nx=y\r\n");
    runningApp = wxApp::GetInstance();
    // The Quorin object only holds the configuration and the server here; the running application
    // stays wx's instance so the test's event loop keeps serving.
    app = new Quorin;
    wxApp::SetInstance(runningApp);
    app->pConfig = new IniFileWx;
    ASSERT_GT(app->pConfig->load("quorin.ini"), 0);
    formats::registerWithServer();
    platform::preloadSynth();
    // The window is given the relay's port, never the server's, so every frame between them is
    // recorded.
    app->pMidiServer = new midiServer(app->pConfig);
    ASSERT_EQ(app->pMidiServer->start(), 0);
    relay = std::make_unique<Relay>(app->pMidiServer->getPort());
    ASSERT_GT(relay->port, 0);
    win = new MidiWin(app->pConfig, relay->port);
    // A longer timeout keeps the window's waits from giving up on a slow test machine.
    win->tempDumpTimeoutMs = testutil::kPatienceMs;
    win->Show();
    // The device names are the first answers the window gets, so their arrival shows the whole
    // chain of window, relay and server is up.
    ASSERT_TRUE(guitest::runUntil([&] { return win->midiDevNames->GetCount() > 0; }))
        << "the device names arrive";
    EXPECT_EQ(win->midiDevNames->GetString(0), "Built-in synthesizer (FluidSynth)");

    wxTEST_DIALOG(guitest::chooseMenu(win, ID_LOAD),
                  guitest::ChooseFile(wxString::FromUTF8(song.c_str())));
    EXPECT_TRUE(guitest::runUntil([&] {
        return win->fileName == wxString::FromUTF8(song.c_str());
    })) << "the song is the window's once the server accepts it";
    // The song's eight bars come back from the server and replace the end bar field.
    ASSERT_TRUE(guitest::runUntil([&] { return fieldText(win->endbarCtl) == "8"; }))
        << "the bar count replaces the end bar";
    EXPECT_EQ(win->noBars, 8);
    EXPECT_EQ(fieldText(win->numberTracks), "1");
    EXPECT_EQ(win->GetTitle(), wxString::FromUTF8(("Quorin Player:" + song).c_str()));

    win->speedCtl->SetValue("200");
    win->transposeCtl->SetValue("2");
    win->startbarCtl->SetValue("2");
    win->endbarCtl->SetValue("4");
    // Leaves no modal answer from the load behind for the play steps.
    guitest::clearModalDialogs();
    auto press = [&](wxButton* b) {
        guitest::pressButton(b);
        guitest::flush();
    };
    // Play sends the controls' values as set above: speed 200, transpose 2, bars 2 to 4.
    press(win->playButton);
    EXPECT_EQ(win->playerState, PLAYER_PLAYING);
    EXPECT_EQ(win->playButton->GetBackgroundColour(), wxColour(255, 0, 0));
    // Bar 3 lies inside the chosen range, so reaching it shows the play has started from bar 2.
    ASSERT_TRUE(guitest::runUntil([&] { return fieldText(win->currentBar).StartsWith("3:"); }))
        << "progress reaches bar 3; bar now " << fieldText(win->currentBar) << "\n"
        << joined(relay->log());
    // The tempo field shows the song's 120, not the speed percentage of 200.
    EXPECT_EQ(fieldText(win->bpmCtl), "120") << "the song's own tempo";
    EXPECT_EQ(fieldText(win->measureCtl), "4/4");
    EXPECT_GE(win->playGauge->GetValue(), 2);

    press(win->pauseButton);
    EXPECT_EQ(win->playerState, PLAYER_PAUSED);
    // The paused play ends with this reply from the server; the window must stay paused after it.
    ASSERT_TRUE(guitest::runUntil([&] { return relay->sawReply("INFO=Play over"); }));
    wxString heldAt = fieldText(win->currentBar);
    // Runs the event loop for 600 ms without a stop condition, only to let time pass.
    guitest::runUntil([] { return false; }, 600);
    EXPECT_EQ(fieldText(win->currentBar), heldAt) << "no progress while paused";
    EXPECT_EQ(win->playerState, PLAYER_PAUSED) << "the end of the paused play changes nothing";

    press(win->pauseButton);
    EXPECT_EQ(win->playerState, PLAYER_RESUMED);
    // Resume continues from the pause and ends by itself after bar 4, putting the window back to
    // stopped.
    ASSERT_TRUE(guitest::runUntil([&] { return win->playerState == PLAYER_STOPPED; }))
        << "the resumed play runs to the end bar";
    // The last position reported is the end of bar 4 (the first line after it).
    EXPECT_EQ(fieldText(win->currentBar), "5:1");
    EXPECT_EQ(win->playButton->GetLabel(), win->msg(110));
    // A play that ended by itself is not stopped again: no error follows it.
    guitest::runUntil([] { return false; }, 300);
    EXPECT_FALSE(fieldText(win->textMsgs).Contains("Nothing to interrupt"));

    std::vector<std::string> cmds = relay->commands();
    // Finds the first index at or after from holding exactly c, npos when none.
    auto find = [&](const std::string& c, size_t from = 0) {
        for (size_t i = from; i < cmds.size(); ++i) {
            if (cmds[i] == c) return i;
        }
        return std::string::npos;
    };
    // The path is compared as the window sent it, with its space and non-ASCII letter.
    size_t file = find("FILE=" + song);
    ASSERT_NE(file, std::string::npos) << "the path goes out byte for byte";
    // The window asks the new song's track count and measure right after the file command, in this
    // order.
    EXPECT_EQ(cmds[file + 1], "NOTRACKS");
    EXPECT_EQ(cmds[file + 2], "MEASURE");
    EXPECT_NE(find("NOBARS", file), std::string::npos);
    size_t volpercent = find("VOLPERCENT=50", file);
    ASSERT_NE(volpercent, std::string::npos);
    // The full order of the commands from VOLPERCENT on: the play settings, the device, then PLAY,
    // PAUSE and RESUME with nothing in between.
    const std::vector<std::string> playSequence = {
        "VOLPERCENT=50", "TEMPO=200", "TRANSPOSE=2", "STARTBAR=2", "ENDBAR=4",
        "COUNTIN=0",     "FILTER=0",  "VOLUME=100",  "DYNA",       "RITARDANDO",
        "DEV=0",         "LOOPS",     "PLAY",        "PAUSE",      "RESUME"};
    ASSERT_GE(cmds.size(), volpercent + playSequence.size());
    EXPECT_EQ(std::vector<std::string>(cmds.begin() + volpercent,
                                       cmds.begin() + volpercent + playSequence.size()),
              playSequence);
    // A play that ended by itself gets no INTERRUPT afterwards.
    EXPECT_EQ(find("INTERRUPT", volpercent), std::string::npos);
    EXPECT_TRUE(relay->sawReply("OK=Playing"));

    int peak = -1;
    // The WAV file grows while the synthesizer writes, so it is read again until a sample passes
    // 1000.
    guitest::runUntil([&] {
        peak = wavPeak(wav);
        return peak > 1000;
    });
    EXPECT_GT(peak, 1000) << "the synthesizer's output holds sound";

    // Answers yes to the question the window asks on closing.
    guitest::setModalAnswer(wxID_YES);
    EXPECT_TRUE(win->Close());
    guitest::flush();
    win = nullptr;
    // The window's closing shows at the relay as its client going away.
    ASSERT_TRUE(guitest::runUntil([&] { return relay->clientGone.load(); }));
    // Closing the window does not stop the server through an EXIT command.
    for (const std::string& c : relay->commands()) EXPECT_NE(c, "EXIT");
    // OnExit is expected to stop and free the server, leaving the pointer null.
    app->OnExit();
    EXPECT_EQ(app->pMidiServer, nullptr);
    delete app;
    app = nullptr;
    wxApp::SetInstance(runningApp);

    // Song settings are saved under the mididir of quorin.ini with the song's name and the .int
    // extension.
    std::string settings = testutil::readFile(dir + "/settings dir/Für Elise.int");
    EXPECT_NE(settings.find("speed=200\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("transpose=2\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("startbar=2\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("endbar=4\n"), std::string::npos) << settings;
    IniFileWx saved;
    ASSERT_GT(saved.load((dir + "/quorin.ini").c_str()), 0);
    // Saving adds the logging key with 0 and keeps the unknown key and section from before.
    EXPECT_STREQ(saved.get("general", "logging"), "0");
    EXPECT_STREQ(saved.get("general", "unknownkey"), "1") << "unknown keys are kept";
    EXPECT_STREQ(saved.get("other", "x"), "y");
    // The loaded song is first in the list of last files.
    EXPECT_EQ(std::string(saved.get("lastfiles", "001")), song);
}

// The executable as a child process in a directory of its own, with its own
// instance lock folder.
class Program {
public:
    // With dataHome set, the program is started as users start it, by
    // scripts/run, with that folder as XDG_DATA_HOME.
    Program(const std::string& workDir, const std::string& lockDir, bool withDisplay = true,
            const std::string& dataHome = std::string())
        : cwd(workDir) {
        // Standard output and error of the child both go to this file, read later with outputText.
        output = workDir + "/output.txt";
        pid = fork();
        // Only the child runs this block; it never returns, since it either execs or exits.
        if (pid == 0) {
            // Exit code 126 marks a failed chdir, 127 a failed exec.
            if (chdir(workDir.c_str()) != 0) _exit(126);
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            // The instance lock lives under XDG_RUNTIME_DIR, so each test gets a lock folder of
            // its own, and copies started with the same lockDir see each other.
            setenv("XDG_RUNTIME_DIR", lockDir.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            // Without DISPLAY the program must end on its own, as the no-display test checks.
            if (!withDisplay) unsetenv("DISPLAY");
            if (!dataHome.empty()) {
                setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
                setenv("QUORIN_PROGRAM", QUORIN_PROGRAM, 1);
                // If starting the script fails, the child falls through to start the executable
                // directly.
                execl("/bin/bash", "bash", QUORIN_SOURCE_DIR "/scripts/run",
                      static_cast<char*>(nullptr));
            }
            execl(QUORIN_PROGRAM, "quorin", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() { kill(); }
    // SIGKILL and waitpid end and reap the child; pid -1 keeps a second call, such as the
    // destructor's, from acting again.
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    bool alive() {
        if (pid <= 0) return false;
        int status;
        // Reaps the child once it has ended, keeping its status for waitExit; later calls then
        // return false at once.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitStatus = status;
            pid = -1;
            return false;
        }
        return true;
    }
    // Exit code once the program has ended, -1 when it runs on.
    int waitExit() {
        testutil::waitUntil([&] {
            if (!alive()) return true;
            usleep(20000);
            return false;
        });
        // A child ended by a signal gives 128; one still running when waitUntil gives up gives -1.
        return alive() ? -1 : WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : 128;
    }
    // Ids of the viewable windows of this process with that title (any window
    // larger than the toolkit's 10 x 10 helpers when title is null): among the
    // top-level windows, or among all with wholeTree (a window manager puts
    // the program's windows into frames of its own). With titleStart, titles
    // that start with title count. At most the first most of them.
    std::vector<unsigned long> windows(const char* title, bool wholeTree = false,
                                       bool titleStart = false, size_t most = SIZE_MAX) {
        std::vector<unsigned long> ids;
        // -children lists the root's direct children only; -tree lists all, including windows
        // inside a manager's frames.
        std::string tree = run(std::string("xwininfo -root ") +
                               (wholeTree ? "-tree" : "-children") + " 2>/dev/null");
        size_t lineStart = 0;
        while (lineStart < tree.size() && ids.size() < most) {
            size_t lineEnd = tree.find('\n', lineStart);
            if (lineEnd == std::string::npos) lineEnd = tree.size();
            std::string line = tree.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
            size_t hex = line.find("0x");
            if (hex == std::string::npos) continue;
            // Titles appear quoted in xwininfo lines; with titleStart the closing quote is left
            // out, so the line only has to contain a quote followed by the title, as "Help: " does
            // for every help window title.
            if (title && line.find("\"" + std::string(title) + (titleStart ? "" : "\"")) ==
                             std::string::npos) {
                continue;
            }
            unsigned long id = std::strtoul(line.c_str() + hex, nullptr, 16);
            std::string props = run("xprop -id " + std::to_string(id) + " _NET_WM_PID 2>/dev/null");
            size_t eq = props.find("= ");
            // Only windows whose _NET_WM_PID names this child count, so windows of other processes
            // with the same title are skipped.
            if (eq == std::string::npos || std::atoi(props.c_str() + eq + 2) != pid) continue;
            std::string info = run("xwininfo -id " + std::to_string(id) + " 2>/dev/null");
            size_t w = info.find("Width: ");
            if (info.find("IsViewable") == std::string::npos || w == std::string::npos) continue;
            // Without a title, windows 10 pixels wide or narrower are skipped.
            if (!title && std::atoi(info.c_str() + w + 7) <= 10) continue;
            ids.push_back(id);
        }
        return ids;
    }
    // The first of them, 0 when none.
    unsigned long window(const char* title, bool wholeTree = false, bool titleStart = false) {
        std::vector<unsigned long> ids = windows(title, wholeTree, titleStart, 1);
        return ids.empty() ? 0 : ids.front();
    }
    // Waits until there is such a window; 0 when the program ends first.
    unsigned long waitWindow(const char* title, bool wholeTree = false, bool titleStart = false) {
        unsigned long id = 0;
        testutil::waitUntil([&] {
            id = window(title, wholeTree, titleStart);
            // Stops early when the program has ended, returning 0.
            if (id != 0 || !alive()) return true;
            usleep(50000);
            return false;
        });
        return id;
    }
    std::string outputText() { return testutil::readFile(output); }

    // Runs a shell command and returns all it wrote to standard output; empty when the command
    // could not be started.
    static std::string run(const std::string& cmd) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }

    pid_t pid = -1;
    int exitStatus = 0;
    std::string cwd, output;
};

const char* const kMainTitle = "Dorvalds MIDI Player";

// Starts the built executable as a child on the X display and inspects its windows with the X11
// utilities.
class QuorinProgramTest : public ::testing::Test {
protected:
    std::string base, lockDir;
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        if (access(QUORIN_PROGRAM, X_OK) != 0) GTEST_SKIP() << "program not built";
        if (Program::run("command -v xwininfo xprop").empty()) GTEST_SKIP() << "no x11-utils";
        base = testutil::makeTempDir("quorin-prog");
        lockDir = base + "/run";
        // Mode 0700 because the lock folder stands in for XDG_RUNTIME_DIR.
        mkdir(lockDir.c_str(), 0700);
    }
    void TearDown() override { testutil::removeTree(base); }

    std::string workDir(const std::string& name, const std::string& ini) {
        std::string d = base + "/" + name;
        mkdir(d.c_str(), 0755);
        for (const char* f : {"language.ini", "instruments.ini"}) {
            testutil::writeFile(d + "/" + f,
                                testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/" + f));
        }
        // An empty ini writes no quorin.ini, so the program starts without one.
        if (!ini.empty()) testutil::writeFile(d + "/quorin.ini", ini);
        return d;
    }

    // Fraction of the image's pixels of one colour.
    static double colourShare(const std::string& png, const char* colour) {
        // ImageMagick paints pixels of the colour white and all others black; the mean of the
        // result is their share, so 0.03 means 3 percent of the pixels.
        std::string cmd = std::string("convert '") + png + "' -fill black +opaque '" + colour +
                          "' -fill white -opaque '" + colour + "' -format '%[fx:mean]' info:";
        return std::atof(Program::run(cmd).c_str());
    }
};

// Port 0 lets the server take any free port and driver none starts no synthesizer, so parallel
// copies do not collide.
const char* const kFreePort = "[general]\nport=0\n[synth]\ndriver=none\n";

TEST_F(QuorinProgramTest, ShowsTheWindowWithItsControls) {
    Program p(workDir("a", kFreePort), lockDir);
    unsigned long id = p.waitWindow(kMainTitle);
    ASSERT_NE(id, 0u) << p.outputText();
    std::string shot = currentDir() + "/quorin_main_window.png";
    // Shown is not yet painted: take pictures until one holds the window.
    double spread = 0;
    testutil::waitUntil([&] {
        Program::run("import -window " + std::to_string(id) + " '" + shot + "' 2>/dev/null");
        // A standard deviation of the gray image above 0.05 shows more than one flat colour; a
        // window shown but not painted stays below it.
        spread =
            std::atof(Program::run("convert '" + shot +
                                   "' -colorspace gray -format '%[fx:standard_deviation]' info:")
                          .c_str());
        if (spread > 0.05) return true;
        usleep(100000);
        return false;
    });
    ASSERT_TRUE(testutil::fileExists(shot));
    EXPECT_GT(spread, 0.05) << "not a blank image";
    std::string size = Program::run("identify -format '%wx%h' '" + shot + "'");
    // The fixed size of the main window's picture.
    EXPECT_EQ(size, "510x595");
    EXPECT_GT(colourShare(shot, "rgb(255,200,200)"), 0.02) << "the read-only fields";
    EXPECT_GT(colourShare(shot, "rgb(200,200,200)"), 0.02) << "the labels";
    EXPECT_TRUE(p.alive());
}

// Under a window manager the window is shown once the manager has told the
// size of its decorations; GTK must not lay the window out meanwhile at a size
// its menu bar does not fit (seen as a Gtk-CRITICAL on standard error). Help
// contents, opened from the keyboard, must not lay out its pages at a size
// their scroll bars do not fit either.
TEST_F(QuorinProgramTest, StartsAndOpensTheHelpQuietlyUnderAWindowManager) {
    if (Program::run("command -v Xvfb >/dev/null && command -v openbox >/dev/null && echo yes") !=
        "yes\n") {
        GTEST_SKIP() << "needs Xvfb and openbox";
    }
    guitest::ManagedDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.managing) << "openbox did not start, status " << display.managerStatus;
    // The old DISPLAY is kept so it can be restored before the assertions, which may end the test
    // early.
    const std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", display.name.c_str(), 1);
    const bool canType = Program::run("command -v xdotool >/dev/null && echo yes") == "yes\n";
    const std::string dir = workDir("wm", kFreePort);
    // The help files are copied so Help contents has pages to show.
    for (const char* f :
         {"QuorinHelp_en.hhp", "QuorinHelp_en.hhc", "QuorinHelp_en.hhk", "QuorinHelp_en.htm"}) {
        testutil::writeFile(dir + "/" + f,
                            testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/" + f));
    }
    Program p(dir, lockDir);
    // A window shows in the manager's frame; then comes time for the layout
    // that follows the manager's answer, in which a fault would complain.
    auto appears = [&](const char* title, bool titleStart) {
        const bool seen = p.waitWindow(title, true, titleStart) != 0;
        // Waiting 1.5 seconds after the window appears gives time for the layout that follows the
        // manager's answer.
        usleep(1500000);
        return seen;
    };
    const bool shown = appears(kMainTitle, false);
    bool helpShown = false;
    if (shown && canType) {
        Program::run(std::string("xdotool search --name '^") + kMainTitle +
                     "$' windowactivate --sync >/dev/null 2>&1");
        // F10 opens the menu bar at File; Left wraps round to Help, whose
        // first item is Help contents. A key that opens a menu is followed
        // once the menu shows (menus are windows of their own, outside the
        // manager's frames).
        std::vector<unsigned long> menus;
        // menus keeps every window id seen, so each call succeeds only when a window not seen
        // before appears.
        auto menuOpens = [&] {
            return testutil::waitUntil([&] {
                for (unsigned long id : p.windows(nullptr)) {
                    if (std::find(menus.begin(), menus.end(), id) == menus.end()) {
                        menus.push_back(id);
                        return true;
                    }
                }
                usleep(20000);
                return false;
            });
        };
        Program::run("xdotool key F10");
        EXPECT_TRUE(menuOpens()) << "File";
        Program::run("xdotool key Left");
        EXPECT_TRUE(menuOpens()) << "Help";
        Program::run("xdotool key Down Return");
        helpShown = appears("Help: ", true);
    }
    EXPECT_TRUE(p.alive());
    // The output is read before the kill, covering everything the program wrote during start and
    // help.
    const std::string output = p.outputText();
    p.kill();
    setenv("DISPLAY", oldDisplay.c_str(), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(output.find("Gtk-CRITICAL"), std::string::npos) << output;
    EXPECT_EQ(output.find("assertion"), std::string::npos) << output;
    // Start under the manager is already checked; the help part needs xdotool to press keys.
    if (!canType) GTEST_SKIP() << "help not opened: needs xdotool";
    EXPECT_TRUE(helpShown);
}

TEST_F(QuorinProgramTest, RunScriptStartsInTheUsersDataFolder) {
    const std::string dataHome = base + "/data home";
    const std::string folder = dataHome + "/quorin";
    // A language file of the user's own is kept; the missing files are added.
    mkdir(dataHome.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    const std::string ownLanguage =
        testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/language.ini") + "\n; mine\n";
    testutil::writeFile(folder + "/language.ini", ownLanguage);
    testutil::writeFile(folder + "/quorin.ini", kFreePort);
    Program p(workDir("elsewhere", ""), lockDir, true, dataHome);
    ASSERT_NE(p.waitWindow(kMainTitle), 0u) << p.outputText();
    char cwd[4096] = {};
    // readlink does not add a terminating zero, so the length n bounds the path.
    ssize_t n = readlink(("/proc/" + std::to_string(p.pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(cwd, static_cast<size_t>(n)), folder);
    // The user's own language file, marked by its added line, is kept unchanged.
    EXPECT_EQ(testutil::readFile(folder + "/language.ini"), ownLanguage);
    for (const char* f : {"instruments.ini", "QuorinHelp_en.hhp", "QuorinHelp_en.htm"}) {
        EXPECT_TRUE(testutil::fileExists(folder + "/" + f)) << f;
    }
    // The program writes no settings into the folder it was started from.
    EXPECT_FALSE(testutil::fileExists(base + "/elsewhere/quorin.ini"));
    p.kill();
}

TEST_F(QuorinProgramTest, StartsWithBrokenOrUnusualConfiguration) {
    // The cases are no file at all, binary bytes with embedded zeros (hence the explicit length
    // 22), CRLF lines with odd values, an unknown language and a missing last file, and broken
    // section and key syntax.
    const std::string cases[] = {
        "",
        std::string("\0\xff\xfe[gen\0eral]\nport=\x01\n", 22),
        "[general]\r\nport=0\r\nlogging=abc\r\nlanguage=\r\nsomething=else\r\n[synth]\r\ndriver="
        "none\r\n",
        "[general]\nport=0\nlanguage=zz\n[lastfiles]\n001=/no/such/file.mid|x\n",
        "[general\nport==0\n=\n[]\n",
    };
    int n = 0;
    for (const std::string& ini : cases) {
        SCOPED_TRACE(n);
        std::string d = workDir("c" + std::to_string(n++), ini);
        // workDir already writes no file for the empty case; the unlink makes sure none is there.
        if (ini.empty()) unlink((d + "/quorin.ini").c_str());
        Program p(d, lockDir);
        EXPECT_NE(p.waitWindow(kMainTitle), 0u) << p.outputText();
        EXPECT_TRUE(p.alive());
        p.kill();
    }
}

TEST_F(QuorinProgramTest, SecondCopyShowsItsBoxAndLeavesTheFirstAlone) {
    // Both copies share lockDir, so the second finds the first one's instance lock.
    Program first(workDir("first", kFreePort), lockDir);
    ASSERT_NE(first.waitWindow(kMainTitle), 0u) << first.outputText();
    std::string secondDir = workDir("second", "[general]\nport=0\nmarker=1\n");
    struct stat before;
    ASSERT_EQ(stat((secondDir + "/quorin.ini").c_str(), &before), 0);
    Program second(secondDir, lockDir);
    // The box is the only window of the second copy.
    EXPECT_NE(second.waitWindow(nullptr), 0u) << "the refusal box; " << second.outputText();
    EXPECT_EQ(second.window(kMainTitle), 0u) << "no window of its own";
    EXPECT_NE(first.window(kMainTitle), 0u) << "the first copy runs on";
    second.kill();
    struct stat after;
    ASSERT_EQ(stat((secondDir + "/quorin.ini").c_str(), &after), 0);
    // An unchanged time and content show that the refused copy did not save its settings.
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(testutil::readFile(secondDir + "/quorin.ini"), "[general]\nport=0\nmarker=1\n");

    first.kill();
    // The first copy was killed with SIGKILL and could not release its lock itself.
    Program third(workDir("third", kFreePort), lockDir);
    EXPECT_NE(third.waitWindow(kMainTitle), 0u) << "a killed copy leaves no lock behind";
}

// A listening socket on a loopback port (0: any); -1 when the port is taken.
int listenOn(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // As a server does: a port whose old connections wait out TIME_WAIT is free.
    int on = 1;
    // SO_REUSEADDR is set before bind, the only point where it has an effect.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind means the port is taken; the socket is closed and -1 returned.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(QuorinProgramTest, PortHeldByAnotherProgram) {
    int foreign = listenOn(0);
    ASSERT_GE(foreign, 0);
    sockaddr_in a;
    socklen_t len = sizeof(a);
    // Reads back the port the system chose for port 0.
    getsockname(foreign, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    // The default port is held too, by this test or by whoever holds it already.
    const int defaultHeld = listenOn(17776);
    // The first run names the held port in quorin.ini; the second names none, so the program uses
    // its default port.
    for (const std::string& portLine : {"port=" + std::to_string(port) + "\n", std::string()}) {
        Program p(workDir(portLine.empty() ? "d" : "p",
                          "[general]\n" + portLine + "[synth]\ndriver=none\n"),
                  lockDir);
        // The server takes a free port instead, and the window connects to it.
        EXPECT_NE(p.waitWindow(kMainTitle), 0u) << portLine << p.outputText();
        IniFileWx texts;
        texts.load((p.cwd + "/language.ini").c_str());
        // The connection box's title is read from the language file under key 0104; no window with
        // it means the window connected.
        EXPECT_EQ(p.window(texts.get("en", "0104")), 0u) << "no connection box";
        for (int fd : {foreign, defaultHeld}) {
            if (fd < 0) continue;
            // A poll that returns 0 within 200 ms shows no connection is waiting on either held
            // port.
            pollfd pfd{fd, POLLIN, 0};
            EXPECT_EQ(poll(&pfd, 1, 200), 0) << "the window never connects to the other program";
        }
        EXPECT_TRUE(p.alive());
        p.kill();
    }
    if (defaultHeld >= 0) close(defaultHeld);
    close(foreign);
}

TEST_F(QuorinProgramTest, NoDisplayEndsWithAnError) {
    Program p(workDir("nd", kFreePort), lockDir, false);
    // A positive code means the program ended with an error; -1, still running, fails the check.
    int code = p.waitExit();
    EXPECT_GT(code, 0) << p.outputText();
}

}  // namespace
