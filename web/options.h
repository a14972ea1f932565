// The options of tarvik-web and the limits they default to.
#pragma once

#include <string>
#include <vector>

constexpr int EXIT_CANNOT_SERVE = 1;
constexpr int EXIT_USAGE = 2;

struct web_options {
    std::string listen = "127.0.0.1";
    std::string port = "4200";
    std::string class_dir;
    std::string user;
    std::string server_user = "nobody";
    std::string cert_dir;
    std::string page_dir; // empty: the installed page
    bool insecure = false;
    int grace = 600;                          // seconds a dropped session waits for its page
    int max_sessions = 200;                   // quizzes at once
    int max_per_client = 3;                   // quizzes at once from one address
    std::string login;                        // "", "pam" or "proxy"
    std::vector<std::string> trusted_proxies; // with "proxy": the proxies' addresses
    std::string login_group;                  // only its members may log in
    std::string pam_service = "tarvik-web";
    std::vector<std::string> quiz_options;
};

// Reads argv into `options`; shows the help or the version and exits, or
// fails with EXIT_USAGE and the reason.
web_options read_options(int argc, char** argv);

bool loopback_listen(const std::string& address);

[[noreturn]] void fail(int code, const std::string& message);
std::string system_error(const std::string& what);
