// The quiz's side of the class folder: the start-up check, the report held
// in memory, and the submission program run as a child with a fixed
// argument list, an environment of TARVIK_CLASS alone, no shell, and a
// deadline after which it is stopped.
#include "platform/class_submit.h"

#include "platform/deadline_child.h"
#include "platform/submit_codes.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t REPORT_BYTES = 16 * 1024; // a whole report is under 6 KB
constexpr int DEADLINE_SECONDS = 20;       // a slow network share included

struct class_mode {
    bool active;
    char folder[PATH_MAX];
    char program[PATH_MAX];
    char environment[PATH_MAX + 16]; // "TARVIK_CLASS=" and the folder
    char account[64];                // given to tarvik-submit when set
    bool writing;
    size_t used;
    char report[REPORT_BYTES];
};

class_mode mode;
const char* test_program = nullptr;

bool fail(char* why, size_t size, const char* text) {
    std::snprintf(why, size, "%s", text);
    return false;
}

// The submission program beside the quiz's own binary.
bool find_program() {
    if (test_program != nullptr)
        return std::snprintf(mode.program, sizeof mode.program, "%s", test_program) <
               static_cast<int>(sizeof mode.program);
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (slash == nullptr)
        return false;
    *slash = '\0';
    return std::snprintf(mode.program, sizeof mode.program, "%s/%s", self, SUBMIT_PROGRAM) <
           static_cast<int>(sizeof mode.program);
}

bool check_program(struct stat* st, char* why, size_t size) {
    if (!find_program())
        return fail(why, size, "the quiz cannot find its own folder");
    if (stat(mode.program, st) != 0 || !S_ISREG(st->st_mode))
        return fail(why, size, "tarvik-submit is not beside the quiz");
    if ((st->st_mode & S_ISGID) == 0 || access(mode.program, X_OK) != 0)
        return fail(why, size, "tarvik-submit is not set-group-ID");
    return true;
}

bool check_folder(const struct stat& program, char* why, size_t size) {
    struct stat st;
    if (lstat(mode.folder, &st) != 0)
        return fail(why, size, "TARVIK_CLASS names no folder");
    if (S_ISLNK(st.st_mode))
        return fail(why, size, "TARVIK_CLASS names a link, not the folder itself");
    if (!S_ISDIR(st.st_mode))
        return fail(why, size, "TARVIK_CLASS names a file, not a folder");
    if (st.st_gid != program.st_gid)
        return fail(why, size, "the folder TARVIK_CLASS names is not in tarvik-submit's group");
    if ((st.st_mode & 0007) != 0)
        return fail(why, size, "others than its owner and group may reach the folder");
    return true;
}

// In the child, before the program starts: the report on standard input,
// nothing on the terminal, no signal ignored or blocked as the quiz has them.
void become_submitter(int input) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (dup2(input, STDIN_FILENO) < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        dup2(null, STDERR_FILENO) < 0)
        _exit(127);
}

// Whether the socket is ready for `events` before `deadline` (monotonic_msec).
bool ready_by(int sock, short events, long deadline) {
    for (;;) {
        pollfd p{sock, events, 0};
        long left = deadline - monotonic_msec();
        int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

// Sends the report and waits for the child to close its end, which it
// does as it ends; false when the deadline passes first.
bool hand_over(int sock, long deadline) {
    size_t sent = 0;
    while (sent < mode.used) {
        if (!ready_by(sock, POLLOUT, deadline))
            return false;
        ssize_t n = send(sock, mode.report + sent, mode.used - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            break; // the program stopped reading; its exit code says why
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    shutdown(sock, SHUT_WR);
    for (;;) {
        if (!ready_by(sock, POLLIN, deadline))
            return false;
        char drain[64];
        ssize_t n = recv(sock, drain, sizeof drain, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

} // namespace

int16_t class_folder_check(char* why, size_t size) {
    mode.active = false;
    const char* folder = std::getenv("TARVIK_CLASS");
    if (folder == nullptr || *folder == '\0')
        return 1;
    if (std::snprintf(mode.folder, sizeof mode.folder, "%s", folder) >=
        static_cast<int>(sizeof mode.folder)) {
        fail(why, size, "TARVIK_CLASS is too long");
        return 0;
    }
    std::snprintf(mode.environment, sizeof mode.environment, "TARVIK_CLASS=%s", mode.folder);
    const char* account = std::getenv(SUBMIT_ACCOUNT_SETTING);
    if (std::snprintf(mode.account, sizeof mode.account, "%s", account ? account : "") >=
        static_cast<int>(sizeof mode.account)) {
        fail(why, size, "TARVIK_WEB_ACCOUNT is too long");
        return 0;
    }
    struct stat program;
    if (!check_program(&program, why, size) || !check_folder(program, why, size))
        return 0;
    mode.active = true;
    return 1;
}

int16_t class_folder_active() {
    return mode.active ? 1 : 0;
}

int16_t class_report_begin() {
    if (mode.writing)
        return 0;
    mode.writing = true;
    mode.used = 0;
    return 1;
}

int16_t class_report_append(const char* bytes, size_t size) {
    if (size > REPORT_BYTES - mode.used)
        return 0;
    std::memcpy(mode.report + mode.used, bytes, size);
    mode.used += size;
    return 1;
}

void class_report_abandon() {
    mode.writing = false;
    mode.used = 0;
}

int class_report_submit(const char* name) {
    char file[64];
    std::snprintf(file, sizeof file, "%s", name);
    char account_option[] = "--account";
    char* const plain[] = {mode.program, file, nullptr};
    char* const for_account[] = {mode.program, account_option, mode.account, file, nullptr};
    char* const* argv = mode.account[0] != '\0' ? for_account : plain;
    char* const envp[] = {mode.environment, nullptr};
    int pair[2];
    int code = -1;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        pid_t child = fork();
        if (child == 0) {
            become_submitter(pair[1]);
            execve(mode.program, argv, envp);
            _exit(127);
        }
        close(pair[1]);
        if (child > 0) {
            if (!hand_over(pair[0], monotonic_msec() + DEADLINE_SECONDS * 1000L))
                kill(child, SIGKILL);
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) != 127)
                code = WEXITSTATUS(status);
        }
        close(pair[0]);
    }
    class_report_abandon();
    return code;
}

void class_use_submit_program(const char* path) {
    test_program = path;
}
