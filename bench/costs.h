// Costs the benchmark measures beside the bytes: instructions (counted by
// callgrind, since a hardware counter is not always open to us) and the
// proportional memory of many sessions of one program at once.
#pragma once

#include "bench/pty_driver.h"

#include <string>
#include <string_view>

namespace bench {

// The program as the benchmark starts it: its argv, environment, and the text
// its first screen shows once complete.
struct program {
    pty_setup setup;
    const char* first_screen;
};

struct instructions {
    double first_screen = 0; // from the start until the first screen is complete
    double per_key = 0;      // each of `typed` keys typed one by one at question 1
};

// The path of valgrind and callgrind_control when both are installed, else "".
std::string callgrind_tools(std::string& control);

// Runs the program under callgrind, dumps the counts when its first screen is
// complete and again after the keys, typed one at a time, then ends it with
// SIGTERM. False with `error` when a step failed.
bool count_instructions(const program& p, std::string_view keys, instructions& out,
                        std::string& error);

// Starts `sessions` copies of the program, each to its first screen, and
// returns the mean of their proportional set sizes in KB (shared pages are
// shared out among the sessions, as on a server with a class on it).
bool session_memory(const program& p, int sessions, double& kb, std::string& error);

} // namespace bench
