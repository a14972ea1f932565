// The session keeper: the small process that starts the quizzes as their
// user and holds them, apart from the network side, so that a quiz outlives
// its connection and a restart of the network side. It listens on a Unix
// socket that only the launcher and the network side may use.
#pragma once

#include "web/keeper_config.h"

#include <string>

// Makes sure a keeper listens at `path` (starting one when none does) and
// gives it `config`. Returns the connection the launcher keeps open while it
// serves; fails with the reason when no keeper can be had.
int ensure_keeper(const std::string& path, const keeper_config& config);

// The keeper itself, on a socket bound to `path`; it ends when it has no
// quiz and no connection left.
[[noreturn]] void run_keeper(int listen_fd, const std::string& path);
