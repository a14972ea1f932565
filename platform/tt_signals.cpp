// The terminal's signals: handlers that only set a flag and wake the key loop
// through a pipe, which the session then acts on. The exceptions are the
// cases where nothing else will run: a crash, and an ending signal while
// output is blocked because nothing reads the terminal. Their handler drops
// what is still queued for the screen, puts back the saved terminal settings,
// writes the bytes that leave the alternate screen (prepared beforehand) and
// ends us; both remove the temporary file of a report still being written.
#include "platform/tt_signals.h"

#include "platform/dos_files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Every signal whose default action would end us with the terminal raw,
// besides the crashes: they end the quiz as a hang-up does. The real-time
// signals join them at install.
constexpr int END_SIGNALS[] = {SIGHUP,    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                               SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int CONTROL_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// A write to a closed pipe or past the file-size limit then fails with an
// error, which the caller reports, instead of ending the program.
constexpr int IGNORED_SIGNALS[] = {SIGPIPE, SIGXFSZ};

int wake_pipe[2] = {-1, -1};

// The signal actions replaced, and the two leave buffers, the published one
// by its index.
struct {
    bool installed[NSIG];
    struct sigaction old_actions[NSIG]; // the actions found at install
    tt_leave_bytes leave[2];
    volatile sig_atomic_t leave_ready;
} handlers;

// The crash handler's own stack, so that a stack overflow is handled too;
// mapped once at the first install, and resident only once a crash uses it.
constexpr size_t CRASH_STACK_SIZE = 64 * 1024;
void* crash_stack = nullptr;

void on_flag_signal(int sig) {
    int saved_errno = errno;
    switch (sig) {
    case SIGWINCH:
        tt_signals.resized = 1;
        break;
    case SIGTSTP:
        tt_signals.stop = 1;
        break;
    case SIGCONT:
        tt_signals.resumed = 1;
        break;
    default:
        tt_signals.end_requested = 1;
        if (tt_signals.writing) {
            tt_leave_at_once();
            _exit(3);
        }
        break;
    }
    if (wake_pipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(wake_pipe[1], &byte, 1);
        (void)ignored;
    }
    errno = saved_errno;
}

void on_crash_signal(int sig) {
    tt_leave_at_once();
    // SA_RESETHAND has put the default action back: raising again ends us with
    // the signal's own status and core dump.
    raise(sig);
}

// `keep_ignored`: a signal ignored when we started (nohup) stays ignored.
void install(int sig, void (*handler)(int), int flags, bool keep_ignored = false) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    struct sigaction& old_action = handlers.old_actions[sig];
    if (sigaction(sig, &action, &old_action) != 0)
        return; // reserved by the C library
    handlers.installed[sig] = true;
    if (keep_ignored && old_action.sa_handler == SIG_IGN)
        sigaction(sig, &old_action, nullptr);
}

void map_crash_stack() {
    if (crash_stack != nullptr)
        return;
    void* mapped = mmap(nullptr, CRASH_STACK_SIZE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    crash_stack = mapped;
    stack_t stack = {};
    stack.ss_sp = crash_stack;
    stack.ss_size = CRASH_STACK_SIZE;
    sigaltstack(&stack, nullptr);
}

} // namespace

tt_signal_flags tt_signals = {};
tt_found_terminal tt_found = {};

tt_leave_bytes& tt_leave_draft() {
    tt_leave_bytes& draft = handlers.leave[1 - handlers.leave_ready];
    draft.length = 0;
    return draft;
}

void tt_leave_append(tt_leave_bytes& leave, const char* bytes) {
    if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1))
        return;
    size_t length = std::strlen(bytes);
    if (leave.length + length < sizeof leave.bytes) {
        std::memcpy(leave.bytes + leave.length, bytes, length);
        leave.length += length;
    }
}

void tt_leave_publish() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    handlers.leave_ready = 1 - handlers.leave_ready;
}

void tt_install_signals() {
    map_crash_stack();
    for (int sig : END_SIGNALS)
        install(sig, on_flag_signal, SA_RESTART, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install(sig, on_flag_signal, SA_RESTART, true);
    for (int sig : CONTROL_SIGNALS)
        install(sig, on_flag_signal, SA_RESTART);
    for (int sig : CRASH_SIGNALS)
        install(sig, on_crash_signal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    for (int sig : IGNORED_SIGNALS)
        install(sig, SIG_IGN, 0);
}

void tt_restore_signals() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (handlers.installed[sig]) {
            sigaction(sig, &handlers.old_actions[sig], nullptr);
            handlers.installed[sig] = false;
        }
}

bool tt_open_wake_pipe() {
    return pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

void tt_close_wake_pipe() {
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

int tt_wake_fd() {
    return wake_pipe[0];
}

void tt_drain_wake_pipe() {
    char buf[64];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

void tt_put_back_file_flags() {
    fcntl(STDIN_FILENO, F_SETFL, tt_found.in_flags);
    fcntl(STDOUT_FILENO, F_SETFL, tt_found.out_flags);
}

void tt_leave_at_once() {
    dos_remove_unfinished_files();
    tcflush(STDOUT_FILENO, TCOFLUSH); // nothing may be reading it
    const tt_leave_bytes& leave = handlers.leave[handlers.leave_ready];
    ssize_t ignored = write(STDOUT_FILENO, leave.bytes, leave.length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &tt_found.settings);
    tt_put_back_file_flags();
}
