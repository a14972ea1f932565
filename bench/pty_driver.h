// Runs one program under a pseudo-terminal of its own and records every byte it
// writes, so that the benchmark can charge each keystroke with the output it
// caused. Every wait has a deadline; nothing here ever blocks for good.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct pty_setup {
    std::vector<std::string> argv; // argv[0] is the path of the program
    std::vector<std::string> env;  // the child's whole environment, NAME=VALUE
    unsigned short cols = 80;
    unsigned short rows = 25;
    bool nonblocking = false; // the terminal as a careless program leaves it: O_NONBLOCK
};

struct pty_run {
    pid_t pid = -1;
    int master = -1;
    std::string workdir; // fresh temporary working directory of the child
    std::string output;  // every byte the child wrote, in order
    steady::time_point started;
    steady::time_point last_output;
    bool hung_up = false; // nothing holds the terminal any more
    bool ended = false;   // the child has been reaped
    int status = 0;       // its wait status, once ended
    rusage usage{};       // its resource usage (with its own reaped children), once ended
};

enum class settled {
    quiet,     // it wrote something (and the expected text) and then stayed quiet
    missing,   // it wrote and went quiet, but the expected text never came
    exited,    // nothing holds the terminal any more: the child has ended
    no_output, // not a byte before the deadline
    busy,      // still writing when the deadline came
};

// Starts the program in a fresh temporary directory under a new pseudo-terminal
// of the given size. On failure (no terminal, no directory, the program cannot
// be run) returns false with the reason in `error` and leaves nothing behind.
bool start(pty_run& run, const pty_setup& setup, std::string& error);

// Reads until the child has written something, `expect` (when given) has shown
// up in the plain text of what it wrote during this call, and it has then been
// quiet for `quiet`; or until it ends. Gives up after `deadline`.
settled settle(pty_run& run, milliseconds quiet, milliseconds deadline,
               std::string_view expect = {});

// Types the keys into the terminal at once; false when the child is gone.
bool send(pty_run& run, std::string_view keys);

// Waits up to `deadline` for the child to end, reading what it still writes; a
// child still running then is stopped (SIGTERM, then SIGKILL). Reaps it, closes
// the terminal and removes the working directory unless asked to keep it.
// True when the child ended by itself.
bool finish(pty_run& run, milliseconds deadline, bool keep_workdir = false);

// Terminal output as plain text: escape sequences dropped, cursor positioning
// shown as a line break or a blank, so that texts can be looked for in it.
std::string plain_text(std::string_view bytes);

// "exit code 3", "signal 11 (Segmentation fault)".
std::string describe_status(int status);

} // namespace bench
