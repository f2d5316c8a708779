#pragma once
// System-wide single-instance lock: an flock on a per-user lock file named
// after the lock. The kernel drops it when the holding process ends, however
// it ends; the holder never releases it itself.
#include <string>

namespace platform {

enum class InstanceLock {
    Acquired,        // this process now holds the lock
    AlreadyRunning,  // another process (or an earlier call here) holds it
    Failed,          // the lock file cannot be used; error text in the log
};

// In $XDG_RUNTIME_DIR when set, else /tmp with the user id in the name.
std::string instanceLockPath(const std::string& name);
InstanceLock acquireInstanceLock(const std::string& name);

}  // namespace platform
