/*
 * File and socket helpers for the tests: a fresh temp directory through mkdtemp, recursive
 * removal, whole-file binary reads and writes, an existence check, the corpus folder from a
 * build-time macro, and a count of unread bytes on a loopback connection.
 */
#include "tests/common/test_util.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testutil {

int unreadOnConnection(int sendingFd, int receivingFd) {
    int queued = 0;
    int unread = 0;
    // SIOCOUTQ gives the bytes the sender still holds; a failed call or any nonzero count gives -1
    // before the receiver is asked.
    if (ioctl(sendingFd, SIOCOUTQ, &queued) != 0 || queued != 0) return -1;
    return ioctl(receivingFd, FIONREAD, &unread) == 0 ? unread : -1;
}

std::string makeTempDir(const std::string& prefix) {
    // mkdtemp fills in the XXXXXX of the template in place; on failure the result is empty.
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

void removeTree(const std::string& path) {
    std::error_code ec;
    // The error_code form throws nothing when removal fails, and an empty path is skipped.
    if (!path.empty()) fs::remove_all(path, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string corpusDir() {
#ifdef QUORIN_CORPUS_DIR
    // Empty when the macro is undefined or does not name a directory.
    if (fs::is_directory(QUORIN_CORPUS_DIR)) return QUORIN_CORPUS_DIR;
#endif
    return std::string();
}

}  // namespace testutil
