#pragma once
// The folders of the shared corpus. A test that needs one skips when it is
// missing.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "tests/common/test_util.h"

namespace corpustest {

// The corpus folder sub ("midi", "abc", ...); empty when it is missing.
inline std::string folder(const std::string& sub) {
    const std::string root = testutil::corpusDir();
    if (root.empty()) return std::string();
    const std::string dir = root + "/" + sub;
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::string();
}

// The files of the corpus folder sub whose extension is one of extensions
// (".mid", ...; any case), sorted by path; none when the folder is missing.
inline std::vector<std::string> files(const std::string& sub,
                                      std::initializer_list<const char*> extensions) {
    std::vector<std::string> out;
    const std::string dir = folder(sub);
    if (dir.empty()) return out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const char* wanted : extensions) {
            if (ext == wanted) out.push_back(entry.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace corpustest
