#pragma once
// A driver's clock made of its delta times (seconds since its previous
// message, as RtMidi gives them): summed in whole nanoseconds, so rounding
// never adds up over a long take.
#include <cmath>
#include <cstdint>

namespace platform {

class DeltaClock {
public:
    // The clock after a message with this delta, in microseconds.
    int64_t addUs(double deltaSeconds) {
        if (std::isfinite(deltaSeconds) && deltaSeconds > 0) {
            ns_ += std::llround(deltaSeconds * 1e9);
        }
        return (ns_ + 500) / 1000;
    }

private:
    int64_t ns_ = 0;
};

}  // namespace platform
