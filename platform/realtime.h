#pragma once
// Real-time scheduling for a thread that must wake on time.
#include <string>

namespace platform {

// Asks for SCHED_FIFO at a modest priority for the calling thread. Returns ""
// when granted, else why not (the thread then goes on as it was).
std::string requestRealtimeScheduling(int priority = 10);

}  // namespace platform
