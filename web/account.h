// The accounts tarvik-web's processes take on: the quiz's user and the user
// the network side runs as.
#pragma once

#include <string>
#include <sys/types.h>

struct account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// The account of `name`; false when there is none.
bool find_account(const std::string& name, account& found);
bool find_account_by_uid(uid_t uid, account& found);

// Takes on `user`'s identity and groups for good when running as root (or
// with the right to change identity); otherwise only checks that we are
// `user`. False, with errno, when that fails.
bool become(const account& user);
