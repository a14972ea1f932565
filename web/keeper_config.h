// What the session keeper needs to start and hold quizzes, as the launcher
// hands it over (in one frame, so that a launcher started again can give a
// running keeper new settings for the sessions to come).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct keeper_config {
    // The quiz's working directory: the class folder, or "/" where the
    // quizzes save through tarvik-submit into a folder they cannot enter.
    std::string work_dir;
    std::string quiz;
    std::string user;     // the quiz's account
    uid_t server_uid = 0; // the network side's, allowed to connect
    int grace = 600;      // seconds
    int max_sessions = 200;
    int max_per_client = 3;
    std::string login;       // "" (anonymous) or "pam"
    std::string login_group; // "" or the group a login must be in
    std::string pam_service;
    std::vector<std::string> env; // NAME=VALUE settings passed on to the quiz
    std::vector<std::string> quiz_options;
};

std::string encode_config(const keeper_config& config);
// False when `text` is not a whole configuration.
bool decode_config(const std::string& text, keeper_config& config);
