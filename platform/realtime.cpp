/*
 * Switches the calling thread to SCHED_FIFO, with the requested priority clamped into the range
 * the system reports for that policy.
 */
#include "platform/realtime.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace platform {

std::string requestRealtimeScheduling(int priority) {
    sched_param param{};
    param.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    // pthread_setschedparam returns the error number itself instead of setting errno, so rc goes
    // straight to strerror.
    return rc == 0 ? std::string() : std::string(std::strerror(rc));
}

}  // namespace platform
