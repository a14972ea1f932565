// Identity, capabilities and the no-new-privileges bit, checked after.
#include "web/privileges.h"

#include "web/options.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Version 3 of the interface splits each set into two 32-bit words, hence the array. Pid 0 means
// the calling thread, and the zeroed data empties all three sets.
bool set_no_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

bool holds_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // A failed query counts as holding capabilities, so drop_privileges stops rather than goes on
    // unsure.
    if (syscall(SYS_capget, &header, data) != 0)
        return true;
    for (const auto& part : data)
        if (part.effective != 0 || part.permitted != 0 || part.inheritable != 0)
            return true;
    return false;
}

} // namespace

// The bounding set comes first, since dropping from it needs a capability that is lost with root.
// Reading a dropped capability gives 0 and a number unknown to the kernel gives -1, which ends the
// loop.
void drop_privileges(const account& user) {
    // Nothing run from here could get a capability back either.
    if (geteuid() == 0)
        for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
            prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    if (geteuid() == 0 && !become(user))
        fail(EXIT_CANNOT_SERVE, system_error("becoming user " + user.name));
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (!set_no_capabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("giving up privileges"));
    // Tests the resulting state, which also covers the prctl calls whose results are ignored
    // above.
    if (geteuid() == 0 || getuid() == 0 || holds_capabilities())
        fail(EXIT_CANNOT_SERVE, "the network side still holds privileges");
}
