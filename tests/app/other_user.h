#pragma once
// For a run as root, whom a folder's modes do not stop: another user's rights
// (for every thread of the process) while an OtherUser lives. ok is false when
// they cannot be taken.
#include <gtest/gtest.h>
#include <unistd.h>

namespace guitest {

struct OtherUser {
    bool ok = true;
    bool switched = false;
    OtherUser() {
        if (geteuid() != 0) return;
        ok = seteuid(65534) == 0;
        switched = ok;
    }
    ~OtherUser() {
        if (switched && seteuid(0) != 0) ADD_FAILURE() << "root rights not taken back";
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
};

}  // namespace guitest
