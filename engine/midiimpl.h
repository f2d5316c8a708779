#pragma once
// One opened MIDI output device: sends short messages, silences all notes and
// resets the device. The player thread opens one per play; the recording
// monitor opens its own. MidiImplSetVolume sets the master volume of the
// device opened last.
//
// Threads: a device object is used by the thread that made it; the master
// volume may be set from any thread (GUI or player). The module's record of
// the last device is guarded by a lock, so a volume change never touches a
// device that is being deleted.
#include <atomic>
#include <chrono>

class QR_TRACE;

class MIDI_IMPL {
public:
    // Handle of the open device, -1 when none. Atomic: a volume change on
    // another thread may read it while the owner closes the device.
    std::atomic<int> handle;
    // Device number given at construction; -1 after closeDevice.
    int devNo;
    int logging;
    // File trace "midiimpl.log", owned; null while logging is 0.
    QR_TRACE* ptrace;

    // Opens device devno; a device that cannot be opened leaves handle at -1
    // and every later message is dropped.
    explicit MIDI_IMPL(int devno);
    ~MIDI_IMPL();
    MIDI_IMPL(const MIDI_IMPL&) = delete;
    MIDI_IMPL& operator=(const MIDI_IMPL&) = delete;

    // The handle, or -1 when the device cannot be opened.
    int openDevice(int deviceNo);
    // Status byte and two data bytes; only the message's true length is sent,
    // and a message with a data byte above 0x7F or a status that cannot start
    // a short message (system exclusive, meta) is dropped.
    void play(unsigned char type, unsigned char note, unsigned char velocity);
    // The same message, due at a moment of the steady clock: a device with a
    // clock of its own (the built-in synthesizer) sounds it exactly then.
    void play(unsigned char type, unsigned char note, unsigned char velocity,
              std::chrono::steady_clock::time_point due);
    // Control change 123 on all 16 channels.
    void allNotesOff();
    void reset();
    void closeDevice();
    void setLogging(int flag);
    // The master-volume rule of MidiImplSetVolume on this device.
    void setDeviceVolume(int vol_percent);
};

// Master volume in percent (limited to 0-100) for the device opened last: the
// device's own volume where it has one, else control change 7 on all channels.
// Nothing happens while no device is open.
void MidiImplSetVolume(int vol_percent);

// The module's record: handle of the device opened last (-1 when none or after
// its close) and the device object made last (null once it is deleted).
int midiImplDeviceHandle();
MIDI_IMPL* midiImplCurrent();
