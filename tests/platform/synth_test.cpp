/*
 * Tests platform::Synth against a real SoundFont by rendering audio and measuring it. Offline
 * synths, whose audioDriver is "none", are pulled through render. Synths that write a WAV file
 * render on their own clock and are checked by reading the file back. level() gives the RMS and
 * peak of a span of interleaved stereo frames, and kLoudRms and kQuietPeak separate a sounding
 * note from silence. Tests that need the SoundFont skip when it cannot be read. Timed messages,
 * reports of a missing font or output, and the shared synthesizer behind MIDI device 0 are covered
 * as well.
 */
#include "platform/synth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/midi_out.h"
#include "tests/common/sound_font.h"
#include "tests/common/test_util.h"

namespace {

using Samples = std::vector<int16_t>;

const char* const kSoundFont = testutil::kTestSoundFont;

bool soundFontPresent() { return access(kSoundFont, R_OK) == 0; }

// Loudness of a span: rms is the root mean square of all its samples, peak the largest absolute
// sample.
struct Level {
    double rms = 0;
    int peak = 0;
};

// Level of interleaved stereo frames [from, to).
Level level(const Samples& s, size_t from, size_t to) {
    Level l;
    // Frame indices are doubled into sample indices and clamped to the buffer; for example, frames
    // [100, 200) cover samples [200, 400), and a span past the end shrinks.
    from = std::min(from * 2, s.size());
    to = std::min(to * 2, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += double(s[i]) * s[i];
        l.peak = std::max(l.peak, std::abs(int(s[i])));
    }
    // An empty span keeps rms at 0 instead of dividing by zero.
    if (to > from) l.rms = std::sqrt(sum / double(to - from));
    return l;
}

Samples render(platform::Synth& synth, double seconds) {
    // Two samples per frame: 0.2 s at 44100 Hz is 8820 frames, or 17640 samples.
    Samples out(size_t(seconds * synth.sampleRate()) * 2);
    // render takes a frame count, which is why the sample count is halved.
    EXPECT_TRUE(synth.render(out.data(), out.size() / 2));
    return out;
}

void send(platform::Synth& synth, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    synth.shortMessage(v.data(), v.size());
}

constexpr double kLoudRms = 300;  // a mezzo-forte piano note is far above this
constexpr int kQuietPeak = 40;    // dither and the last of the reverb

// Reverb still rings this long after the voices are cut.
size_t tailFrames(const platform::Synth& synth) { return synth.sampleRate() / 4; }

// Settings with the SoundFont the levels below were measured with.
platform::SynthSettings measured() {
    platform::SynthSettings s;
    s.soundFont = kSoundFont;
    return s;
}

platform::SynthSettings offline() {
    platform::SynthSettings s = measured();
    // With audioDriver "none", sound is produced only when render is called, so the test decides
    // exactly how much time passes.
    s.audioDriver = "none";
    return s;
}

TEST(Synth, NoteSoundsAndResetSilences) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    // Two synthesizers play the same note; only the first is reset.
    platform::Synth synth(offline()), control(offline());
    ASSERT_TRUE(synth.isValid());
    ASSERT_TRUE(synth.hasSoundFont()) << synth.error();
    EXPECT_EQ(synth.output(), "none");

    Samples quiet = render(synth, 0.2);
    // The control synth is rendered in step, so both synths reach the same moment before the note
    // and before the reset.
    render(control, 0.2);
    // Before any note, the output must stay within the dither level.
    EXPECT_LE(level(quiet, 0, quiet.size()).peak, kQuietPeak) << "sound before any note";

    // Program 0 on channel 0, then note on for key 60 at velocity 100, sent identically to both
    // synths.
    for (auto* s : {&synth, &control}) {
        send(*s, {0xC0, 0});
        send(*s, {0x90, 60, 100});
    }
    Samples note = render(synth, 0.5);
    render(control, 0.5);
    Level on = level(note, 0, note.size());
    EXPECT_GT(on.rms, kLoudRms);

    synth.allSoundsOff();
    Samples after = render(synth, 0.6);
    Samples held = render(control, 0.6);
    const size_t tail = tailFrames(synth);
    // Measuring starts after the reverb tail that allSoundsOff leaves; at 44100 Hz that skips
    // 11025 frames, 250 ms.
    Level off = level(after, tail, after.size() / 2);
    Level still = level(held, tail, held.size() / 2);
    EXPECT_LE(off.peak, kQuietPeak);
    // The control synth still sounds, which shows the silence comes from the reset and not from
    // the note decaying by itself.
    EXPECT_GT(still.rms, kLoudRms / 3) << "the control note should still sound";
    std::printf(
        "[ figures  ] note rms %.0f peak %d; from %zu ms after reset peak %d, "
        "without reset rms %.0f\n",
        on.rms, on.peak, tail * 1000 / synth.sampleRate(), off.peak, still.rms);
}

TEST(Synth, NoteOffAndVelocityZeroEndTheNote) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    // A note off, and a note on with velocity 0, must each end the note.
    const uint8_t ends[][3] = {{0x80, 60, 64}, {0x90, 60, 0}};
    for (const auto& end : ends) {
        platform::Synth synth(offline());
        send(synth, {0x90, 60, 100});
        render(synth, 0.2);
        synth.shortMessage(end, 3);
        Samples after = render(synth, 3.0);
        // Only the last 44100 frames of the three seconds are checked, leaving time for the
        // release and the reverb to fade.
        EXPECT_LE(level(after, after.size() / 2 - 44100, after.size() / 2).peak, kQuietPeak)
            << std::hex << int(end[0]);
    }
}

TEST(Synth, VolumeScalesTheGain) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    auto rmsAt = [](uint32_t volume) {
        platform::Synth synth(offline());
        synth.setVolume(volume);
        EXPECT_EQ(synth.volume(), volume);
        send(synth, {0x90, 64, 100});
        Samples s = render(synth, 0.4);
        return level(s, 0, s.size()).rms;
    };
    // 0x7FFF7FFF is about half of 0xFFFFFFFF, so its RMS should come near half of the full one,
    // and volume 0 should leave almost nothing.
    const double full = rmsAt(0xFFFFFFFF);
    const double half = rmsAt(0x7FFF7FFF);
    const double none = rmsAt(0);
    EXPECT_GT(full, kLoudRms);
    EXPECT_NEAR(half / full, 0.5, 0.1);
    EXPECT_LT(none, 2.0);
}

TEST(Synth, OtherMessagesAreTakenQuietly) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    std::vector<std::string> lines;
    // Any log line fails the test, so sysex, controllers, pitch bend, aftertouch, channel pressure
    // and drum notes must all be accepted without complaint.
    platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    platform::Synth synth(offline());
    const uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    synth.sysex(gmOn, sizeof gmOn);
    send(synth, {0xB0, 7, 100});
    send(synth, {0xE0, 0, 0x60});
    send(synth, {0xA0, 60, 10});
    send(synth, {0xD0, 30});
    send(synth, {0xC9, 0});
    send(synth, {0x99, 38, 100});  // snare on the drum channel
    Samples s = render(synth, 0.3);
    EXPECT_GT(level(s, 0, s.size()).rms, kLoudRms);
    synth.systemReset();
    platform::setLogSink(nullptr);
    for (const auto& l : lines) ADD_FAILURE() << "unexpected log: " << l;
}

TEST(Synth, MissingSoundFontIsReportedNotPrinted) {
    std::vector<std::string> lines;
    platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    ::testing::internal::CaptureStderr();
    platform::SynthSettings settings = offline();
    settings.soundFont = "/nonexistent/none.sf2";
    {
        platform::Synth synth(settings);
        EXPECT_TRUE(synth.isValid());
        EXPECT_FALSE(synth.hasSoundFont());
        // A missing SoundFont leaves the synth valid but silent; error() names the file, and
        // soundProblem() starts with "no SoundFont: " and names it too.
        EXPECT_NE(synth.error().find("/nonexistent/none.sf2"), std::string::npos);
        EXPECT_EQ(synth.soundProblem().rfind("no SoundFont: ", 0), 0u) << synth.soundProblem();
        EXPECT_NE(synth.soundProblem().find("/nonexistent/none.sf2"), std::string::npos);
        send(synth, {0x90, 60, 100});
        Samples s = render(synth, 0.2);
        EXPECT_LE(level(s, 0, s.size()).peak, kQuietPeak);
    }
    // Nothing may reach standard error; the problem must go to the log sink instead, which has to
    // receive at least one line.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    platform::setLogSink(nullptr);
    EXPECT_FALSE(lines.empty());
}

TEST(Synth, AnOutputThatCannotStartIsASoundProblem) {
    ::testing::internal::CaptureStderr();
    platform::SynthSettings settings = offline();
    settings.audioDriver = "nosuchdriver";
    {
        platform::Synth synth(settings);
        // An audio driver that cannot start leaves the output "silent", and soundProblem explains
        // why, naming the driver.
        EXPECT_EQ(synth.output(), "silent");
        EXPECT_NE(synth.soundProblem().find("no audio output: "), std::string::npos)
            << synth.soundProblem();
        EXPECT_NE(synth.soundProblem().find("nosuchdriver"), std::string::npos);
    }
    platform::Synth renderOnly(offline());
    EXPECT_EQ(renderOnly.output(), "none");
    // A render-only synth reports no sound problem unless its SoundFont is missing.
    if (renderOnly.hasSoundFont()) {
        EXPECT_EQ(renderOnly.soundProblem(), "");
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(Synth, WithoutAudioDeviceRunsSilentlyAndQuietly) {
    ::testing::internal::CaptureStderr();
    {
        platform::Synth synth(measured());
        EXPECT_TRUE(synth.isValid());
        const std::string out = synth.output();
        // With or without an audio device, the live output is pulseaudio, alsa, or "silent" when
        // neither starts.
        EXPECT_TRUE(out == "pulseaudio" || out == "alsa" || out == "silent") << out;
        send(synth, {0x90, 60, 100});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Samples none(64);
        // Once a live output runs, render is refused and returns false.
        EXPECT_FALSE(synth.render(none.data(), 32)) << "the output owns the rendering";
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
        << "audio libraries printed to standard error";
}

// Reads a 16-bit stereo PCM WAV file of the canonical layout WavWriter writes.
bool readWav(const std::string& path, int* rate, Samples* samples) {
    std::string bytes = testutil::readFile(path);
    // Canonical 44-byte header: RIFF at 0, WAVE at 8, sample rate at 24, the data tag at 36 and
    // its size at 40, all little-endian.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    // Assembles a little-endian 32-bit value; for example, bytes 44 AC 00 00 give 44100.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    *rate = int(u32(24));
    uint32_t dataSize = u32(40);
    if (bytes.compare(36, 4, "data") != 0 || 44 + size_t(dataSize) > bytes.size()) return false;
    // Two bytes per 16-bit sample.
    samples->resize(dataSize / 2);
    std::memcpy(samples->data(), bytes.data() + 44, dataSize);
    return true;
}

TEST(Synth, WavOutputIsPacedInRealTime) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    const std::string dir = testutil::makeTempDir("quorin-wav");
    platform::SynthSettings settings = measured();
    settings.wavFile = dir + "/out.wav";
    std::chrono::steady_clock::time_point t0, noteAt, resetAt, end;
    {
        platform::Synth synth(settings);
        t0 = std::chrono::steady_clock::now();  // the output starts as the constructor ends
        ASSERT_EQ(synth.output(), "wav") << synth.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        noteAt = std::chrono::steady_clock::now();
        send(synth, {0x90, 60, 100});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        resetAt = std::chrono::steady_clock::now();
        synth.allSoundsOff();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        end = std::chrono::steady_clock::now();
    }
    int rate = 0;
    Samples s;
    ASSERT_TRUE(readWav(settings.wavFile, &rate, &s));
    testutil::removeTree(dir);
    ASSERT_EQ(rate, 44100);
    auto frameAt = [&](std::chrono::steady_clock::time_point t) {
        return size_t(std::chrono::duration<double>(t - t0).count() * rate);
    };
    const size_t frames = s.size() / 2;
    // The file grows with the clock: not faster, and not much slower.
    EXPECT_LE(frames, frameAt(end) + 1024);
    // At least 80% of the wall time must be in the file; for example, 1.2 s at 44100 Hz needs at
    // least 42336 of its 52920 frames.
    EXPECT_GE(frames, frameAt(end) * 8 / 10);
    // 2205 frames, 50 ms at 44100 Hz, are trimmed from each edge of the span between the note and
    // the reset.
    Level on = level(s, frameAt(noteAt) + 2205, frameAt(resetAt) - 2205);
    // After the reset, a quarter second of reverb tail plus 1024 frames of slack are skipped.
    Level off = level(s, frameAt(resetAt) + rate / 4 + 1024, frames);
    EXPECT_GT(on.rms, kLoudRms);
    EXPECT_LE(off.peak, kQuietPeak);
    std::printf(
        "[ figures  ] WAV %.2f s for %.2f s of wall time; note rms %.0f; after reset "
        "peak %d\n",
        frames / double(rate), std::chrono::duration<double>(end - t0).count(), on.rms, off.peak);
}

// The first frame from `from` on whose sample passes the threshold.
size_t onsetFrom(const Samples& s, size_t from, int threshold) {
    // f * 2 + 1 < size keeps both channels of frame f inside the buffer; if no frame passes the
    // threshold, the frame count is returned, one past the last frame.
    for (size_t f = from; f * 2 + 1 < s.size(); ++f) {
        if (std::abs(int(s[f * 2])) > threshold || std::abs(int(s[f * 2 + 1])) > threshold) return f;
    }
    return s.size() / 2;
}

// Messages handed over ahead of their moment sound at that moment in the
// file, to within FluidSynth's 64-frame block, whenever the rendering wakes.
TEST(Synth, TimedMessagesSoundAtTheirMoments) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    const std::string dir = testutil::makeTempDir("quorin-timed");
    platform::SynthSettings settings = measured();
    settings.wavFile = dir + "/out.wav";
    const auto gap = std::chrono::milliseconds(150);
    {
        platform::Synth synth(settings);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(synth.output(), "wav") << synth.error();
        const auto base = t0 + std::chrono::milliseconds(200);
        // A short, dry wood block on the drum channel: each click has died
        // away before the next.
        const uint8_t dry[3] = {0xB9, 91, 0};
        // Controller 91, the General MIDI reverb send, is set to 0 on the drum channel.
        synth.shortMessage(dry, 3);
        for (int k = 0; k < 4; ++k) {
            const uint8_t on[3] = {0x99, 76, 120};
            const uint8_t off[3] = {0x89, 76, 0};
            // The k-th click is scheduled at 200 ms + k * 150 ms after the output began, and its
            // note off 30 ms later.
            synth.shortMessageAt(on, 3, base + k * gap);
            synth.shortMessageAt(off, 3, base + k * gap + std::chrono::milliseconds(30));
        }
        // The synth stays alive until 300 ms past the last click, so every timed message is
        // rendered into the file.
        std::this_thread::sleep_for(base + 4 * gap + std::chrono::milliseconds(300) - t0);
    }
    int rate = 0;
    Samples s;
    ASSERT_TRUE(readWav(settings.wavFile, &rate, &s));
    testutil::removeTree(dir);
    // 150 ms at 44100 Hz is 6615 frames.
    const size_t gapFrames = size_t(rate) * 150 / 1000;
    const int loud = 2000;  // a click peaks near 10000, its tail stays below 1000
    const size_t first = onsetFrom(s, 0, loud);
    ASSERT_LT(first, s.size() / 2) << "no click";
    size_t previous = first;
    for (int k = 1; k < 4; ++k) {
        // Searching starts a third of a gap early: 6615 - 2205 = 4410 frames after the previous
        // onset.
        const size_t from = previous + gapFrames - gapFrames / 3;
        // That point must already be quiet, or the previous click's tail could be taken for the
        // next onset.
        EXPECT_LE(level(s, from, from + 64).peak, loud / 2) << "click " << k - 1 << " still sounds";
        const size_t next = onsetFrom(s, from, loud);
        // The 70-frame tolerance covers the 64-frame block the header comment speaks of.
        EXPECT_NEAR(double(next - previous), double(gapFrames), 70.0) << "click " << k;
        previous = next;
    }
}

TEST(Synth, SoundsOffDropsTheMessagesStillWaiting) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    const std::string dir = testutil::makeTempDir("quorin-timed");
    platform::SynthSettings settings = measured();
    settings.wavFile = dir + "/out.wav";
    {
        platform::Synth synth(settings);
        ASSERT_EQ(synth.output(), "wav") << synth.error();
        const uint8_t on[3] = {0x90, 60, 110};
        synth.shortMessageAt(on, 3, std::chrono::steady_clock::now() + std::chrono::milliseconds(150));
        // The note is queued 150 ms ahead, and allSoundsOff comes before its moment, so the whole
        // file must stay quiet.
        synth.allSoundsOff();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    int rate = 0;
    Samples s;
    ASSERT_TRUE(readWav(settings.wavFile, &rate, &s));
    testutil::removeTree(dir);
    EXPECT_LE(level(s, 0, s.size() / 2).peak, kQuietPeak);
}

TEST(Synth, UnwritableWavFileFallsBackToSilence) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    platform::SynthSettings settings = measured();
    settings.wavFile = "/nonexistent/dir/out.wav";
    platform::Synth synth(settings);
    // A WAV file that cannot be created leaves the output "silent", and error() names the path.
    EXPECT_EQ(synth.output(), "silent");
    EXPECT_NE(synth.error().find("/nonexistent/dir/out.wav"), std::string::npos);
}

// Device 0 plays on the one shared synthesizer, made with the program's settings.
TEST(SharedSynth, DeviceZeroPlaysOnTheSharedSynthesizer) {
    if (!soundFontPresent()) GTEST_SKIP() << "no SoundFont";
    // setSynthSettings returns false once the shared synth exists, so the test skips if an earlier
    // test already made it.
    if (!platform::setSynthSettings(offline())) GTEST_SKIP() << "shared synthesizer made earlier";
    platform::preloadSynth();
    // Calling preloadSynth twice is allowed.
    platform::preloadSynth();
    EXPECT_FALSE(platform::setSynthSettings(platform::SynthSettings{})) << "settings frozen";
    auto synth = platform::sharedSynth();
    ASSERT_TRUE(synth);
    // Every call returns the same instance.
    EXPECT_EQ(platform::sharedSynth(), synth);
    EXPECT_EQ(synth->output(), "none");

    platform::MidiOut out;
    // Device 0 sends to the shared synth, which the test then renders directly.
    ASSERT_EQ(out.open(0), platform::kMidiOk);
    EXPECT_EQ(out.sendShort(0x90, 60, 100), platform::kMidiOk);
    Samples note = render(*synth, 0.3);
    EXPECT_GT(level(note, 0, note.size()).rms, kLoudRms);

    uint32_t vol = 0;
    EXPECT_EQ(out.setVolume(0x40004000), platform::kMidiOk);
    EXPECT_EQ(out.getVolume(&vol), platform::kMidiOk);
    // The volume set through the device reads back unchanged; full volume is restored before the
    // next render.
    EXPECT_EQ(vol, 0x40004000u);
    out.setVolume(0xFFFFFFFF);

    EXPECT_EQ(out.reset(), platform::kMidiOk);
    Samples after = render(*synth, 0.6);
    EXPECT_LE(level(after, tailFrames(*synth), after.size() / 2).peak, kQuietPeak);

    // A program change survives until the last handle closes, which resets the synthesizer.
    out.sendShort(0xC0, 40);
    platform::MidiOut second;
    ASSERT_EQ(second.open(0), platform::kMidiOk);
    // Closing a second handle while out stays open must not reset the synth, so program 40 stays
    // in place for the next note.
    second.close();
    out.sendShort(0x90, 72, 100);
    Samples violin = render(*synth, 0.3);
    out.close();
    EXPECT_GT(level(violin, 0, violin.size()).rms, kLoudRms);
    // A closed handle refuses messages.
    EXPECT_EQ(out.sendShort(0x90, 60, 100), platform::kMidiInvalidHandle);
    Samples closed = render(*synth, 0.6);
    // The last close reset the synth, so only the reverb tail may remain.
    EXPECT_LE(level(closed, tailFrames(*synth), closed.size() / 2).peak, kQuietPeak);
}

}  // namespace
