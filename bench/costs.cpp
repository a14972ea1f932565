// Instructions under callgrind and memory of many sessions (bench/costs.h).
#include "bench/costs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

namespace {

// Valgrind is slow: a screen update has gaps longer than the usual quiet.
constexpr milliseconds SLOW_QUIET{250};
constexpr milliseconds SLOW_DEADLINE{60'000};

// Takes the first executable match in PATH order and gives "" when there is none. An empty entry,
// as in "/bin::/usr/bin", stands for the current directory.
std::string on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

// Runs a command to its end with its output thrown away.
bool run_quietly(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The pointers lead into the strings of argv, which live in the child's copy of memory
        // until execv replaces it.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit and not exit: the child must not flush the stdio buffers it copied from the
        // benchmark. The 127 reaches the parent as a failed command.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The "totals:" line of a callgrind dump, once the file is complete.
bool totals_of(const fs::path& file, double& total) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("totals:")) {
            // The number starts after the 7 characters of "totals:"; strtod skips the blanks
            // before it.
            total = std::strtod(line.c_str() + 7, nullptr);
            return true;
        }
    return false;
}

// Has callgrind_control request a dump, then looks for the totals line every 50 ms for up to 10 s,
// as the file may still be missing or half written when the command returns.
bool dump(const std::string& control, pid_t pid, const fs::path& file, double& total) {
    if (!run_quietly({control, "-d", std::to_string(pid)}))
        return false;
    const auto give_up = steady::now() + milliseconds(10'000);
    while (steady::now() < give_up) {
        if (totals_of(file, total))
            return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

// Reads the line "Pss:   1234 kB" as 1234. Gives -1 when the file cannot be read or has no such
// line, which no real size can be.
double pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Pss:"))
            return std::strtod(line.c_str() + 4, nullptr);
    return -1;
}

} // namespace

// `control` may be set even when valgrind is missing, so callers must go by the returned path.
std::string callgrind_tools(std::string& control) {
    std::string valgrind = on_path("valgrind");
    control = on_path("callgrind_control");
    return control.empty() ? "" : valgrind;
}

bool count_instructions(const program& p, std::string_view keys, instructions& out,
                        std::string& error) {
    std::string control;
    std::string valgrind = callgrind_tools(control);
    if (valgrind.empty()) {
        error = "valgrind's callgrind is not installed";
        return false;
    }
    // mkdtemp writes the real name over the X's in place, so `dir` is usable as it stands
    // afterwards.
    std::string dir = (fs::temp_directory_path() / "tarvik-callgrind-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error = "no temporary directory for callgrind";
        return false;
    }
    // A copy, so the caller's program keeps its plain argv. Callgrind puts the process id in place
    // of %p, which lets the dump names be worked out from run.pid below.
    pty_setup setup = p.setup;
    setup.argv.insert(setup.argv.begin(),
                      {valgrind, "--tool=callgrind", "--callgrind-out-file=" + dir + "/cg.%p"});
    pty_run run;
    bool ok = start(run, setup, error);
    // After a failure `ok` skips the later measuring steps, but the ending of the run and the
    // removal of the directory still take place.
    auto fail = [&](const std::string& why) {
        error = why;
        ok = false;
    };
    if (ok && settle(run, SLOW_QUIET, SLOW_DEADLINE, p.first_screen) != settled::quiet)
        fail("its first screen under callgrind never came");
    // Dumps are numbered in the order requested: process 4321 writes cg.4321.1, then cg.4321.2.
    const std::string base = dir + "/cg." + std::to_string(run.pid);
    double first = 0, typed = 0;
    if (ok && !dump(control, run.pid, base + ".1", first))
        fail("callgrind_control gave no counts at the first screen");
    for (size_t k = 0; ok && k < keys.size(); ++k)
        if (!send(run, keys.substr(k, 1)) ||
            settle(run, SLOW_QUIET, SLOW_DEADLINE) != settled::quiet)
            fail("a typed key under callgrind got no answer");
    // Callgrind zeroes its counters at a dump, so this one holds just the cost of the keys and
    // nothing is subtracted: 5,000,000 for 10 keys is 500,000 per key.
    if (ok && !dump(control, run.pid, base + ".2", typed))
        fail("callgrind_control gave no counts after the typed keys");
    // A pid of 0 or below would make kill signal a group of processes.
    if (run.pid > 0 && !run.ended)
        kill(run.pid, SIGTERM);
    finish(run, milliseconds(20'000));
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ok) {
        out.first_screen = first;
        out.per_key = keys.empty() ? 0 : typed / static_cast<double>(keys.size());
    }
    return ok;
}

// `sessions` must be at least 1, since the mean divides by it. `kb` is written only on success.
bool session_memory(const program& p, int sessions, double& kb, std::string& error) {
    std::vector<pty_run> runs(static_cast<size_t>(sessions));
    bool ok = true;
    double sum = 0;
    int started = 0;
    for (pty_run& run : runs) {
        if (!start(run, p.setup, error)) {
            ok = false;
            break;
        }
        // Counted before the wait, so that a session which starts but never shows its screen is
        // finished below as well.
        ++started;
        if (settle(run, milliseconds(30), milliseconds(10'000), p.first_screen) != settled::quiet) {
            error = "a session never showed its first screen";
            ok = false;
            break;
        }
    }
    // Measured with all of them running, so each carries its share of the rest.
    for (int i = 0; ok && i < started; ++i) {
        double one = pss_kb(runs[static_cast<size_t>(i)].pid);
        if (one < 0) {
            error = "no smaps_rollup for a session";
            ok = false;
        }
        sum += one;
    }
    for (int i = 0; i < started; ++i)
        finish(runs[static_cast<size_t>(i)], milliseconds(0));
    if (ok)
        kb = sum / sessions;
    return ok;
}

} // namespace bench
