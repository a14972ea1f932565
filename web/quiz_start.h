// Starting one quiz on a pseudo-terminal of its own, as the quiz's user.
#pragma once

#include "web/account.h"
#include "web/keeper_config.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The web terminal's size, never changed.
constexpr unsigned short QUIZ_COLUMNS = 80;
constexpr unsigned short QUIZ_ROWS = 25;

struct started_quiz {
    pid_t pid = -1;  // also its process group and session
    int master = -1; // the terminal's master side, non-blocking, close-on-exec
};

// False with errno when no terminal or process could be had.
// The setting that names the account a quiz saves its reports for, behind
// a login proxy; the quiz hands it to tarvik-submit (the quiz's own header,
// platform/submit_codes.h, names it too: web/ includes nothing of the quiz).
constexpr const char* QUIZ_ACCOUNT_SETTING = "TARVIK_WEB_ACCOUNT";

// `extra` settings (NAME=VALUE) join the quiz's environment.
bool start_quiz(const keeper_config& config, const account& user,
                const std::vector<std::string>& extra, started_quiz& quiz);
