#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace platform {

bool isValidUtf8(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::string latin1ToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string decodeText(const std::string& bytes) {
    return isValidUtf8(bytes) ? bytes : latin1ToUtf8(bytes);
}

std::string toLocalPath(const std::string& path) {
    if (path.size() < 2 || path[0] != '.' || path[1] != '\\') return path;
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string fileExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return std::string();
    return path.substr(dot);
}

std::string toUpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string toLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && toLowerAscii(a) == toLowerAscii(b);
}

bool hasExtensionNoCase(const std::string& path, const std::string& ext) {
    return equalsNoCase(fileExtension(path), ext);
}

namespace {

std::string errnoText(int err) { return std::strerror(err); }

std::string parentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string tempSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand rng(std::random_device{}());
    return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() % 1000000);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(const std::string& what) {
    error = what;
    return false;
}

bool AtomicFile::open() {
    discard();
    error.clear();
    if (path_.empty()) return fail("empty file name");
    target_ = path_;
    struct stat st;
    bool exists = false;
    mode_t mode = 0;
    if (lstat(path_.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = realpath(path_.c_str(), nullptr);
            if (!real) return fail(path_ + ": cannot follow link: " + errnoText(errno));
            target_ = real;
            std::free(real);
            if (stat(target_.c_str(), &st) != 0) {
                return fail(target_ + ": " + errnoText(errno));
            }
        }
        if (S_ISDIR(st.st_mode)) return fail(target_ + ": is a directory");
        exists = true;
        mode = st.st_mode & 07777;
    }
    const std::string dir = parentDir(target_);
    const std::string base = baseName(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = dir + "/." + base + ".tmp" + tempSuffix();
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = candidate;
            if (exists) fchmod(fd_, mode);
            return true;
        }
        if (errno != EEXIST) {
            return fail(candidate + ": cannot create: " + errnoText(errno));
        }
    }
    return fail(dir + ": no free temporary file name");
}

bool AtomicFile::write(const void* data, size_t size) {
    if (fd_ < 0) return fail("file not open");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(tempPath_ + ": write failed: " + errnoText(errno));
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return fail("file not open");
    if (fsync(fd_) != 0) {
        int err = errno;
        discard();
        return fail(tempPath_ + ": sync failed: " + errnoText(err));
    }
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        int err = errno;
        discard();
        return fail(tempPath_ + ": close failed: " + errnoText(err));
    }
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        return fail(target_ + ": cannot replace: " + errnoText(err));
    }
    tempPath_.clear();
    // Make the rename itself durable.
    int dirFd = ::open(parentDir(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool writeFileAtomic(const std::string& path, const std::string& content, std::string* error) {
    AtomicFile file(path);
    bool ok = file.open() && file.write(content) && file.commit();
    if (!ok && error) *error = file.error;
    return ok;
}

}  // namespace platform
