/*
 * Gives tests throwaway surroundings and small file and process helpers. The scope objects save
 * the old state in their constructors and put it back in their destructors, so nested ones unwind
 * in reverse order. Process-wide state such as the working directory and the environment is
 * changed directly. Mounts go through run_isolated, which forks, enters a private mount namespace,
 * runs the body there and brings the outcome back as an exit code.
 */
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

temp_dir::temp_dir() {
    char pattern[] = "/tmp/tarvik-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
}

temp_dir::~temp_dir() {
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

working_dir::working_dir(const std::string& dir) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr)
        before_ = here;
    if (chdir(dir.c_str()) != 0)
        ADD_FAILURE() << "chdir " << dir << ": " << std::strerror(errno);
}

working_dir::~working_dir() {
    if (!before_.empty() && chdir(before_.c_str()) != 0)
        std::perror("chdir back");
}

env_setting::env_setting(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv; had_
    // tells an unset variable from one set to "".
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_)
        before_ = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

env_setting::~env_setting() {
    if (had_)
        setenv(name_.c_str(), before_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

namespace {

// Exit code by which the child reports missing namespaces; a body that itself exits with 77 is
// read the same way.
constexpr int CHILD_UNAVAILABLE = 77;

bool write_file(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// As `unshare -rm`: root in a new user namespace, mapped onto our own ids.
bool enter_namespaces() {
    if (geteuid() == 0)
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    // Read before unshare, because until the maps are written the new namespace shows the overflow
    // ids instead.
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Without privileges, the kernel refuses the gid_map write until setgroups is denied.
    write_file("/proc/self/setgroups", "deny");
    // For uid 1000 the line is "0 1000 1": id 0 inside is 1000 outside, for a range of one id.
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    // Private propagation keeps later mounts from spreading back to the parent namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

isolated_result run_isolated(const std::function<void()>& body, int timeout_seconds) {
    // Empties the buffers before the fork, or the child would print its copy of pending text a
    // second time.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return isolated_result::failed;
    }
    if (child == 0) {
        if (!enter_namespaces())
            _exit(CHILD_UNAVAILABLE);
        try {
            body();
        } catch (...) {
            ADD_FAILURE() << "the isolated body threw";
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips exit handlers and the destructors of objects copied from the parent, such as
        // a temp_dir whose directory the parent still uses. It doesn't flush stdio either, hence
        // the flushes above.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Reaps the killed child so that no zombie remains.
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the isolated body did not finish in " << timeout_seconds << " s";
            return isolated_result::failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == CHILD_UNAVAILABLE)
        return isolated_result::unavailable;
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? isolated_result::passed
                                                         : isolated_result::failed;
}

bool mount_tmpfs(const std::string& dir, const std::string& options) {
    unsigned long flags = 0;
    std::string data;
    size_t start = 0;
    // "ro,size=4k" gives MS_RDONLY and the data "size=4k"; empty items are dropped.
    while (start <= options.size()) {
        size_t comma = options.find(',', start);
        std::string item =
            options.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "ro")
            flags |= MS_RDONLY;
        else if (!item.empty())
            data += (data.empty() ? "" : ",") + item;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (mount("tarvik-test", dir.c_str(), "tmpfs", flags, data.c_str()) != 0) {
        ADD_FAILURE() << "mount tmpfs on " << dir << ": " << std::strerror(errno);
        return false;
    }
    return true;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string fixture_text(const std::string& name) {
    std::string text = slurp(std::string(TARVIK_FIXTURES) + "/" + name);
    EXPECT_FALSE(text.empty()) << "fixture " << name << " missing";
    return text;
}

command_result run_command(const std::string& shell_command) {
    temp_dir scratch;
    const std::string err_file = scratch / "stderr";
    // The braces make the redirection cover a whole list such as "a; b", not just its last
    // command.
    const std::string command = "{ " + shell_command + "; } 2>'" + err_file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {"", "popen failed", -1};
    std::string out;
    char chunk[4096];
    size_t n;
    // Reads to end of file before pclose, so a command with much output cannot block on a full
    // pipe.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    int status = pclose(pipe);
    return {out, slurp(err_file), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool drive_dirs::make_dirs(std::initializer_list<std::string> dirs) {
    bool all = true;
    for (const std::string& dir : dirs)
        all = mkdir(dir.c_str(), 0755) == 0 && all;
    return all;
}
