#pragma once
// In-process named auto-reset events: every NamedEvent made with the same
// name shares one event while any of them exists. set() releases one wait
// (or the next one to come); a released wait resets the event.
#include <memory>
#include <string>

namespace platform {

namespace detail {
struct EventState;
}

class NamedEvent {
public:
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    explicit NamedEvent(const std::string& name);  // starts not signalled when new
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = default;
    NamedEvent& operator=(const NamedEvent&) = default;

    void set();
    void reset();
    // True when signalled within timeoutMs (the signal is consumed), false on time-out.
    bool wait(unsigned timeoutMs = kInfinite);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<detail::EventState> state_;
};

}  // namespace platform
