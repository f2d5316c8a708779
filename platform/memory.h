#pragma once
// Memory hints to the operating system.
#include <cstddef>

namespace platform {

// Asks the system to map every page of the range for writing now, in one
// call, instead of one page fault per page on first use. Only a hint: the
// pages inside the range are touched, nothing else changes, and a system
// without the call ignores it.
void prefaultForWriting(void* start, size_t size);

}  // namespace platform
