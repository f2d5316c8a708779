#pragma once
// Helpers shared by the test executables.
#include <string>

namespace testutil {

// A fresh empty directory under the system temp folder, removed by the caller.
std::string makeTempDir(const std::string& prefix = "quorin-test");
void removeTree(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// Folder of the shared corpus, empty when it is missing.
std::string corpusDir();

}  // namespace testutil
