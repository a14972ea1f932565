// Starting one quiz on a pseudo-terminal of its own, as the quiz's user.
#pragma once

#include "web/account.h"
#include "web/keeper_config.h"

#include <sys/types.h>

// The web terminal's size, never changed.
constexpr unsigned short QUIZ_COLUMNS = 80;
constexpr unsigned short QUIZ_ROWS = 25;

struct started_quiz {
    pid_t pid = -1;  // also its process group and session
    int master = -1; // the terminal's master side, non-blocking, close-on-exec
};

// False with errno when no terminal or process could be had.
bool start_quiz(const keeper_config& config, const account& user, started_quiz& quiz);
