// What tarvik-web checks before it serves: the folders, the accounts, and
// that the quiz's user can run the quiz with its options and write the class
// folder.
#pragma once

#include "web/account.h"
#include "web/options.h"

#include <string>

struct launch_plan {
    account quiz_user;
    account server_user;  // the network side's, when started as root
    std::string quiz;     // the quiz binary beside tarvik-web
    std::string page_dir; // the page's files
};

// Checks everything; fails with the reason (EXIT_CANNOT_SERVE) when there is
// nothing to serve with. Makes the folders of `options` absolute.
launch_plan check_launch(web_options& options);
