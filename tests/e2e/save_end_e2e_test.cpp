// A termination in the middle of a save, on a pseudo-terminal of our own
// (the test must be able to stop reading it): whether the main flow acts on
// it or the signal handler ends the program itself, the report's temporary
// file goes with the program, and no report appears under a name.
#include "bench/pty_driver.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bench::pty_setup probe(const char* mode) {
    bench::pty_setup setup;
    setup.argv = {TARVIK_SAVEPROBE, mode, "/q", "/c", "/i", "/n3", "/a", "/s0"};
    setup.env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                 "ASAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/asan",
                 "UBSAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/ubsan"};
    return setup;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

bool has_temporary_file(const std::string& dir) {
    for (const std::string& name : entries(dir))
        if (name.rfind(".tarvik-", 0) == 0)
            return true;
    return false;
}

// Whether the process waits in a write to its terminal (standard output).
bool blocked_writing_terminal(pid_t pid) {
    std::istringstream call(read_text_file("/proc/" + std::to_string(pid) + "/syscall"));
    long number = -1;
    std::string fd;
    call >> number >> fd;
    return number == SYS_write && fd == "0x1";
}

void expect_ended_with_nothing_left(bench::pty_run& run) {
    EXPECT_TRUE(bench::finish(run, 10s, true)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3)
        << bench::describe_status(run.status);
    EXPECT_EQ(entries(run.workdir), std::vector<std::string>{});
    std::error_code ignored;
    fs::remove_all(run.workdir, ignored);
}

TEST(save_end_e2e, a_termination_the_main_flow_acts_on_leaves_no_temporary_file) {
    bench::pty_run run;
    std::string error;
    ASSERT_TRUE(bench::start(run, probe("signal"), error)) << error;
    expect_ended_with_nothing_left(run);
}

TEST(save_end_e2e, a_termination_the_signal_handler_acts_on_leaves_no_temporary_file) {
    bench::pty_run run;
    std::string error;
    ASSERT_TRUE(bench::start(run, probe("blocked"), error)) << error;
    // Read the terminal until the report is being saved, then no more.
    bool held = false;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        if (has_temporary_file(run.workdir)) {
            held = blocked_writing_terminal(run.pid);
        } else {
            pollfd p = {run.master, POLLIN, 0};
            char buf[4096];
            if (poll(&p, 1, 0) > 0 && read(run.master, buf, sizeof buf) < 0)
                break;
        }
        usleep(10000);
    }
    ASSERT_TRUE(held) << "the probe never blocked writing while its report was unfinished";
    kill(run.pid, SIGTERM);
    expect_ended_with_nothing_left(run);
}

} // namespace
