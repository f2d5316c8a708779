/*
 * Builds each 44-byte RIFF/WAVE header in memory with little-endian helpers and writes it over the
 * file's start, then seeks back to the end so samples keep appending. open writes a header for
 * zero frames at once, write appends interleaved samples and counts frames, and flushHeader and
 * close rewrite the header with that count. A failure puts the path and the errno text into error
 * and returns false.
 */
#include "platform/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Low byte first, and only the low 16 bits of v are written.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half, then high half: 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Copies exactly four chars and no terminator, so "fmt " needs its trailing space.
void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int sampleRate, int channels) {
    // A file already open gets its final header before its handle is replaced.
    close();
    error.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    sampleRate_ = sampleRate;
    channels_ = channels;
    frames_ = 0;
    return writeHeader();
}

bool WavWriter::writeHeader() {
    // Sizes are capped at what the 32-bit fields hold (about 6 hours of stereo).
    uint64_t dataBytes = frames_ * static_cast<uint64_t>(channels_) * 2;
    // The RIFF size field holds 36 + dataBytes, so dataBytes stops 36 below the 32-bit maximum;
    // frames_ itself keeps counting.
    if (dataBytes > 0xFFFFFFFFull - 36) dataBytes = 0xFFFFFFFFull - 36;
    std::vector<uint8_t> h;
    putTag(h, "RIFF");
    put32(h, static_cast<uint32_t>(36 + dataBytes));
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 16);
    put16(h, 1);  // PCM
    put16(h, static_cast<uint32_t>(channels_));
    put32(h, static_cast<uint32_t>(sampleRate_));
    // Byte rate: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    put32(h, static_cast<uint32_t>(sampleRate_ * channels_ * 2));
    put16(h, static_cast<uint32_t>(channels_ * 2));
    put16(h, 16);
    putTag(h, "data");
    put32(h, static_cast<uint32_t>(dataBytes));
    // Seeking back to the end keeps later write calls appending after the samples instead of
    // overwriting the header.
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size() ||
        std::fseek(file_, 0, SEEK_END) != 0) {
        error = path_ + ": cannot write header: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::write(const int16_t* samples, size_t frames) {
    if (!file_) return false;
    // Counts samples, not frames: 3 stereo frames read 6 int16 values.
    const size_t count = frames * static_cast<size_t>(channels_);
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) put16(bytes, static_cast<uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error = path_ + ": write failed: " + std::strerror(errno);
        return false;
    }
    // Counted only after the whole chunk went out.
    frames_ += frames;
    return true;
}

bool WavWriter::flushHeader() {
    if (!file_) return false;
    return writeHeader() && std::fflush(file_) == 0;
}

bool WavWriter::close() {
    if (!file_) return true;
    bool ok = writeHeader();
    // The handle is dropped even when the header or fclose fails; ok reports that.
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
}

}  // namespace platform
