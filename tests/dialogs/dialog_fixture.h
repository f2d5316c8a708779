#pragma once
// A fixture for the dialog tests: the shipped message texts, an empty
// configuration, no message box recorded yet and, on request, a fresh working
// folder; and the ends of a dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "dialogs/ParamDialog.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/dialog_env.h"

namespace dialogtest {

// How a test ends a dialog: a button id, or kCloseBox.
const int kCloseBox = -1;

inline void endWith(wxDialog* dialog, int button) {
    if (button == kCloseBox) {
        closeBox(dialog);
    } else {
        click(dialog, button);
    }
}

// The three ways a user ends a parameter dialog and the code each leaves.
struct DialogEnd {
    int button;  // a button id or kCloseBox
    int code;
};
const DialogEnd kThreeEnds[] = {
    {PARAM_ID_CANCEL, PARAM_CANCEL}, {kCloseBox, PARAM_CLOSED}, {PARAM_ID_OK, PARAM_OK}};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string file = std::string(QUORIN_SOURCE_DIR) + "/data/language.ini";
        lang = std::make_unique<QR_LANG>("en", file.c_str());
        clearMessageBoxes();
    }

    // Returns to the folder the test started in and removes the fresh one.
    void TearDown() override {
        if (oldDir.empty()) return;
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        testutil::removeTree(dir);
    }

    // Works in a fresh temporary folder (its name starts with prefix) until
    // the test ends. Fails fatally when it cannot (ASSERT_NO_FATAL_FAILURE).
    void enterFreshFolder(const std::string& prefix) {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        dir = testutil::makeTempDir(prefix);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    // Message n of the language file.
    wxString text(int n) { return wxString::FromUTF8(lang->getMessage(n)); }
    // A numeric check's box: message 106, then the check's own text.
    wxString syntax(const char* t) { return text(106) + t; }

    std::unique_ptr<QR_LANG> lang;
    IniFileWx config;
    std::string oldDir, dir;  // empty until enterFreshFolder
};

}  // namespace dialogtest
