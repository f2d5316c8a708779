#pragma once
// Buffered binary output of the Standard MIDI File writer. The bytes go into a
// temporary file beside the target, which replaces the target only when the
// whole file has been written, so a failed write never destroys the old file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"

class SmfFile {
public:
    explicit SmfFile(const std::string& path);
    SmfFile(const SmfFile&) = delete;
    SmfFile& operator=(const SmfFile&) = delete;

    bool open();
    // False when the bytes could not reach the file.
    bool put(const void* bytes, size_t count);
    bool putByte(unsigned char byte) { return put(&byte, 1); }
    // Offset of the next byte put.
    long tell() const { return flushed + static_cast<long>(buffer.size()); }
    // Overwrites bytes already put.
    bool patch(long offset, const void* bytes, size_t count);
    bool flush();
    // Flushes and moves the file into place.
    bool commit();
    const std::string& error() const { return file.error; }

private:
    platform::AtomicFile file;
    std::vector<unsigned char> buffer;
    long flushed;
};
