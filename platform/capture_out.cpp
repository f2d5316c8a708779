/*
 * Records test traffic: each CapturePort call made while the port is open appends a
 * CapturedMessage to the shared CaptureDevice under the device mutex and wakes waitForSize. Each
 * port has its own mutex and closed_ flag, and after close() its send, reset and volume calls
 * return kMidiInvalidHandle. openCount follows the ports constructed and closed. Readers get
 * copies of the message list.
 */
#include "platform/capture_out.h"

#include "platform/midi_error.h"

namespace platform {

std::vector<CapturedMessage> CaptureDevice::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is taken under the lock, so records made later do not change it.
    return messages_;
}

std::vector<std::vector<uint8_t>> CaptureDevice::shortMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : messages_) {
        if (m.kind == CapturedMessage::Short) out.push_back(m.bytes);
    }
    return out;
}

size_t CaptureDevice::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

void CaptureDevice::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

bool CaptureDevice::waitForSize(size_t n, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked under the lock before any wait and after each wake, so entries
    // recorded before the call count and spurious wake-ups are ignored.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return messages_.size() >= n; });
}

uint32_t CaptureDevice::volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

int CaptureDevice::openCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void CaptureDevice::record(CapturedMessage::Kind kind, const uint8_t* bytes, size_t size,
                           uint32_t volume, const std::chrono::steady_clock::time_point* due) {
    CapturedMessage m;
    m.kind = kind;
    // The time is taken before the lock, so it marks the call and not when the lock came free.
    m.time = std::chrono::steady_clock::now();
    m.due = due != nullptr ? *due : m.time;
    if (bytes) m.bytes.assign(bytes, bytes + size);
    m.volume = volume;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(m));
    }
    // The notify comes after the lock is released, so woken waiters need not block on it at once.
    changed_.notify_all();
}

int CaptureDevice::setVolume(uint32_t volume) {
    // Without volume support neither the value nor a Volume entry is recorded.
    if (!volumeSupported) return kMidiNotSupported;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        volume_ = volume;
    }
    // record takes the mutex itself, so it is called only after the scope above has released it.
    record(CapturedMessage::Volume, nullptr, 0, volume);
    return kMidiOk;
}

void CaptureDevice::opened(int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ += delta;
}

CapturePort::CapturePort(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {
    // A port counts as open from construction, and close() takes the count back once.
    device_->opened(1);
    device_->record(CapturedMessage::Open);
}

int CapturePort::sendShort(const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    device_->record(CapturedMessage::Short, bytes, size);
    return kMidiOk;
}

int CapturePort::sendShortAt(const uint8_t* bytes, size_t size,
                             std::chrono::steady_clock::time_point due) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    device_->record(CapturedMessage::Short, bytes, size, 0, &due);
    return kMidiOk;
}

int CapturePort::sendLong(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    device_->record(CapturedMessage::Long, data, size);
    return kMidiOk;
}

int CapturePort::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    device_->record(CapturedMessage::Reset);
    return kMidiOk;
}

int CapturePort::getVolume(uint32_t* volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    // The device volume is read while the port lock is held; device calls never lock a port, so
    // the order is always port, then device.
    if (!device_->volumeSupported) return kMidiNotSupported;
    *volume = device_->volume();
    return kMidiOk;
}

int CapturePort::setVolume(uint32_t volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return kMidiInvalidHandle;
    return device_->setVolume(volume);
}

void CapturePort::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second close neither changes openCount nor records another Close.
    if (closed_) return;
    closed_ = true;
    device_->opened(-1);
    device_->record(CapturedMessage::Close);
}

}  // namespace platform
