// The end of a run: a configuration file that cannot be written is told in a
// box that names it and gives the system's reason, and the old file stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/testing.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/Quorin.h"
#include "app/cmdline.h"
#include "base/inifilewx.h"
#include "tests/app/gui_env.h"
#include "tests/app/other_user.h"
#include "tests/common/test_util.h"

namespace {

const char* const kOldConfig = "[general]\nport=0\n[lastfiles]\n001=/songs/old.mid\n";

// The names in folder.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

using guitest::OtherUser;

class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        base = testutil::makeTempDir("quorin-quit");
        data = base + "/data";
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        testutil::writeFile(data + "/quorin.ini", kOldConfig);
        running = wxApp::GetInstance();
        app = new Quorin;
        wxApp::SetInstance(running);
        app->configPath = data + "/quorin.ini";
        app->pConfig = new IniFileWx;
        ASSERT_GT(app->pConfig->load(app->configPath.c_str()), 0);
        // What this run would lose: a song opened during it.
        app->pConfig->replace("lastfiles", "002", "/songs/new.mid");
    }
    void TearDown() override {
        delete app;
        wxApp::SetInstance(running);
        chmod(data.c_str(), 0755);
        testutil::removeTree(base);
    }

    // Writes the configuration as the end of a run does; the text of the box
    // it showed, "" for none.
    wxString quit() {
        guitest::clearModalDialogs();
        app->saveConfig();
        std::vector<guitest::ModalRecord> boxes = guitest::modalDialogs();
        EXPECT_LE(boxes.size(), 1u);
        if (boxes.empty()) return wxString();
        EXPECT_EQ(boxes[0].className, "wxMessageDialog");
        EXPECT_EQ(boxes[0].caption, "Message");
        return boxes[0].message;
    }

    std::string base, data;
    wxAppConsole* running = nullptr;
    Quorin* app = nullptr;
};

TEST_F(QuitTest, WrittenConfigurationShowsNoBox) {
    EXPECT_EQ(quit(), "");
    std::string text = testutil::readFile(data + "/quorin.ini");
    EXPECT_NE(text.find("002=/songs/new.mid"), std::string::npos) << text;
    EXPECT_EQ(entries(data), std::set<std::string>{"quorin.ini"});
}

TEST_F(QuitTest, ReadOnlyDataFolderIsToldInABoxAndTheOldFileKept) {
    ASSERT_EQ(chmod(data.c_str(), 0555), 0);
    wxString box;
    {
        OtherUser user;
        if (!user.ok) GTEST_SKIP() << "no other user's rights to take";
        // The box is closed by the test as a user closes it.
        wxString caption;
        wxTEST_DIALOG(app->saveConfig(), guitest::ExpectBox(&box, &caption));
        EXPECT_EQ(caption, "Message");
    }
    EXPECT_TRUE(box.Contains(wxString::FromUTF8(data + "/quorin.ini"))) << box;
    EXPECT_TRUE(box.Contains(std::strerror(EACCES))) << box;
    EXPECT_TRUE(box.Contains("old file is kept")) << box;
    EXPECT_EQ(testutil::readFile(data + "/quorin.ini"), kOldConfig);
    EXPECT_EQ(entries(data), std::set<std::string>{"quorin.ini"}) << "no temporary file left";
}

TEST_F(QuitTest, DataFolderRemovedDuringTheRunIsToldInABox) {
    testutil::removeTree(data);
    wxString box = quit();
    EXPECT_TRUE(box.Contains(wxString::FromUTF8(data + "/quorin.ini"))) << box;
    EXPECT_TRUE(box.Contains(std::strerror(ENOENT))) << box;
}

TEST_F(QuitTest, FullPathOfTheConfiguration) {
    EXPECT_EQ(quorinapp::fullPath("/etc/quorin.ini"), "/etc/quorin.ini");
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(quorinapp::fullPath("quorin.ini"), std::string(cwd) + "/quorin.ini");
    free(cwd);
}

}  // namespace
