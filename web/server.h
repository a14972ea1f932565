// The network side: the page's files over HTTP(S) and one WebSocket per
// browser session, each relayed to the session keeper.
#pragma once

#include "web/account.h"

#include <string>

struct server_settings {
    std::string listen;
    std::string port;
    std::string cert_dir; // empty: plain HTTP
    std::string page_dir;
    std::string keeper_path;
    int keeper_hold = -1; // the launcher's connection; its end ends the server
};

// Listens, gives up its privileges (becoming `user` when root) and serves
// until a SIGTERM or SIGINT (0) or until the keeper goes away (1).
int serve(const server_settings& settings, const account& user, const std::string& banner);
