/*
 * Opens one platform MIDI output per object and sends it short messages packed into a 32-bit word,
 * or all-notes-off and a device reset. A module-wide record, guarded by one mutex, holds the
 * handle opened last and the object constructed last. Volume changes from any thread go through
 * applyVolume on that record while holding the lock. The destructor clears the record under the
 * same lock, so the object cannot vanish mid-change.
 */
#include "engine/midiimpl.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/qr_trace.h"
#include "platform/midi_out.h"

namespace {

// A function-local static is built on first use, so the lock exists before any global code can
// call it.
std::mutex& moduleLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by moduleLock().
int deviceHandle = -1;
MIDI_IMPL* currentImpl = nullptr;

void applyVolume(int handle, MIDI_IMPL* impl, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    // Scales to 16 bits and fills both halves of the word: 50% gives 50*65535/100 = 32767 in each
    // half.
    const uint32_t v = static_cast<uint32_t>(percent) * 65535u / 100u;
    if (platform::midiOutSetVolume(handle, v | v << 16) == platform::kMidiOk) return;
    if (impl == nullptr) return;
    // Reached only when the device has no volume of its own; 50% becomes 50*127/100 = 63 on
    // controller 7.
    const unsigned char value = static_cast<unsigned char>(percent * 127 / 100);
    for (int channel = 0; channel < 16; ++channel) {
        impl->play(static_cast<unsigned char>(0xB0 + channel), 7, value);
    }
}

}  // namespace

// currentImpl is set even when the open fails, so the record then names an object whose handle is
// -1.
MIDI_IMPL::MIDI_IMPL(int devno) : handle(-1), devNo(devno), logging(0), ptrace(nullptr) {
    setLogging(0);
    handle = openDevice(devno);
    std::lock_guard<std::mutex> lock(moduleLock());
    currentImpl = this;
}

MIDI_IMPL::~MIDI_IMPL() {
    // ptrace is deleted only after closing, because closeDevice's reset traces through play.
    closeDevice();
    {
        std::lock_guard<std::mutex> lock(moduleLock());
        if (currentImpl == this) currentImpl = nullptr;
    }
    delete ptrace;
}

int MIDI_IMPL::openDevice(int deviceNo) {
    if (logging != 0 && ptrace != nullptr) {
        int count = platform::midiOutDeviceCount();
        ptrace->trace("MIDI output devices:", count);
        for (int i = 0; i < count; ++i) {
            ptrace->trace("  device:", platform::midiOutDeviceName(i).c_str());
        }
    }
    int h = platform::kNoMidiOut;
    int rc = platform::midiOutOpen(&h, deviceNo);
    if (rc != platform::kMidiOk || h == platform::kNoMidiOut) {
        if (ptrace != nullptr) {
            ptrace->trace("MIDI_IMPL::openDevice() failed:", platform::midiErrorText(rc).c_str());
        }
        return -1;
    }
    handle = h;
    std::lock_guard<std::mutex> lock(moduleLock());
    deviceHandle = h;
    return h;
}

namespace {

// Status in the low byte, then note, then velocity: 0x90, 60, 100 packs to 0x00643C90.
uint32_t packShort(unsigned char type, unsigned char note, unsigned char velocity) {
    return static_cast<uint32_t>(type) | static_cast<uint32_t>(note) << 8 |
           static_cast<uint32_t>(velocity) << 16;
}

void tracePlay(const MIDI_IMPL& impl, unsigned char type, unsigned char note,
               unsigned char velocity) {
    // Messages are traced only at logging level 2 and above.
    if (impl.logging <= 1 || impl.ptrace == nullptr) return;
    char line[48];
    std::snprintf(line, sizeof line, "MIDI_IMPL::play(): %02x %02x %02x", type, note, velocity);
    impl.ptrace->trace(line);
}

}  // namespace

void MIDI_IMPL::play(unsigned char type, unsigned char note, unsigned char velocity) {
    tracePlay(*this, type, note, velocity);
    const int h = handle.load(std::memory_order_relaxed);
    if (h == -1) return;
    platform::midiOutShortMsg(h, packShort(type, note, velocity));
}

void MIDI_IMPL::play(unsigned char type, unsigned char note, unsigned char velocity,
                     std::chrono::steady_clock::time_point due) {
    tracePlay(*this, type, note, velocity);
    const int h = handle.load(std::memory_order_relaxed);
    if (h == -1) return;
    platform::midiOutShortMsgAt(h, packShort(type, note, velocity), due);
}

void MIDI_IMPL::allNotesOff() {
    for (int channel = 0; channel < 16; ++channel) {
        play(static_cast<unsigned char>(0xB0 + channel), 123, 0);
    }
}

void MIDI_IMPL::reset() {
    // All notes off goes out before the device reset, while the handle is still set.
    const int h = handle.load();
    if (h == -1) return;
    allNotesOff();
    platform::midiOutReset(h);
}

void MIDI_IMPL::closeDevice() {
    reset();
    devNo = -1;
    // exchange lets only one caller close the handle, so a second closeDevice (the destructor's)
    // does nothing more.
    const int h = handle.exchange(-1);
    if (h == -1) return;
    platform::midiOutClose(h);
    // Another device (the recording monitor) may have been opened since.
    std::lock_guard<std::mutex> lock(moduleLock());
    if (deviceHandle == h) deviceHandle = -1;
}

void MIDI_IMPL::setLogging(int flag) {
    logging = flag;
    // Each call drops the old trace, so setting a new nonzero level reopens the log file.
    delete ptrace;
    ptrace = nullptr;
    if (flag != 0) ptrace = new QR_TRACE("midiimpl.log");
}

void MIDI_IMPL::setDeviceVolume(int vol_percent) {
    const int h = handle.load();
    if (h == -1) return;
    applyVolume(h, this, vol_percent);
}

void MidiImplSetVolume(int vol_percent) {
    std::lock_guard<std::mutex> lock(moduleLock());
    if (deviceHandle == -1) return;
    applyVolume(deviceHandle, currentImpl, vol_percent);
}

int midiImplDeviceHandle() {
    std::lock_guard<std::mutex> lock(moduleLock());
    return deviceHandle;
}

MIDI_IMPL* midiImplCurrent() {
    std::lock_guard<std::mutex> lock(moduleLock());
    return currentImpl;
}
