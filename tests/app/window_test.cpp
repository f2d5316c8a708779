/*
 * Tests the main window MidiWin, the Quorin application object, message boxes sent from other
 * threads and the help book. MainWindowTest moves into a fresh temporary folder for each test and
 * writes a language file there, so every label reads "M<n>". Its configuration points the window
 * at a FakeServer, whose thread records each command frame the window sends, so tests can check
 * what went over the connection. MasterVolumeTest also routes MIDI output 0 to a capture device so
 * the volume sent can be read back. Tear-down runs in a fixed order: window, then server, then
 * working folder, then the folder's removal.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/cshelp.h>
#include <wx/gauge.h>
#include <wx/html/helpdata.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiWin.h"
#include "app/Quorin.h"
#include "app/cmdline.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "engine/midiimpl.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "tests/app/gui_env.h"
#include "tests/common/test_util.h"
#include "tests/common/text_fits.h"

namespace {

// Stands in for the command server: records the command frames it receives
// and sends replies on request.
class FakeServer {
public:
    // The socket timeout is set before open, and open(0) asks for any free port. When open fails,
    // port stays -1, which SetUp's ASSERT_GT rejects. The receiving thread starts last, so it only
    // ever sees a socket that is already open.
    FakeServer() {
        srv.set_timeout(100);
        if (srv.open(0) == 0) port = srv.getPort();
        thread = std::thread([this] { loop(); });
    }
    ~FakeServer() {
        // stopping is set before the interrupt, so the loop leaves once its receive returns
        // instead of waiting again. join then waits for the loop before srv and the vector are
        // destroyed.
        stopping = true;
        srv.interrupt();
        thread.join();
    }

    std::vector<std::string> frames() {
        // Returns a copy taken under the lock, so callers can iterate it while the loop thread
        // keeps appending.
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }
    bool waitFor(size_t n) {
        // True once at least n frames have arrived. Because frames() is re-read on each poll,
        // waitFor(0) holds at once.
        return guitest::runUntil([&] { return frames().size() >= n; });
    }
    int reply(const std::string& text) {
        // The reply goes out as a 'P' message on connection 0. The return value is what srv.send
        // gives back.
        MSGSOCKET m('P', text.c_str());
        return srv.send(&m, 0);
    }

    int port = -1;
    // Counts each change from connected to not connected. The loop notices the change only when a
    // receive returns nothing.
    std::atomic<int> disconnects{0};

private:
    void loop() {
        // connected turns true with the first message. A null receive after that, with no
        // read/write socket left, counts one disconnect and clears the flag, so each dropped
        // connection is counted once. Only the append takes the lock. The content is copied with
        // its explicit length, so zero bytes in a frame are kept, and then the message is deleted.
        bool connected = false;
        while (!stopping) {
            MSGSOCKET* m = srv.recv();
            if (m == nullptr) {
                if (connected && srv.getRWSocket() < 0) {
                    connected = false;
                    disconnects++;
                }
                continue;
            }
            connected = true;
            std::lock_guard<std::mutex> lock(mutex);
            received.emplace_back(m->get_content(), m->get_content_length());
            delete m;
        }
    }

    SRVSOCKET srv;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::string> received;
};

// Every message N of the fixture language file reads "M<N>", so a label shows
// which message number it came from.
std::string fixtureLanguageFile() {
    // Keys run from "0000" to "0199" in four zero-padded digits, so only messages 0 to 199 have
    // text. For example, n = 114 writes the line "0114=M114".
    std::string text = "[en]\n";
    for (int n = 0; n < 200; ++n) {
        char line[32];
        std::snprintf(line, sizeof(line), "%04d=M%d\n", n, n);
        text += line;
    }
    return text;
}

// win is created by makeWindow and destroyed in TearDown. A test that closes the window itself
// sets win to nullptr, so TearDown does not destroy it a second time.
class MainWindowTest : public ::testing::Test {
protected:
    std::string dir;
    std::string oldCwd;
    IniFileWx config;
    std::unique_ptr<FakeServer> server;
    MidiWin* win = nullptr;

    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        // As the application does before it makes the window.
        if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider);
        char cwd[4096];
        // The old folder is kept so TearDown can go back to it before the temporary tree is
        // removed.
        oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        dir = testutil::makeTempDir("quorin-win");
        // The window reads language.ini from the working folder:
        // MissingLanguageFileGivesEmptyLabels deletes this file and gets empty labels.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        testutil::writeFile(dir + "/language.ini", fixtureLanguageFile());
        server = std::make_unique<FakeServer>();
        ASSERT_GT(server->port, 0);
        // The window takes its port from this key. FieldsAfterConstruction checks that port_number
        // equals the server's port.
        config.add("general", "port", std::to_string(server->port).c_str());
        guitest::clearModalDialogs();
        guitest::setModalAnswer(wxID_OK);
    }

    void TearDown() override {
        // The window is destroyed and the events are flushed before the server is reset, so the
        // window's connection goes away while the server thread still runs.
        if (win) {
            win->Destroy();
            guitest::flush();
            win = nullptr;
        }
        // Resetting the server joins its thread. The modal answer is set back to OK so the next
        // test starts from the default.
        server.reset();
        guitest::setModalAnswer(wxID_OK);
        // Goes back to the old folder first, so the tree being removed is not the current working
        // folder.
        if (!oldCwd.empty()) {
            EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        }
        testutil::removeTree(dir);
    }

    MidiWin* makeWindow() {
        // The window is shown and the events are flushed, so positions, sizes and values are
        // settled before a test reads them.
        win = new MidiWin(&config, -1);
        win->Show();
        guitest::flush();
        return win;
    }

    // The event of the toolkit's spin button when its value moves to
    // position: the button still reports its old value while the event runs.
    void spinTo(int position, bool up) {
        // The new position travels in the event while the button keeps its old value. The window's
        // handler therefore has to work from the event.
        wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, ID_VOLUME_SPIN);
        event.SetPosition(position);
        guitest::operate(win->spinButton, event);
        guitest::flush();
    }

    // A click on an arrow: the toolkit moves by its step within the range.
    void clickSpin(bool up) {
        const int from = win->spinButton->GetValue();
        // For example, from 98 going up with the toolkit's step of 5: min(100, 103) gives 100.
        // From 3 going down: max(0, -2) gives 0.
        const int step = win->volumeStepInToolkit ? 5 : 1;
        spinTo(std::max(0, std::min(100, from + (up ? step : -step))), up);
    }

    bool isTopLevel(wxWindow* w) {
        // A window that is still in the list but already being deleted counts as gone, because wx
        // destroys top-level windows only later, at idle time.
        for (wxWindow* t : wxTopLevelWindows) {
            if (t == w && !t->IsBeingDeleted()) return true;
        }
        return false;
    }
};

TEST_F(MainWindowTest, FrameTitleSizeAndLimits) {
    makeWindow();
    EXPECT_EQ(win->GetTitle(), "Dorvalds MIDI Player");
    // Minimum and maximum heights are both 595, so only the width can change, between 255 and 510.
    // SetSize(800, 700) clamps to the maximum, and SetSize(100, 300) clamps to the minimum.
    EXPECT_EQ(win->GetSize(), wxSize(510, 595));
    EXPECT_EQ(win->GetMinSize(), wxSize(255, 595));
    EXPECT_EQ(win->GetMaxSize(), wxSize(510, 595));
    win->SetSize(800, 700);
    guitest::flush();
    EXPECT_EQ(win->GetSize(), wxSize(510, 595));
    win->SetSize(100, 300);
    guitest::flush();
    EXPECT_EQ(win->GetSize(), wxSize(255, 595));
    win->setTopFrameTitle("/songs/a b.mid");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:/songs/a b.mid");
}

// Values before initCtls runs. InitCtlsResetsTheSettings shows that initCtls disables the play
// button and fills the controller list.
TEST_F(MainWindowTest, FieldsAfterConstruction) {
    makeWindow();
    EXPECT_EQ(win->homeDirectory, "./");
    EXPECT_TRUE(win->fileName.empty());
    EXPECT_TRUE(win->lastDirectory.empty());
    EXPECT_EQ(win->notifyClientFlag, 1);
    EXPECT_EQ(win->noBars, 0);
    EXPECT_EQ(win->playerState, PLAYER_IDLE);
    EXPECT_EQ(win->port_number, server->port);
    EXPECT_EQ(win->logging, 0);
    EXPECT_EQ(win->pTrace, nullptr);
    EXPECT_EQ(win->loggingCtl, nullptr);
    EXPECT_EQ(win->pw1, nullptr);
    EXPECT_EQ(win->pHelpController, nullptr);
    EXPECT_EQ(win->pTimer, nullptr);
    EXPECT_EQ(win->bgColour, wxColour(200, 200, 200));
    EXPECT_EQ(win->bgGreen, wxColour(0, 255, 0));
    EXPECT_EQ(win->bgRed, wxColour(255, 0, 0));
    EXPECT_FALSE(win->progressCheckbox->GetValue());
    EXPECT_EQ(win->controllerCtl->GetCount(), 0u);
    EXPECT_TRUE(win->playButton->IsEnabled());
}

// One table row per edit field. field is a pointer to a member, so the same loop can reach any
// field of the window. When helpMessage is not -1, the expected help text is "M<helpMessage>".
struct FieldCase {
    const char* name;
    wxTextCtrl* MidiWin::*field;
    wxPoint labelAt;
    wxPoint fieldAt;
    int width;
    const char* defaultText;
    bool readOnly;
    int helpMessage;  // -1: none
};

TEST_F(MainWindowTest, EditFieldsLayoutDefaultsAndHelp) {
    makeWindow();
    const FieldCase cases[] = {
        {"speed", &MidiWin::speedCtl, {15, 50}, {145, 50}, 100, "100", false, -1},
        {"bpm", &MidiWin::bpmCtl, {255, 50}, {385, 50}, 100, "", true, -1},
        {"volume", &MidiWin::volumeCtl, {15, 80}, {145, 80}, 100, "100", false, 41},
        {"tracks", &MidiWin::numberTracks, {255, 80}, {385, 80}, 100, "", true, -1},
        {"filter", &MidiWin::filterCtl, {15, 110}, {145, 110}, 100, "", false, 30},
        {"channels", &MidiWin::channelUse, {255, 110}, {385, 110}, 100, "", true, -1},
        {"transpose", &MidiWin::transposeCtl, {15, 140}, {145, 140}, 100, "0", false, 31},
        {"key", &MidiWin::keySign, {255, 140}, {385, 140}, 100, "", true, -1},
        {"startbar", &MidiWin::startbarCtl, {15, 170}, {145, 170}, 100, "1", false, 39},
        {"endbar", &MidiWin::endbarCtl, {255, 170}, {385, 170}, 100, "9999", false, 40},
        {"dynamics", &MidiWin::dynamicsCtl, {15, 200}, {145, 200}, 340, "", false, 32},
        {"ritardando", &MidiWin::ritardandoCtl, {15, 230}, {145, 230}, 340, "", false, 33},
        {"countin", &MidiWin::countInCtl, {15, 260}, {145, 260}, 100, "0", false, 34},
        {"measure", &MidiWin::measureCtl, {255, 260}, {385, 260}, 100, "", true, -1},
        {"loops", &MidiWin::loopCtl, {255, 290}, {385, 290}, 100, "", false, 36},
        {"bar", &MidiWin::currentBar, {15, 470}, {145, 470}, 100, "", true, -1},
        {"time", &MidiWin::playTime, {255, 470}, {385, 470}, 100, "", true, -1},
    };
    // Catches two rows whose member pointers name the same control.
    std::set<wxTextCtrl*> seen;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxTextCtrl* field = win->*(c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(seen.insert(field).second) << "each field its own control";
        EXPECT_EQ(field->GetPosition(), c.fieldAt);
        EXPECT_EQ(field->GetSize().GetWidth(), c.width);
        EXPECT_EQ(field->GetValue(), c.defaultText);
        EXPECT_EQ(field->IsEditable(), !c.readOnly);
        if (c.readOnly) {
            EXPECT_EQ(field->GetBackgroundColour(), wxColour(255, 200, 200));
        }
        EXPECT_EQ(field->GetHelpText(),
                  c.helpMessage < 0 ? wxString() : wxString::Format("M%d", c.helpMessage));
        // Its label sits at the given place with the grey background.
        wxWindow* label = nullptr;
        // The label is found by its position among the panel's children, leaving the field out. If
        // several children sat at that spot, the last one would win.
        for (wxWindow* child : win->panel->GetChildren()) {
            if (child->GetPosition() == c.labelAt && child != field) label = child;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetSize(), wxSize(120, 20));
        EXPECT_EQ(label->GetBackgroundColour(), wxColour(200, 200, 200));
    }
}

TEST_F(MainWindowTest, LabelsComeFromTheirMessages) {
    makeWindow();
    // labels is a set, so count only shows that a message labels at least one static text, not
    // that it labels exactly one.
    std::set<wxString> labels;
    for (wxWindow* child : win->panel->GetChildren()) {
        if (child->IsKindOf(wxCLASSINFO(wxStaticText))) labels.insert(child->GetLabel());
    }
    for (int n :
         {4, 6, 7, 8, 1, 0, 2, 9, 18, 10, 11, 15, 21, 19, 12, 3, 20, 16, 180, 13, 14, 177}) {
        EXPECT_EQ(labels.count(wxString::Format("M%d", n)), 1u) << "message " << n;
    }
    EXPECT_EQ(win->playButton->GetLabel(), "M110");
    EXPECT_EQ(win->pauseButton->GetLabel(), "M107");
    EXPECT_EQ(win->midiDevNames->GetHelpText(), "M37");
    EXPECT_EQ(win->controllerCtl->GetHelpText(), "M35");
    EXPECT_EQ(win->textMsgs->GetHelpText(), "M38");
}

TEST_F(MainWindowTest, OtherControls) {
    makeWindow();
    // Both combo boxes carry ID_COMBO, so a control's place identifies it here, not its id.
    struct {
        wxWindow* w;
        int id;
        wxPoint at;
        wxSize size;
    } cases[] = {
        {win->midiDevNames, ID_COMBO, {145, 20}, {340, 20}},
        {win->controllerCtl, ID_COMBO, {145, 290}, {100, 20}},
        {win->textMsgs, ID_TEXT_MSGS, {145, 320}, {340, 120}},
        {win->spinButton, ID_VOLUME_SPIN, {35, 380}, {30, 60}},
        {win->volumeGauge, ID_VOLUME_GAUGE, {70, 380}, {25, 60}},
        {win->progressCheckbox, ID_PROGRESS_CHECK, {105, 500}, {25, 30}},
        {win->playButton, ID_PLAY_BUTTON, {145, 500}, {60, 30}},
        {win->pauseButton, ID_PAUSE_BUTTON, {210, 500}, {75, 30}},
        {win->playGauge, ID_PLAY_GAUGE, {295, 500}, {190, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.w, nullptr);
        EXPECT_EQ(c.w->GetId(), c.id);
        EXPECT_EQ(c.w->GetPosition(), c.at);
        EXPECT_EQ(c.w->GetSize(), c.size);
    }
    EXPECT_TRUE(win->textMsgs->IsMultiLine());
    EXPECT_EQ(win->playGauge->GetRange(), 100);
    EXPECT_EQ(win->volumeGauge->GetRange(), 100);
    EXPECT_TRUE(win->volumeGauge->IsVertical());
    EXPECT_FALSE(win->playGauge->IsVertical());
    EXPECT_EQ(win->panel->GetName(), "panel");
    EXPECT_EQ(win->GetName(), "frame");
}

// The longest values the controls show fit them whole: the synthesizer's
// name, the sixteen digits of the channels used, the buttons' labels.
TEST_F(MainWindowTest, ValuesShowWhole) {
    makeWindow();
    using testutil::textFits;
    // The synthesizer's name is appended first, so the combo box has the longest entry it shows.
    win->midiDevNames->Append(platform::kSynthDeviceName);
    // The drop-down arrow and the frame take their room.
    EXPECT_TRUE(textFits(win->midiDevNames, platform::kSynthDeviceName,
                         testutil::entryRoom(win->midiDevNames, platform::kSynthDeviceName)))
        << win->midiDevNames->GetSize().x;
    win->channelUse->SetValue("1111111111111111");
    // The frame and padding as the toolkit measures them.
    EXPECT_TRUE(textFits(win->channelUse, "1111111111111111",
                         testutil::entryRoom(win->channelUse, "1111111111111111")))
        << win->channelUse->GetTextExtent("1111111111111111").x << " in "
        << win->channelUse->GetSize().x;
    // Each button is checked against every label of its row: 110 and 111 for play, 107, 182 and
    // 183 for pause.
    for (int label : {110, 111}) {
        EXPECT_TRUE(textFits(win->playButton, win->msg(label), 12)) << win->msg(label);
    }
    for (int label : {107, 182, 183}) {
        EXPECT_TRUE(textFits(win->pauseButton, win->msg(label), 12)) << win->msg(label);
    }
}

TEST_F(MainWindowTest, MenusInOrder) {
    makeWindow();
    wxMenuBar* bar = win->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "M50");
    EXPECT_EQ(bar->GetMenuLabelText(1), "M53");
    EXPECT_EQ(bar->GetMenuLabelText(2), "M51");
    EXPECT_EQ(bar->GetMenuLabelText(3), "M52");
    // Collects (id, label) pairs in menu order, so comparing whole vectors checks the order too.
    // Along the way it checks that no item is checkable or has help text. The recent-files menu at
    // index 2 is compared only as a pointer, not by its items.
    auto ids = [](wxMenu* m) {
        std::vector<std::pair<int, wxString>> items;
        for (wxMenuItem* item : m->GetMenuItems()) {
            items.emplace_back(item->GetId(), item->GetItemLabelText());
            EXPECT_FALSE(item->IsCheckable());
            EXPECT_TRUE(item->GetHelp().empty());
        }
        return items;
    };
    std::vector<std::pair<int, wxString>> file = {{11007, "M63"}, {11003, "M64"},  {11004, "M65"},
                                                  {11005, "M76"}, {11006, "M82"},  {11017, "M73"},
                                                  {11016, "M72"}, {11018, "M136"}, {11029, "M169"},
                                                  {11008, "M74"}, {11000, "M66"}};
    EXPECT_EQ(ids(win->menuFile), file);
    std::vector<std::pair<int, wxString>> midi = {
        {11011, "M69"}, {11030, "M89"}, {11012, "M67"}, {11013, "M85"}, {11014, "M70"},
        {11015, "M71"}, {11019, "M75"}, {11020, "M77"}, {11021, "M78"}, {11026, "M79"},
        {11027, "M80"}, {11028, "M81"}, {11022, "M86"}, {11023, "M83"}, {11031, "M90"},
        {11032, "M91"}, {11033, "M92"}, {11024, "M87"}, {11025, "M88"}};
    EXPECT_EQ(ids(win->menuMidi), midi);
    std::vector<std::pair<int, wxString>> help = {
        {11001, "M60"}, {11002, "M61"}, {11010, "M68"}, {11009, "M62"}};
    EXPECT_EQ(ids(win->menuHlp), help);
    EXPECT_EQ(bar->GetMenu(2), win->menuRecentFiles);
}

// Items enabled on a fresh window: the loading commands, recording, the
// metronome song and the items that are never disabled.
TEST_F(MainWindowTest, FreshWindowEnablesOnlyLoading) {
    makeWindow();
    // Items expected to be enabled on a fresh window. Every other item of the three menus must be
    // disabled.
    const std::set<int> enabled = {11007, 11005, 11006, 11017, 11015, 11013, 11000,
                                   11012, 11030, 11031, 11001, 11002, 11010, 11009};
    wxMenuBar* bar = win->GetMenuBar();
    for (wxMenu* menu : {win->menuFile, win->menuMidi, win->menuHlp}) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            EXPECT_EQ(bar->IsEnabled(item->GetId()), enabled.count(item->GetId()) == 1)
                << "item " << item->GetId();
        }
    }
    win->enableMenuItems(true);
    for (wxMenu* menu : {win->menuFile, win->menuMidi, win->menuHlp}) {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            EXPECT_TRUE(bar->IsEnabled(item->GetId())) << "item " << item->GetId();
        }
    }
    win->enableMenuItems(false);
    // These stay enabled even after enableMenuItems(false).
    for (int id : {11000, 11012, 11030, 11031, 11001, 11002, 11010, 11009}) {
        EXPECT_TRUE(bar->IsEnabled(id)) << "always enabled " << id;
    }
    for (int id : {11007, 11003, 11025, 11033, 11013}) EXPECT_FALSE(bar->IsEnabled(id)) << id;
    // enableLoadItems(true) turns on the loading items but leaves 11003 off.
    win->enableLoadItems(true);
    for (int id : {11017, 11007, 11006, 11005, 11015, 11013}) EXPECT_TRUE(bar->IsEnabled(id));
    EXPECT_FALSE(bar->IsEnabled(11003));
}

TEST_F(MainWindowTest, InitCtlsResetsTheSettings) {
    // Controllers come from the "controller" section. vol3 has an empty value and is left out of
    // the list. The expected order is what initCtls produces, not the order the keys were added.
    config.add("controller", "vol0", "176 7 100");
    config.add("controller", "vol3", "");
    config.add("controller", "chorus1", "176 93 40");
    config.add("controller", "pan2", "176 10 64");
    config.add("controller", "free9", "176 1 0");
    makeWindow();
    for (wxTextCtrl* f :
         {win->measureCtl, win->filterCtl, win->playTime, win->dynamicsCtl, win->ritardandoCtl,
          win->keySign, win->loopCtl, win->textMsgs, win->speedCtl, win->startbarCtl,
          win->endbarCtl, win->volumeCtl, win->transposeCtl, win->countInCtl}) {
        f->SetValue("x");
    }
    // Paused before initCtls, so the test can see it set back to idle.
    win->playerState = PLAYER_PAUSED;
    win->initCtls();
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    EXPECT_EQ(win->startbarCtl->GetValue(), "1");
    EXPECT_EQ(win->endbarCtl->GetValue(), "9999");
    EXPECT_EQ(win->volumeCtl->GetValue(), "100");
    EXPECT_EQ(win->transposeCtl->GetValue(), "0");
    EXPECT_EQ(win->countInCtl->GetValue(), "0");
    EXPECT_EQ(win->channelUse->GetValue(), "0000000000000000");
    for (wxTextCtrl* f : {win->measureCtl, win->filterCtl, win->playTime, win->dynamicsCtl,
                          win->ritardandoCtl, win->keySign, win->loopCtl, win->textMsgs}) {
        EXPECT_TRUE(f->GetValue().empty()) << f->GetValue();
    }
    EXPECT_TRUE(win->progressCheckbox->GetValue());
    EXPECT_EQ(win->spinButton->GetMin(), 0);
    EXPECT_EQ(win->spinButton->GetMax(), 100);
    EXPECT_EQ(win->spinButton->GetValue(), 50);
    EXPECT_EQ(win->volumeGauge->GetValue(), 50);
    EXPECT_FALSE(win->playButton->IsEnabled());
    EXPECT_FALSE(win->pauseButton->IsEnabled());
    EXPECT_EQ(win->playButton->GetLabel(), "M110");
    EXPECT_EQ(win->playerState, PLAYER_IDLE);
    std::vector<wxString> items;
    for (unsigned i = 0; i < win->controllerCtl->GetCount(); ++i) {
        items.push_back(win->controllerCtl->GetString(i));
    }
    std::vector<wxString> expected = {"empty", "vol0", "pan2", "free9", "chorus1"};
    EXPECT_EQ(items, expected);
    // A second call must not append another copy of the controller names.
    win->initCtls();
    EXPECT_EQ(win->controllerCtl->GetCount(), 5u) << "filled afresh, not appended";
}

TEST_F(MainWindowTest, ProgressGauge) {
    makeWindow();
    win->playGauge->SetValue(40);
    // setProgressGauge(1) ticks the box and leaves the gauge at 40. setProgressGauge(0) clears the
    // box and sets the gauge to 0.
    win->setProgressGauge(1);
    EXPECT_TRUE(win->progressCheckbox->GetValue());
    EXPECT_EQ(win->playGauge->GetValue(), 40);
    win->setProgressGauge(0);
    EXPECT_FALSE(win->progressCheckbox->GetValue());
    EXPECT_EQ(win->playGauge->GetValue(), 0);
}

TEST_F(MainWindowTest, ProgressSwitchSendsNotifyClient) {
    makeWindow();
    win->initCtls();
    server->clear();
    for (int i = 0; i < 2; ++i) {
        // The box value is flipped first and the event sent afterwards. initCtls left the box
        // ticked, so the first pass clears it and sends NOTIFYCLIENT=0, and the second ticks it
        // and sends NOTIFYCLIENT=1.
        win->progressCheckbox->SetValue(!win->progressCheckbox->GetValue());
        wxCommandEvent click(wxEVT_CHECKBOX, ID_PROGRESS_CHECK);
        guitest::operate(win->progressCheckbox, click);
        EXPECT_EQ(win->progressCheckbox->GetValue(), i == 1);
        EXPECT_EQ(win->notifyClientFlag, i == 1 ? 1 : 0);
    }
    ASSERT_TRUE(server->waitFor(2));
    std::vector<std::string> expected = {"NOTIFYCLIENT=0", "NOTIFYCLIENT=1"};
    std::vector<std::string> got;
    for (const std::string& f : server->frames()) {
        // Only the NOTIFYCLIENT frames are kept, because the window may send other commands in
        // between.
        if (f.rfind("NOTIFYCLIENT", 0) == 0) got.push_back(f);
    }
    EXPECT_EQ(got, expected);
    server->clear();
    // The box is ticked after the loop, so the menu command turns it off and sends NOTIFYCLIENT=0.
    guitest::chooseMenu(win, ID_NOTIFY_CLIENT);
    ASSERT_TRUE(server->waitFor(1));
    EXPECT_EQ(server->frames().back(), "NOTIFYCLIENT=0");
    EXPECT_FALSE(win->progressCheckbox->GetValue());
}

class MasterVolumeTest : public MainWindowTest {
protected:
    std::shared_ptr<platform::CaptureDevice> capture;
    std::unique_ptr<MIDI_IMPL> device;

    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped()) return;
        // The override for output 0 is set before MIDI_IMPL(0) is made, so the device opens the
        // capture. TearDown drops the device before it clears the overrides.
        capture = std::make_shared<platform::CaptureDevice>("", true);
        platform::setMidiOutOverride(0, capture);
        device = std::make_unique<MIDI_IMPL>(0);
        makeWindow();
        // initCtls puts the spin button and the gauge at 50.
        win->initCtls();
    }
    void TearDown() override {
        device.reset();
        platform::clearMidiOutOverrides();
        MainWindowTest::TearDown();
    }
    static uint32_t packed(int percent) {
        // Scales the percentage to 0 to 65535 and puts it in both 16-bit halves. For example, 55
        // gives 55 × 65535 / 100 = 36044 in each half, and 100 gives 0xFFFFFFFF.
        uint32_t v = static_cast<uint32_t>(percent) * 65535u / 100u;
        return v | v << 16;
    }
};

TEST_F(MasterVolumeTest, StepsOfFiveWithinTheRange) {
    struct {
        int start;
        bool up;
        int expected;
    } cases[] = {{50, true, 55},  {98, true, 100}, {100, true, 100},
                 {50, false, 45}, {3, false, 0},   {0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        win->spinButton->SetValue(c.start);
        win->volumeGauge->SetValue(c.start);
        clickSpin(c.up);
        EXPECT_EQ(win->spinButton->GetValue(), c.expected);
        EXPECT_EQ(win->volumeGauge->GetValue(), c.expected);
        EXPECT_EQ(capture->volume(), packed(c.expected));
    }
    // A value typed into the field is taken as it is, also one next to the
    // old value.
    for (int typed : {80, 30, 31, 51}) {
        SCOPED_TRACE(typed);
        const int before = win->volumeGauge->GetValue();
        // The direction comes from comparing the typed value with the gauge's current value.
        spinTo(typed, typed > before);
        EXPECT_EQ(win->spinButton->GetValue(), typed);
        EXPECT_EQ(win->volumeGauge->GetValue(), typed);
        EXPECT_EQ(capture->volume(), packed(typed));
    }
}

// Tests with the real pointer and keyboard, run alone.
class RealInputMasterVolumeTest : public MasterVolumeTest {
protected:
    // Moves the window away from where other test programs put theirs, on
    // top, and returns once the display has done so: the toolkit sends the
    // requests as it runs its events, and a question that waits for the
    // display's answer (where the pointer is) comes after them.
    void placeWindow() {
        win->Move(720, 380);
        win->Raise();
        guitest::flush();
        wxGetMousePosition();
    }
};

// A user selects the value in the spin button's field, types another and
// leaves the field with Tab: the volume is the typed value, not the old one
// moved by a step.
TEST_F(RealInputMasterVolumeTest, ValueTypedIntoTheFieldTakesEffectAsTyped) {
    placeWindow();
    clickSpin(true);
    // initCtls left 50, so one click up gives 55. This checks the starting point before any
    // typing.
    ASSERT_EQ(win->spinButton->GetValue(), 55);
    wxRect r = win->spinButton->GetScreenRect();
    wxUIActionSimulator sim;
    struct {
        const char* typed;
        int expected;
    } cases[] = {{"20", 20}, {"21", 21}, {"100", 100}, {"250", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        guitest::flush();
        sim.MouseClick();
        // Typing waits for the focus, or the keys would go to another control. Ctrl+A then selects
        // the old value so the typed text replaces it.
        ASSERT_TRUE(guitest::runUntil([&] { return wxWindow::FindFocus() == win->spinButton; }));
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(c.typed);
        sim.Char(WXK_TAB);
        EXPECT_TRUE(guitest::runUntil([&] { return win->volumeGauge->GetValue() == c.expected; }));
        EXPECT_EQ(win->spinButton->GetValue(), c.expected);
        EXPECT_EQ(capture->volume(), packed(c.expected));
        // Longer than the double-click time before the next click.
        guitest::runUntil([] { return false; }, 600);
    }
}

// The toolkit's own spin button steps by one before the window sees the
// event; the window must still move by exactly five per click.
TEST_F(RealInputMasterVolumeTest, RealClicksOnTheSpinButton) {
    placeWindow();
    wxRect r = win->spinButton->GetScreenRect();
    wxUIActionSimulator sim;
    // A click, taken once the spin button shows the value it leads to.
    auto click = [&](int y, int value) {
        sim.MouseMove(r.x + r.width / 2, y);
        guitest::flush();
        sim.MouseClick();
        EXPECT_TRUE(guitest::runUntil([&] { return win->spinButton->GetValue() == value; }));
        // Longer than the double-click time, so each click is a step of its own.
        guitest::runUntil([] { return false; }, 600);
    };
    // Points near the top edge press the up arrow, and points near the bottom press the down
    // arrow. From 55 the clicks go to 55, 60, then back down to 55.
    click(r.y + 5, 55);
    click(r.y + 5, 60);
    EXPECT_EQ(win->volumeGauge->GetValue(), 60);
    click(r.y + r.height - 5, 55);
    EXPECT_EQ(win->volumeGauge->GetValue(), 55);
    EXPECT_EQ(capture->volume(), packed(55));
}

// A resumed play sounds as a started one does; a paused one does not.
TEST_F(MainWindowTest, OperationDisallowedWhileASongSounds) {
    makeWindow();
    struct {
        const char* file;
        int state;
        int expected;
    } cases[] = {{"", PLAYER_PLAYING, 0},      {"a.mid", PLAYER_PLAYING, 1},
                 {"a.mid", PLAYER_IDLE, 0},    {"a.mid", PLAYER_PAUSED, 0},
                 {"a.mid", PLAYER_STOPPED, 0}, {"a.mid", PLAYER_RESUMED, 1},
                 {"", PLAYER_RESUMED, 0}};
    for (const auto& c : cases) {
        guitest::clearModalDialogs();
        win->fileName = c.file;
        win->playerState = c.state;
        EXPECT_EQ(win->operationDisallowed(), c.expected) << c.file << " " << c.state;
        auto boxes = guitest::modalDialogs();
        ASSERT_EQ(boxes.size(), static_cast<size_t>(c.expected));
        if (c.expected) {
            EXPECT_EQ(boxes[0].message, "M114");
            EXPECT_EQ(boxes[0].caption, "M113");
        }
    }
}

TEST_F(MainWindowTest, ClosingWhilePlayingIsRefusedWithoutQuestion) {
    makeWindow();
    win->fileName = "song.mid";
    win->playerState = PLAYER_PLAYING;
    // The answer would be Yes if a question were asked, but only the refusal box must appear, and
    // the window stays.
    guitest::setModalAnswer(wxID_YES);
    EXPECT_FALSE(win->Close());
    guitest::flush();
    auto boxes = guitest::modalDialogs();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "M114");
    EXPECT_TRUE(isTopLevel(win));
    guitest::chooseMenu(win, ID_QUIT);
    guitest::flush();
    EXPECT_EQ(guitest::modalDialogs().size(), 2u);
    EXPECT_TRUE(isTopLevel(win));
}

// The frame's close box during a play: the toolkit's close request, which a
// window manager sends for it, shows the box that File > Quit shows, and the
// window stays.
TEST_F(MainWindowTest, CloseBoxDuringAPlaySaysWhyAsQuitDoes) {
    using CloseRequest = void (*)(void*);
    // Looks up gtk_window_close among the symbols already loaded. Without it, the toolkit is not
    // GTK and the test is skipped.
    auto request = reinterpret_cast<CloseRequest>(dlsym(RTLD_DEFAULT, "gtk_window_close"));
    if (request == nullptr) GTEST_SKIP() << "no toolkit close request";
    makeWindow();
    win->fileName = "song.mid";
    guitest::setModalAnswer(wxID_YES);
    for (int state : {PLAYER_PLAYING, PLAYER_RESUMED}) {
        SCOPED_TRACE(state);
        win->playerState = state;
        guitest::clearModalDialogs();
        guitest::chooseMenu(win, ID_QUIT);
        guitest::flush();
        const std::vector<guitest::ModalRecord> quitBoxes = guitest::modalDialogs();
        ASSERT_EQ(quitBoxes.size(), 1u);
        EXPECT_EQ(quitBoxes[0].message, "M114");
        EXPECT_EQ(quitBoxes[0].caption, "M113");

        guitest::clearModalDialogs();
        request(win->GetHandle());
        // The close request is handled through the toolkit's event loop, so the test waits until a
        // box is recorded.
        EXPECT_TRUE(guitest::runUntil([] { return !guitest::modalDialogs().empty(); }));
        guitest::flush();
        const std::vector<guitest::ModalRecord> closeBoxes = guitest::modalDialogs();
        ASSERT_EQ(closeBoxes.size(), 1u);
        EXPECT_EQ(closeBoxes[0].message, quitBoxes[0].message);
        EXPECT_EQ(closeBoxes[0].caption, quitBoxes[0].caption);
        EXPECT_TRUE(isTopLevel(win));
        EXPECT_TRUE(win->IsShown());
        EXPECT_EQ(win->playerState, state);
    }
}

TEST_F(MainWindowTest, AnsweringNoKeepsEverything) {
    config.add("lastfiles", "001", "/nowhere/x.mid");
    makeWindow();
    win->fileName = "song.mid";
    win->playerState = PLAYER_PAUSED;
    // While paused, closing asks question M100 captioned M101. Answering No keeps the window, its
    // socket, the recent-files entry, and leaves no song.int written.
    guitest::setModalAnswer(wxID_NO);
    EXPECT_FALSE(win->Close());
    guitest::chooseMenu(win, ID_QUIT);
    guitest::flush();
    auto boxes = guitest::modalDialogs();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.message, "M100");
        EXPECT_EQ(b.caption, "M101");
    }
    EXPECT_TRUE(isTopLevel(win));
    EXPECT_NE(win->psock, nullptr);
    EXPECT_STREQ(config.get("lastfiles", "001"), "/nowhere/x.mid") << "nothing saved";
    EXPECT_FALSE(testutil::fileExists(dir + "/song.int"));
}

TEST_F(MainWindowTest, YesShutsTheWindowDown) {
    for (bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu);
        makeWindow();
        ASSERT_TRUE(server->waitFor(0));
        win->initCtls();
        // The file name lies in the test folder, so the song settings written on close land there
        // as song.int.
        win->fileName = dir + "/song.mid";
        win->playerState = PLAYER_PAUSED;
        server->clear();
        // Taken before closing, so the disconnect caused by the close is told apart from any
        // earlier one.
        int before = server->disconnects.load();
        guitest::setModalAnswer(wxID_YES);
        MidiWin* closing = win;
        if (byMenu) {
            guitest::chooseMenu(win, ID_QUIT);
        } else {
            win->Close();
        }
        guitest::flush();
        // The window is gone, so TearDown must not destroy it again.
        win = nullptr;
        EXPECT_FALSE(isTopLevel(closing));
        EXPECT_TRUE(guitest::runUntil([&] { return server->disconnects.load() > before; }))
            << "the connection is closed";
        EXPECT_TRUE(testutil::fileExists(dir + "/song.int")) << "song settings written";
        for (const std::string& f : server->frames()) {
            EXPECT_NE(f, "INTERRUPT");
            EXPECT_NE(f, "EXIT");
        }
    }
}

// The window's tracing switch reaches the reply receiver, which then also
// passes on the OK replies.
TEST_F(MainWindowTest, TracingReachesTheReplyReceiver) {
    makeWindow();
    ASSERT_NE(win->pTCPReceiver, nullptr);
    // At least one frame shows that the window has connected, so the reply has somewhere to go.
    ASSERT_TRUE(server->waitFor(1)) << "connected";
    win->setLogging(1);
    EXPECT_NE(win->pTrace, nullptr);
    server->reply("OK=Playing");
    // The server's "OK=Playing" shows up in the message box as "OK:Playing".
    EXPECT_TRUE(
        guitest::runUntil([&] { return win->textMsgs->GetValue().Contains("OK:Playing"); }));
    win->setLogging(0);
    EXPECT_EQ(win->pTrace, nullptr);
    EXPECT_EQ(win->logging, 0);
}

TEST_F(MainWindowTest, TimerEventsAreCounted) {
    makeWindow();
    // The timer is bound to the window with ID_TIMER, so each tick reaches the window's counter.
    QRTimer timer(win, ID_TIMER);
    timer.Start(10);
    EXPECT_TRUE(guitest::runUntil([&] { return win->timerCount >= 2; }));
    timer.Stop();
}

TEST_F(MainWindowTest, ComboBoxesHaveNoHandler) {
    makeWindow();
    // Picking in a combo box and releasing the right button must raise no box.
    wxCommandEvent pick(wxEVT_COMBOBOX, ID_COMBO);
    guitest::operate(win->midiDevNames, pick);
    wxMouseEvent right(wxEVT_RIGHT_UP);
    guitest::operate(win, right);
    guitest::flush();
    EXPECT_TRUE(guitest::modalDialogs().empty());
}

TEST_F(MainWindowTest, MissingLanguageFileGivesEmptyLabels) {
    unlink((dir + "/language.ini").c_str());
    makeWindow();
    EXPECT_TRUE(win->playButton->GetLabel().empty());
    // Labels are trimmed, so padding around an empty text does not count. Layout and default
    // values do not depend on the language file.
    EXPECT_TRUE(win->GetMenuBar()->GetMenuLabelText(0).Trim().empty());
    EXPECT_TRUE(win->menuFile->GetLabelText(ID_LOAD).Trim().empty());
    EXPECT_EQ(win->speedCtl->GetPosition(), wxPoint(145, 50));
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
}

TEST_F(MainWindowTest, ConfigurationKeys) {
    struct {
        const char* port;
        int expected;
    } cases[] = {{nullptr, 17776}, {"", 17776}, {"20000", 20000}};
    for (const auto& c : cases) {
        IniFileWx cfg;
        if (c.port) cfg.add("general", "port", c.port);
        // The fixture file has only an [en] section, so language xx gives empty labels.
        cfg.add("general", "language", "xx");
        MidiWin* w = new MidiWin(&cfg, 0);
        EXPECT_EQ(w->port_number, c.expected);
        EXPECT_TRUE(w->playButton->GetLabel().empty()) << "language xx has no texts";
        w->Destroy();
        guitest::flush();
    }
    // With no configuration at all, evalConfig returns -1, the default port is used, and the
    // labels come from the en section.
    MidiWin* w = new MidiWin(nullptr, 0);
    EXPECT_EQ(w->evalConfig(), -1);
    EXPECT_EQ(w->port_number, 17776);
    EXPECT_EQ(w->playButton->GetLabel(), "M110") << "language en";
    w->Destroy();
    guitest::flush();
}

}  // namespace

namespace {

// The application object's own steps, on an object that is not the running
// application (the test process has its own).
class QuorinAppTest : public ::testing::Test {
protected:
    std::string oldCwd, dir;
    wxAppConsole* runningApp = nullptr;
    Quorin* app = nullptr;
    std::vector<std::string> args;
    std::vector<char*> argvPtrs;

    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        dir = testutil::makeTempDir("quorin-app");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Each construction of a Quorin is followed by SetInstance(runningApp), so wx keeps naming
        // the test process's own application.
        runningApp = wxApp::GetInstance();
        app = new Quorin;
        wxApp::SetInstance(runningApp);
    }
    void TearDown() override {
        delete app;
        if (runningApp) wxApp::SetInstance(runningApp);
        if (!oldCwd.empty()) {
            EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        }
        testutil::removeTree(dir);
    }
    void commandLine(std::vector<std::string> a) {
        // The program name is put first and a null pointer last. argc does not count the null, so
        // {"-V", "-L", "de"} gives argc 4. argvPtrs points into the strings of args, so args must
        // outlive the use of argv.
        args = std::move(a);
        args.insert(args.begin(), "quorin");
        argvPtrs.clear();
        for (std::string& s : args) argvPtrs.push_back(&s[0]);
        argvPtrs.push_back(nullptr);
        app->argc = static_cast<int>(args.size());
        app->argv.Init(app->argc, argvPtrs.data());
    }
    std::string loadConfig(const std::string& text) {
        // The file is written into the test folder, which is the working folder, so
        // Quorin::configFileName is expected to find it there. The full path is returned for
        // reading the saved file back.
        testutil::writeFile(dir + "/quorin.ini", text);
        app->pConfig = new IniFileWx;
        app->pConfig->load(Quorin::configFileName);
        return dir + "/quorin.ini";
    }
};

TEST_F(QuorinAppTest, VerboseRunWritesLoggingZeroAndKeepsTheLanguage) {
    // port=0 makes evalConfig return 0. -V turns logging to 1 and opens tracing, and -L de sets
    // the language.
    std::string path = loadConfig("[general]\r\nport=0\r\nfoo=bar\r\n");
    commandLine({"-V", "-L", "de"});
    EXPECT_EQ(app->evalConfig(), 0);
    app->parseCmdLine();
    EXPECT_EQ(app->logging, 1);
    EXPECT_NE(app->pTrace, nullptr);
    EXPECT_STREQ(app->pConfig->get("general", "logging"), "1");
    EXPECT_STREQ(app->pConfig->get("general", "language"), "de");
    // The saved file stores logging as 0, keeps the language de, and keeps the unknown key foo.
    EXPECT_GT(app->saveConfig(), 0);
    IniFileWx saved;
    saved.load(path.c_str());
    EXPECT_STREQ(saved.get("general", "logging"), "0");
    EXPECT_STREQ(saved.get("general", "language"), "de");
    EXPECT_STREQ(saved.get("general", "foo"), "bar");
    app->closeLog();
    EXPECT_EQ(app->pTrace, nullptr);
}

TEST_F(QuorinAppTest, SwitchAsLanguageIsNotStored) {
    loadConfig("[general]\nlanguage=fr\n");
    // The -v after -l is not taken as a language: the language stays fr and -v still turns logging
    // on.
    commandLine({"-l", "-v"});
    app->parseCmdLine();
    EXPECT_STREQ(app->pConfig->get("general", "language"), "fr");
    EXPECT_EQ(app->logging, 1);
    app->closeLog();
}

TEST_F(QuorinAppTest, LoggingKeyTurnsTracingOn) {
    loadConfig("[general]\nlogging=2\n");
    commandLine({});
    // logging=2 in the file makes evalConfig return 1 and opens tracing.
    EXPECT_EQ(app->evalConfig(), 1);
    EXPECT_EQ(app->logging, 2);
    EXPECT_NE(app->pTrace, nullptr);
    app->setLogging(0);
    EXPECT_EQ(app->logging, 0);
    EXPECT_NE(app->pTrace, nullptr) << "level 0 only records the level";
    app->closeLog();
    // A Quorin with no configuration: evalConfig returns -1 and saveConfig writes nothing,
    // returning 0.
    Quorin bare;
    wxApp::SetInstance(runningApp);
    EXPECT_EQ(bare.evalConfig(), -1);
    EXPECT_EQ(bare.saveConfig(), 0);
}

}  // namespace

namespace {

TEST(MessageBoxSink, BoxesOfOtherThreadsAppearOnTheGuiThread) {
    QUORIN_NEED_DISPLAY();
    guitest::clearModalDialogs();
    // The box is asked for on a worker thread. Nothing is recorded by the time the thread is
    // joined, only once the GUI thread runs its events. The UTF-8 text must arrive unchanged.
    std::thread worker([] { showMessageBoxLater("Could not open the file ü", "Message"); });
    worker.join();
    EXPECT_TRUE(guitest::modalDialogs().empty()) << "not shown on the calling thread";
    ASSERT_TRUE(guitest::runUntil([] { return !guitest::modalDialogs().empty(); }));
    auto boxes = guitest::modalDialogs();
    EXPECT_EQ(boxes[0].message, wxString::FromUTF8("Could not open the file ü"));
    EXPECT_EQ(boxes[0].caption, "Message");
}

TEST(HelpBook, ContentsAndIndexLoad) {
    QUORIN_NEED_DISPLAY();
    wxHtmlHelpData book;
    // The book is read from the source tree's data folder. It must have one book, at least 8
    // contents entries and 20 index entries, and its page name must lead to the settings anchor.
    ASSERT_TRUE(book.AddBook(wxString::FromUTF8(QUORIN_SOURCE_DIR) + "/data/QuorinHelp_en.hhp"));
    ASSERT_EQ(book.GetBookRecArray().size(), 1u);
    EXPECT_EQ(book.GetBookRecArray()[0].GetTitle(), "Quorin Help");
    EXPECT_GE(book.GetContentsArray().size(), 8u);
    EXPECT_GE(book.GetIndexArray().size(), 20u);
    wxString page = book.FindPageByName("Playing settings");
    EXPECT_TRUE(page.EndsWith("QuorinHelp_en.htm#settings")) << page;
}

}  // namespace
