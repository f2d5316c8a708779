// The helpers through which the window tests choose menu items and press
// buttons: on a frame of their own, each refuses what a user could not reach
// (a failure naming the item, and no event) and sends what a user could.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <functional>
#include <map>

#include "tests/app/edit_window.h"
#include "tests/app/gui_env.h"

namespace {

enum {
    ID_OPEN = wxID_HIGHEST + 1,
    ID_GREYED,
    ID_IN_SUBMENU,
    ID_SUBMENU,
    ID_UNDER_GREYED_MENU,
    ID_NOWHERE,
    ID_BUTTON,
    ID_CHECK,
};

// A frame with File (Open; Greyed, greyed; Sub > Inner) and Tools (Run, the
// menu greyed), a button and a check box on a panel; it counts the events
// that reach it by id.
class UserReachTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        frame = new wxFrame(nullptr, wxID_ANY, "reach");
        auto* file = new wxMenu;
        file->Append(ID_OPEN, "Open");
        file->Append(ID_GREYED, "Greyed");
        auto* sub = new wxMenu;
        sub->Append(ID_IN_SUBMENU, "Inner");
        file->Append(ID_SUBMENU, "Sub", sub);
        auto* tools = new wxMenu;
        tools->Append(ID_UNDER_GREYED_MENU, "Run");
        auto* bar = new wxMenuBar;
        bar->Append(file, "File");
        bar->Append(tools, "Tools");
        frame->SetMenuBar(bar);
        bar->Enable(ID_GREYED, false);
        bar->EnableTop(1, false);
        panel = new wxPanel(frame);
        button = new wxButton(panel, ID_BUTTON, "Go");
        check = new wxCheckBox(panel, ID_CHECK, "Tick");
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { ++events[e.GetId()]; });
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { ++events[e.GetId()]; });
        frame->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { ++events[e.GetId()]; });
        frame->Show();
        guitest::flush();
    }

    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::flush();
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxButton* button = nullptr;
    wxCheckBox* check = nullptr;
    std::map<int, int> events;
};

TEST_F(UserReachTest, AMenuItemIsChosenOnlyWhenAUserCould) {
    const struct {
        const char* what;
        int id;
        const char* name;  // of the item in the failure
        const char* why;   // in the failure; nullptr when a user can choose it
    } rows[] = {
        {"enabled", ID_OPEN, "", nullptr},
        {"in an enabled submenu", ID_IN_SUBMENU, "", nullptr},
        {"greyed", ID_GREYED, "\"Greyed\"", "is greyed"},
        {"under a greyed menu", ID_UNDER_GREYED_MENU, "\"Run\"", "under the greyed menu \"Tools\""},
        {"not in the menu bar", ID_NOWHERE, "menu item ", "is not in the menu bar"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        events.clear();
        const wxString why = guitest::whyNotChoosable(frame, row.id);
        if (row.why == nullptr) {
            EXPECT_EQ(why, "");
            EXPECT_TRUE(guitest::chooseMenu(frame, row.id));
            EXPECT_EQ(events[row.id], 1);
        } else {
            EXPECT_TRUE(why.Contains(row.name) && why.Contains(row.why)) << why;
            bool chosen = true;
            EXPECT_NONFATAL_FAILURE(chosen = guitest::chooseMenu(frame, row.id), row.why);
            EXPECT_FALSE(chosen);
            EXPECT_EQ(events[row.id], 0) << "no event is sent";
        }
    }

    // A greyed submenu greys its items; a disabled frame all of them.
    frame->GetMenuBar()->Enable(ID_SUBMENU, false);
    EXPECT_NONFATAL_FAILURE(guitest::chooseMenu(frame, ID_IN_SUBMENU),
                            "under the greyed submenu \"Sub\"");
    frame->GetMenuBar()->Enable(ID_SUBMENU, true);
    frame->Disable();
    EXPECT_NONFATAL_FAILURE(guitest::chooseMenu(frame, ID_OPEN), "the window is disabled");
    frame->Enable();
    EXPECT_EQ(events[ID_IN_SUBMENU] + events[ID_OPEN], 0);
}

// The form for a test of a handler's own refusal sends the event anyway.
TEST_F(UserReachTest, TheRefusalFormSendsToAGreyedItem) {
    guitest::sendMenuEventEvenIfGreyed(frame, ID_GREYED);
    EXPECT_EQ(events[ID_GREYED], 1);
}

TEST_F(UserReachTest, AControlIsWorkedOnlyWhenEnabledAndShown) {
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* why;  // nullptr when a user can work it
    } rows[] = {
        {"enabled and shown", [] {}, nullptr},
        {"greyed", [this] { button->Disable(); }, "is greyed"},
        {"hidden", [this] { button->Hide(); }, "is hidden"},
        {"on a hidden panel", [this] { panel->Hide(); }, "is on a hidden panel"},
        {"on a greyed panel", [this] { panel->Disable(); }, "is greyed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        events.clear();
        button->Enable();
        button->Show();
        panel->Enable();
        panel->Show();
        row.arrange();
        if (row.why == nullptr) {
            EXPECT_TRUE(guitest::pressButton(button));
            EXPECT_EQ(events[ID_BUTTON], 1);
        } else {
            bool pressed = true;
            EXPECT_NONFATAL_FAILURE(pressed = guitest::pressButton(button), row.why);
            EXPECT_NONFATAL_FAILURE(guitest::pressButton(button), "control \"Go\"");
            EXPECT_FALSE(pressed);
            EXPECT_EQ(events[ID_BUTTON], 0) << "no event is sent";
        }
    }

    // Other controls and a missing one take the same checks.
    panel->Enable();
    panel->Show();
    check->Disable();
    wxCommandEvent tick(wxEVT_CHECKBOX, ID_CHECK);
    EXPECT_NONFATAL_FAILURE(guitest::operate(check, tick), "\"Tick\"");
    check->Enable();
    EXPECT_TRUE(guitest::operate(check, tick));
    EXPECT_EQ(events[ID_CHECK], 1);
    EXPECT_NONFATAL_FAILURE(guitest::pressButton(nullptr), "no such control");
}

// A dialog's button is pressed through the same checks; the dialog need not
// be shown, as a dialog a test drives is not.
TEST_F(UserReachTest, ADialogsButtonIsPressedOnlyWhenAUserCould) {
    auto* dialog = new wxDialog(frame, wxID_ANY, "dialog");
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    int pressed = 0;
    dialog->Bind(wxEVT_BUTTON, [&pressed](wxCommandEvent&) { ++pressed; });
    guitest::click(dialog, wxID_OK);
    EXPECT_EQ(pressed, 1);
    ok->Disable();
    EXPECT_NONFATAL_FAILURE(guitest::click(dialog, wxID_OK), "\"OK\"");
    EXPECT_NONFATAL_FAILURE(guitest::click(dialog, wxID_CANCEL), "no button");
    EXPECT_EQ(pressed, 1);
    dialog->Destroy();
}

}  // namespace
