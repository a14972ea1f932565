// Checking one login, in a child process of the session keeper so that its
// loop goes on meanwhile: the account's password and its account phase
// through PAM, and the keeper's own rules (never root, the login group).
#pragma once

#include "web/keeper_config.h"

#include <string>
#include <sys/types.h>

struct login_check {
    pid_t pid = -1;
    int result = -1; // readable once the check is done: one byte, LOGIN_ACCEPTED or not
};

constexpr char LOGIN_ACCEPTED = 'y';

// Starts checking `account` with `password`, which is wiped here whatever
// happens. A refusal comes no sooner than about a second after the start.
// False with errno when no child could be had.
bool start_login_check(const keeper_config& config, const std::string& account,
                       std::string& password, login_check& check);
