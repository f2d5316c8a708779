#pragma once
// The player window against the program's own command server in this
// process, in a fresh folder that holds the shipped language file, with a
// capture device as the synthesizer.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/testing.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "tests/app/window_fixture.h"

namespace guitest {

class ServerWindowTest : public ::testing::Test {
protected:
    // Starts the server and its window in a folder named after prefix and
    // waits until the window knows every output device. The window waits for
    // a temporary dump as long as a busy machine needs. Call it from SetUp
    // after QUORIN_NEED_DISPLAY, inside ASSERT_NO_FATAL_FAILURE.
    void openOnServer(const char* prefix,
                      std::shared_ptr<platform::CaptureDevice> synth =
                          std::make_shared<platform::CaptureDevice>("", true)) {
        ASSERT_NO_FATAL_FAILURE(enterLanguageFolder(prefix, &oldDir, &dir));
        ASSERT_TRUE(platform::setMidiOutOverride(0, std::move(synth)));
        clearModalDialogs();
        setModalAnswer(wxID_OK);
        config.add("general", "port", "0");
        formats::registerWithServer();
        server = std::make_unique<midiServer>(&config);
        ASSERT_EQ(server->start(), 0);
        win = new MidiWin(&config, server->getPort());
        win->tempDumpTimeoutMs = testutil::kPatienceMs;
        const unsigned devices = static_cast<unsigned>(platform::midiOutDeviceCount());
        ASSERT_TRUE(runUntil([&] { return win->midiDevNames->GetCount() == devices; }));
    }

    void TearDown() override {
        destroyWindow(win);
        if (server) server->cleanup();
        server.reset();
        platform::clearMidiOutOverrides();
        leaveLanguageFolder(oldDir, dir);
    }

    // Chooses the item as a user would; fails on a greyed one.
    bool menu(int id) { return chooseMenu(win, id); }
    // Presses the button as a user would; fails on a greyed or hidden one.
    bool press(wxButton* button) { return pressButton(button); }

    // Loads the file at path through item of the File menu, and waits until
    // the window has taken it as its song.
    void loadThroughMenu(const std::string& path, int item = ID_LOAD) {
        const wxString name = wxString::FromUTF8(path);
        wxTEST_DIALOG(menu(item), ChooseFile(name));
        ASSERT_TRUE(runUntil([&] { return win->pendingLoad.empty() && win->fileName == name; }));
    }

    // The song's lines as the server dumps them now.
    std::vector<std::string> serverLines() {
        const std::string path = dir + "/song " + std::to_string(++dumps) + ".dmp";
        win->output2Server("DUMP", path.c_str());
        EXPECT_TRUE(runUntil([&] { return access(path.c_str(), R_OK) == 0; }));
        DL_LIST list;
        int division = 0, tracks = 0;
        EXPECT_GE(midiUtils::readDump(path.c_str(), &list, &division, &tracks), 0);
        std::vector<std::string> lines;
        for (DL_ELEMENT* pe = list.get_start(); pe != nullptr; pe = pe->get_next()) {
            lines.push_back(pe->content);
        }
        return lines;
    }

    std::string oldDir, dir;
    IniFileWx config;
    std::unique_ptr<midiServer> server;
    MidiWin* win = nullptr;
    int dumps = 0;
};

}  // namespace guitest
