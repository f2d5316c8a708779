/*
 * Provides byte-level text helpers and a file writer that replaces its target by rename. Strings
 * are treated as raw bytes: decodeText keeps valid UTF-8 and otherwise widens each byte as
 * Latin-1. AtomicFile::open resolves the real target, removes temporaries of the same name whose
 * writing process is gone, and creates an exclusive temporary beside the target. write appends to
 * that temporary; commit syncs it, closes it and renames it over the target; discard or the
 * destructor deletes it. Every failure passes through fail, which sets the object's error and
 * reason and the thread's lastError that lastFileError returns.
 */
#include "platform/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

// Each multi-byte sequence is checked against its lead byte. C0, C1 and F5..FF never pass. The
// second byte's range shuts out overlong forms, surrogates (ED A0..BF) and code points above
// U+10FFFF, and later bytes only need to be continuation bytes. For example, "\xE0\x80\x80" fails
// because 0x80 is below the lower bound 0xA0.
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
        // A sequence cut off by the end of the string fails here, before any of its bytes past n
        // are read.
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
            // Bytes 0x80..0xFF become U+0080..U+00FF in two bytes: a lead of C2 or C3 from the top
            // two bits, then 10 plus the low six bits. For example, 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A single invalid byte makes the whole string be read as Latin-1, so any valid UTF-8 sequences in
// it are re-encoded as well.
std::string decodeText(const std::string& bytes) {
    return isValidUtf8(bytes) ? bytes : latin1ToUtf8(bytes);
}

std::string toLocalPath(const std::string& path) {
    // Only a leading ".\" marks a Windows-style name. Any other path keeps its backslashes, which
    // are ordinary name bytes here.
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
    // A dot before the last slash belongs to a folder, so "dir.d/file" gives "". A leading dot
    // counts, so ".mid" gives ".mid", and "a." gives ".".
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
    // Case folding covers ASCII letters only; bytes of UTF-8 sequences must match exactly.
    return a.size() == b.size() && toLowerAscii(a) == toLowerAscii(b);
}

bool hasExtensionNoCase(const std::string& path, const std::string& ext) {
    return equalsNoCase(fileExtension(path), ext);
}

namespace {

std::string errnoText(int err) { return std::strerror(err); }

std::string parentDir(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "name" gives ".", "/name" gives "/", and "a/b/c" gives "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Room for the unique part of a temporary name: "<pid>-<count>-<random>".
const size_t kSuffixRoom = 10 + 1 + 10 + 1 + 6;

// The pid keeps processes apart and the shared counter keeps calls in this process apart. The
// per-thread random number makes a clash with a stale name from an earlier process of the same pid
// unlikely. open still retries on EEXIST.
std::string tempSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::minstd_rand rng(std::random_device{}());
    return std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() % 1000000);
}

// At most max bytes of name, not ending inside a UTF-8 sequence.
std::string utf8Prefix(const std::string& name, size_t max) {
    if (name.size() <= max) return name;
    // The cut backs up while the byte at end is a continuation byte, so it lands on the start of a
    // sequence. With max 3 and "ab\xC3\xA9", end 3 holds A9, so end moves back to 2 and the result
    // is "ab".
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xc0) == 0x80) --end;
    return name.substr(0, end);
}

// The fixed start of the temporary names of base in dir: "." + base + ".tmp",
// with base cut so that a whole name fits the folder's limit.
std::string tempStem(const std::string& dir, const std::string& base) {
    long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when it fails or reports no limit; NAME_MAX is used then.
    if (nameMax <= 0) nameMax = NAME_MAX;
    const size_t fixed = 1 + 4 + kSuffixRoom;
    // fixed is 1 + 4 + 28 = 33 bytes. With a 255-byte limit, base keeps at most 222 bytes; a limit
    // of 33 or less keeps 1 byte.
    const size_t room = static_cast<size_t>(nameMax) > fixed ? nameMax - fixed : 1;
    return "." + utf8Prefix(base, room) + ".tmp";
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The process id of a temporary name's unique part, 0 when it has not that form.
pid_t writerOf(const std::string& suffix) {
    // The suffix must be three non-empty digit runs split by '-', and the first run may have at
    // most 10 digits. "1234-7-56789" gives 1234, while "1234-7" and "x-7-5" give 0.
    const size_t a = suffix.find('-');
    const size_t b = a == std::string::npos ? a : suffix.find('-', a + 1);
    if (b == std::string::npos || !allDigits(suffix.substr(0, a)) ||
        !allDigits(suffix.substr(a + 1, b - a - 1)) || !allDigits(suffix.substr(b + 1)) || a > 10) {
        return 0;
    }
    return static_cast<pid_t>(std::strtol(suffix.substr(0, a).c_str(), nullptr, 10));
}

// Removes temporaries of stem whose writing process has ended (killed mid-write).
void removeLeftovers(const std::string& dir, const std::string& stem) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // This only matches names that start with the stem; writerOf rejects those whose rest has
        // the wrong form.
        if (name.compare(0, stem.size(), stem) != 0) continue;
        const pid_t pid = writerOf(name.substr(stem.size()));
        // The temporaries of this process are skipped because one of them may be open right now.
        if (pid <= 0 || pid == getpid()) continue;
        // Signal 0 only probes the process. The file is deleted only on ESRCH; EPERM means the
        // process lives under another user, so its file stays.
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

// Each thread has its own copy, so a failure in one thread does not show up in another.
thread_local std::string lastError;

}  // namespace

const std::string& lastFileError() { return lastError; }

void clearLastFileError() { lastError.clear(); }

std::string lastFileErrorNote() { return lastError.empty() ? lastError : " (" + lastError + ")"; }

AtomicFile::AtomicFile(std::string path, Links links) : path_(std::move(path)), links_(links) {}

AtomicFile::~AtomicFile() { discard(); }

// It always returns false, so callers can write "return fail(...)".
bool AtomicFile::fail(const std::string& what, const std::string& why) {
    error = what + ": " + why;
    reason = why;
    lastError = why;
    return false;
}

bool AtomicFile::open() {
    discard();
    error.clear();
    reason.clear();
    lastError.clear();
    if (path_.empty()) return fail("file name", "empty file name");
    target_ = path_;
    struct stat st;
    bool exists = false;
    mode_t mode = 0;
    // lstat looks at a link itself. With Replace, target_ stays the link's own name, so the rename
    // replaces the link and leaves the file it points to untouched. With Follow, realpath resolves
    // the whole chain and stat reads the final file.
    if (lstat(path_.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode) && links_ == Links::Replace) {
            // The link itself gives way to the new file.
        } else if (S_ISLNK(st.st_mode)) {
            char* real = realpath(path_.c_str(), nullptr);
            if (!real) return fail(path_ + ": cannot follow link", errnoText(errno));
            target_ = real;
            std::free(real);
            if (stat(target_.c_str(), &st) != 0) return fail(target_, errnoText(errno));
        }
        if (S_ISDIR(st.st_mode)) return fail(target_, errnoText(EISDIR));
        // The permission bits are copied only from an existing non-link file. A new file, or a
        // replaced link, gets 0666 minus the umask.
        exists = !S_ISLNK(st.st_mode);
        mode = st.st_mode & 07777;
    } else if (errno == ENAMETOOLONG) {
        return fail(path_, errnoText(errno));
    }
    const std::string dir = parentDir(target_);
    const std::string stem = tempStem(dir, baseName(target_));
    removeLeftovers(dir, stem);
    // O_EXCL makes creation fail rather than reuse an existing file. The loop tries up to 100
    // names while the error is EEXIST; any other error stops it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = dir + "/" + stem + tempSuffix();
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = candidate;
            if (exists) fchmod(fd_, mode);
            return true;
        }
        if (errno != EEXIST) return fail(target_ + ": cannot create", errnoText(errno));
    }
    return fail(dir, "no free temporary file name");
}

bool AtomicFile::write(const void* data, size_t size) {
    if (fd_ < 0) return fail(path_, "file not open");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(target_ + ": write failed", errnoText(errno));
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return fail(path_, "file not open");
    // The data is synced before the rename, so after a crash the target holds either the old
    // content or the complete new one. On any failure, discard deletes the temporary and the
    // target is left as it was.
    if (fsync(fd_) != 0) {
        int err = errno;
        discard();
        return fail(target_ + ": sync failed", errnoText(err));
    }
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        int err = errno;
        discard();
        return fail(target_ + ": close failed", errnoText(err));
    }
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        discard();
        return fail(target_ + ": cannot replace", errnoText(err));
    }
    // The name is cleared so that discard and the destructor do not unlink the file now sitting at
    // the target.
    tempPath_.clear();
    // Make the rename itself durable.
    int dirFd = ::open(parentDir(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // The directory sync's result is not checked, so commit reports success once the rename
        // has happened.
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// After the first call fd_ is -1 and tempPath_ is empty, so calling it again does nothing.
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

bool writeFileAtomic(const std::string& path, const std::string& content, std::string* error,
                     AtomicFile::Links links) {
    AtomicFile file(path, links);
    // The && chain stops at the first failing step; the destructor then deletes any temporary.
    bool ok = file.open() && file.write(content) && file.commit();
    if (!ok && error) *error = file.error;
    return ok;
}

std::string linkTarget(const std::string& path) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string target = real;
        std::free(real);
        return target;
    }
    // A dangling link (or a loop): the text of the link itself.
    std::string text(4096, '\0');
    // readlink adds no terminating null, so the text is cut to the returned length; a result of 0
    // or less gives "".
    const ssize_t n = readlink(path.c_str(), &text[0], text.size());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

}  // namespace platform
