#pragma once
// A fresh temporary working folder holding the program's language file, so a
// window under test reads the shipped message texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/common/test_util.h"

namespace guitest {

// Makes the folder and enters it: *dir names it, *oldDir the folder to return
// to. Fails fatally when that cannot be done (check with ASSERT_NO_FATAL_FAILURE).
inline void enterLanguageFolder(const std::string& prefix, std::string* oldDir, std::string* dir) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    *oldDir = cwd;
    *dir = testutil::makeTempDir(prefix);
    testutil::writeFile(*dir + "/language.ini",
                        testutil::readFile(std::string(QUORIN_SOURCE_DIR) + "/data/language.ini"));
    ASSERT_EQ(chdir(dir->c_str()), 0);
}

// Returns to oldDir and removes dir; nothing when the folder was never made.
inline void leaveLanguageFolder(const std::string& oldDir, const std::string& dir) {
    if (oldDir.empty()) return;
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
    testutil::removeTree(dir);
}

}  // namespace guitest
