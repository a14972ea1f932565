// A child process with a deadline. The child talks to the program and to
// nothing else: not to the terminal, and it takes none of the program's
// signal handling with it. It dies with the program.
#include "platform/deadline_child.h"

#include "platform/backend.h"
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int tell_pipe = -1; // in the child: the pipe's write end

void become_child(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            signal(sig, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
}

// Reads what the child says until it has answered, is gone, or the deadline
// passes. What is in the pipe is read before the deadline counts, so an
// answer that arrived just at the deadline still counts.
void listen(int from, const deadline_child& child, long deadline) {
    char bytes[64];
    size_t held = 0;
    while (!child.answered(child.context)) {
        long left = deadline - monotonic_msec();
        pollfd fds[2] = {{from, POLLIN, 0}, {tt_signal_fd(), POLLIN, 0}};
        int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[1].revents != 0)
            tt_serve_signals();
        if (ready > 0 && fds[0].revents != 0) {
            ssize_t n = read(from, bytes + held, sizeof bytes - held);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the child is gone
            held += static_cast<size_t>(n);
            size_t used = child.take(bytes, held, child.context);
            std::memmove(bytes, bytes + used, held - used);
            held -= used;
            continue;
        }
        if (left <= 0)
            return;
    }
}

} // namespace

long monotonic_msec() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

bool run_deadline_child(const deadline_child& child, long deadline) {
    display_sync(); // the screen as drawn, while the wait lasts
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        tell_pipe = out[1];
        become_child(parent);
        child.work(child.context);
        _exit(0);
    }
    close(out[1]);
    if (pid > 0)
        listen(out[0], child, deadline);
    close(out[0]);
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return pid > 0;
}

void deadline_child_tell(const void* bytes, size_t n) {
    ssize_t ignored = write(tell_pipe, bytes, n);
    (void)ignored;
}
