/*
 * Collects the bytes put in a memory buffer and appends the buffer to the platform::AtomicFile
 * each time it reaches 256 KiB. flushed counts the bytes already in the file, so tell() and
 * patch() can address the whole output. Calls go open(), then put() and patch(), then commit().
 */
#include "formats/smf_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const size_t kFlushSize = 1 << 18;

}  // namespace

SmfFile::SmfFile(const std::string& path) : file(path), flushed(0) {}

bool SmfFile::open() {
    buffer.clear();
    flushed = 0;
    if (!file.open()) return false;
    buffer.reserve(kFlushSize);
    return true;
}

bool SmfFile::put(const void* bytes, size_t count) {
    if (file.fd() < 0) return false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    buffer.insert(buffer.end(), p, p + count);
    // A flush runs only once the buffer reaches kFlushSize, and a failed flush makes put fail.
    return buffer.size() < kFlushSize || flush();
}

bool SmfFile::patch(long offset, const void* bytes, size_t count) {
    if (file.fd() < 0 || offset < 0 || offset + static_cast<long>(count) > tell()) return false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // Bytes before flushed are in the file already and are rewritten with pwrite; the rest still
    // lie in buffer. With flushed 100, offset 98 and count 4, two bytes go out by pwrite and two
    // are copied to buffer[0].
    while (count > 0 && offset < flushed) {
        ssize_t n = pwrite(file.fd(), p,
                           count < static_cast<size_t>(flushed - offset)
                               ? count
                               : static_cast<size_t>(flushed - offset),
                           offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        count -= static_cast<size_t>(n);
    }
    if (count > 0) memcpy(&buffer[static_cast<size_t>(offset - flushed)], p, count);
    return true;
}

bool SmfFile::flush() {
    if (buffer.empty()) return true;
    // Appends at the end: patches write with pwrite and leave the offset alone.
    if (!file.write(buffer.data(), buffer.size())) return false;
    // flushed grows only after a successful write; a failed flush keeps the buffer for a later
    // try.
    flushed += static_cast<long>(buffer.size());
    buffer.clear();
    return true;
}

bool SmfFile::commit() { return flush() && file.commit(); }
