// The quiz's process: a new session on the terminal's far side, in the class
// folder, with an environment made here rather than inherited.
#include "web/quiz_start.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The terminal type xterm.js answers to and a locale that draws the quiz's
// box characters.
constexpr const char* SESSION_TERM = "TERM=xterm-256color";
constexpr const char* SESSION_LANG = "LANG=C.UTF-8";
// The quiz ends with these when it cannot be started in the child.
constexpr int EXIT_NOT_STARTED = 126;
constexpr int EXIT_NOT_FOUND = 127;

std::vector<std::string> quiz_environment(const keeper_config& config, const account& user) {
    std::vector<std::string> env = {SESSION_TERM,         SESSION_LANG,
                                    "PATH=/usr/bin:/bin", "HOME=" + user.home,
                                    "USER=" + user.name,  "LOGNAME=" + user.name};
    env.insert(env.end(), config.env.begin(), config.env.end());
    return env;
}

int open_terminal(int& slave) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    const char* name = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
        (slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        int saved = errno;
        close(master);
        errno = saved;
        return -1;
    }
    winsize size{};
    size.ws_row = QUIZ_ROWS;
    size.ws_col = QUIZ_COLUMNS;
    ioctl(master, TIOCSWINSZ, &size);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

[[noreturn]] void run_quiz(const keeper_config& config, const account& user, int slave,
                           std::vector<char*>& argv, std::vector<char*>& envp) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
        _exit(EXIT_NOT_STARTED);
    for (int fd = 0; fd < 3; ++fd)
        if (dup2(slave, fd) < 0)
            _exit(EXIT_NOT_STARTED);
    closefrom(3);
    // Reports keep their own modes; nothing here is for others to read.
    umask(027);
    if (chdir(config.work_dir.c_str()) != 0 || !become(user))
        _exit(EXIT_NOT_STARTED);
    execve(config.quiz.c_str(), argv.data(), envp.data());
    _exit(EXIT_NOT_FOUND);
}

} // namespace

bool start_quiz(const keeper_config& config, const account& user,
                const std::vector<std::string>& extra, started_quiz& quiz) {
    std::vector<std::string> env = quiz_environment(config, user);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& setting : env)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = config.quiz_options;
    std::vector<char*> argv = {const_cast<char*>("tarvik")};
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int slave = -1;
    int master = open_terminal(slave);
    if (master < 0)
        return false;
    pid_t pid = fork();
    if (pid == 0)
        run_quiz(config, user, slave, argv, envp);
    int saved = errno;
    close(slave);
    if (pid < 0) {
        close(master);
        errno = saved;
        return false;
    }
    quiz.pid = pid;
    quiz.master = master;
    return true;
}
