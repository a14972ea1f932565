// Looking accounts up and taking one on.
#include "web/account.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

bool find_account(const std::string& name, account& found) {
    const passwd* pw = getpwnam(name.c_str());
    if (pw == nullptr)
        return false;
    found = {pw->pw_uid, pw->pw_gid, pw->pw_name, pw->pw_dir ? pw->pw_dir : "/"};
    return true;
}

bool find_account_by_uid(uid_t uid, account& found) {
    const passwd* pw = getpwuid(uid);
    if (pw == nullptr)
        return false;
    found = {pw->pw_uid, pw->pw_gid, pw->pw_name, pw->pw_dir ? pw->pw_dir : "/"};
    return true;
}

bool become(const account& user) {
    if (geteuid() == user.uid && getuid() == user.uid)
        return true;
    if (initgroups(user.name.c_str(), user.gid) != 0 || setgid(user.gid) != 0 ||
        setuid(user.uid) != 0)
        return false;
    // The way back must be closed.
    if (setuid(0) == 0 || geteuid() != user.uid) {
        errno = EPERM;
        return false;
    }
    return true;
}
