// tarvik-web: serves the quiz to web browsers. The launcher checks its
// options and everything a session needs, makes sure the session keeper
// (which starts and holds the quizzes) runs, and then becomes the network
// side, with no privilege left.
//
// Exit codes: 0 --help, --version, or stopped by a signal; 1 nothing to
// serve with; 2 bad usage.
#include "web/keeper.h"
#include "web/keeper_config.h"
#include "web/launcher_checks.h"
#include "web/link.h"
#include "web/options.h"
#include "web/server.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The settings of the launcher's own environment that reach the quiz.
const char* const PASSED_SETTINGS[] = {"TZ", "TARVIK_PRINTER", "CUPS_SERVER"};

keeper_config make_keeper_config(const web_options& options, const launch_plan& plan) {
    keeper_config config;
    config.work_dir = plan.class_mode ? "/" : options.class_dir;
    config.quiz = plan.quiz;
    config.user = plan.quiz_user.name;
    config.server_uid = geteuid() == 0 ? plan.server_user.uid : geteuid();
    config.grace = options.grace;
    config.max_sessions = options.max_sessions;
    config.max_per_client = options.max_per_client;
    config.login = options.login;
    config.login_group = options.login_group;
    config.pam_service = options.pam_service;
    for (const char* name : PASSED_SETTINGS)
        if (const char* value = std::getenv(name))
            config.env.push_back(std::string(name) + "=" + value);
    if (plan.class_mode)
        config.env.push_back("TARVIK_CLASS=" + options.class_dir);
    config.quiz_options = options.quiz_options;
    return config;
}

} // namespace

int main(int argc, char** argv) {
    web_options options = read_options(argc, argv);
    launch_plan plan = check_launch(options);
    server_settings settings;
    settings.listen = loopback_listen(options.listen) ? "127.0.0.1" : options.listen;
    settings.port = options.port;
    settings.cert_dir = options.cert_dir;
    settings.page_dir = plan.page_dir;
    settings.keeper_path = keeper_socket_path(options.port);
    settings.login = options.login == "pam";
    settings.trusted_proxies = options.trusted_proxies;
    // The port first: a second server started by mistake on a port in use
    // must not hand the running keeper its settings.
    open_server(settings);
    settings.keeper_hold = ensure_keeper(settings.keeper_path, make_keeper_config(options, plan));
    std::string banner = std::string("serving ") + (options.cert_dir.empty() ? "http" : "https") +
                         "://" + options.listen + ":" + options.port + "/, class folder " +
                         options.class_dir +
                         (plan.class_mode ? " (reports through tarvik-submit)" : "") +
                         (options.login == "pam"
                              ? ", each quiz as its login's account"
                              : ", quiz as " + plan.quiz_user.name +
                                    (options.login == "proxy" ? ", for the proxy's account" : ""));
    return run_server(plan.server_user, banner);
}
