// Shared main of every test executable: wx asserts fail the test instead of
// opening a modal dialog, and wx log output goes to standard error.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/debug.h>

#include <csignal>
#include <cstdio>

namespace {

void assertHandler(const wxString& file, int line, const wxString& func,
                   const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "wx assert %s:%d %s: %s %s\n", (const char*)file.utf8_str(), line,
                 (const char*)func.utf8_str(), (const char*)cond.utf8_str(),
                 (const char*)msg.utf8_str());
    ADD_FAILURE() << "wxWidgets assertion failed: " << cond.utf8_str() << " " << msg.utf8_str();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    wxSetAssertHandler(assertHandler);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
