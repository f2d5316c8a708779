#pragma once
// Writes 16-bit PCM WAV files. The header's sizes are brought up to date on
// flushHeader() and close(), so a file being written is readable at any time
// up to the last flush.
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, int sampleRate, int channels);
    bool isOpen() const { return file_ != nullptr; }
    // Interleaved samples, channels per frame.
    bool write(const int16_t* samples, size_t frames);
    bool flushHeader();
    bool close();
    uint64_t frames() const { return frames_; }

    std::string error;

private:
    bool writeHeader();

    std::FILE* file_ = nullptr;
    std::string path_;
    int sampleRate_ = 0;
    int channels_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace platform
