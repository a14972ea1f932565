// The network side: the page's files over HTTP(S) and one WebSocket per
// browser session, each relayed to the session keeper.
#pragma once

#include "web/account.h"

#include <string>
#include <vector>

struct server_settings {
    std::string listen;
    std::string port;
    std::string cert_dir; // empty: plain HTTP
    std::string page_dir;
    std::string keeper_path;
    int keeper_hold = -1; // the launcher's connection; its end ends the server
    bool login = false;   // the login form posts to /login
    // Behind a login proxy: its addresses; each request from one of them
    // names its account in X-Remote-User, and no other request is served.
    std::vector<std::string> trusted_proxies;
};

// Listens on the port and loads the certificate, with the launcher's
// privileges; fails with the reason. `settings` must outlive the server.
void open_server(const server_settings& settings);

// Gives up every privilege (becoming `user` when root) and serves until a
// SIGTERM or SIGINT (0) or until the keeper goes away (1).
int run_server(const account& user, const std::string& banner);
