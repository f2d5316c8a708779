/*
 * Takes a per-user exclusive flock on a lock file so that only one copy of the program runs. On
 * success the descriptor is never closed, so the kernel holds the lock until the process ends.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace platform {

std::string instanceLockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The runtime directory is used only when it is an absolute path to an existing directory
    // owned by this user. Otherwise, for name app and uid 1000, the path is /tmp/app-1000.lock.
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == getuid()) {
        return std::string(runtime) + "/" + name + ".lock";
    }
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

InstanceLock acquireInstanceLock(const std::string& name) {
    const std::string path = instanceLockPath(name);
    // Close-on-exec: a child program must not keep the lock after we end.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        logLine("single instance: cannot open " + path + ": " + std::strerror(errno));
        return InstanceLock::Failed;
    }
    struct stat st;
    // Refuses a file owned by another user, or one that is not a regular file, even when opening
    // it succeeded.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        logLine("single instance: " + path + " is not a file of this user");
        close(fd);
        return InstanceLock::Failed;
    }
    // Non-blocking, so a held lock answers EWOULDBLOCK at once instead of waiting. A second call
    // in this same process opens its own file description, so it too sees the lock as held.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        close(fd);
        if (err == EWOULDBLOCK) return InstanceLock::AlreadyRunning;
        logLine("single instance: cannot lock " + path + ": " + std::strerror(err));
        return InstanceLock::Failed;
    }
    // The descriptor stays open for the life of the process: that is the lock.
    return InstanceLock::Acquired;
}

}  // namespace platform
