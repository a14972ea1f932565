// The terminal session: opening and closing the terminal, raw mode, signals,
// the window-size request, and the key loop that feeds the decoder.
//
// Signal handlers only set a flag and wake the key loop through a pipe; the
// loop acts on it. The one exception is a crash, where nothing else will run:
// its handler puts back the saved terminal settings, writes the bytes that
// leave the alternate screen (prepared at open) and lets the signal kill us.
#include "platform/terminal.h"

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/tt_keys.h"
#include "platform/tt_render.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int FLAG_SIGNALS[] = {SIGHUP, SIGTERM, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int SIGNAL_COUNT = 6 + 5;

volatile sig_atomic_t got_hangup = 0;   // SIGHUP, SIGTERM, SIGQUIT
volatile sig_atomic_t got_resize = 0;   // SIGWINCH
volatile sig_atomic_t got_stop = 0;     // SIGTSTP
volatile sig_atomic_t got_continue = 0; // SIGCONT
int wake_pipe[2] = {-1, -1};

struct {
    bool open;
    SCREEN* screen;
    termios saved; // the settings found at open, put back at close
    int start_rows, start_cols;
    bool size_known;
    int16_t wanted_rows;  // rows asked for before the terminal was open
    int16_t restore_rows; // rows to give back at close
    bool size_requested;
    struct sigaction old_actions[SIGNAL_COUNT];
    char leave_bytes[256]; // what the crash handler writes
    size_t leave_length;
    kb_key_table keys;
    kb_decoder decoder;
} s;

alignas(16) char crash_stack[64 * 1024];

void on_flag_signal(int sig) {
    int saved_errno = errno;
    switch (sig) {
    case SIGWINCH:
        got_resize = 1;
        break;
    case SIGTSTP:
        got_stop = 1;
        break;
    case SIGCONT:
        got_continue = 1;
        break;
    default:
        got_hangup = 1;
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
    tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
    ssize_t ignored = write(STDOUT_FILENO, s.leave_bytes, s.leave_length);
    (void)ignored;
    // SA_RESETHAND has put the default action back: raising again ends us with
    // the signal's own status and core dump.
    raise(sig);
}

void install(int index, int sig, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, &s.old_actions[index]);
    // A hang-up or termination that was ignored when we started (nohup) stays ignored.
    if (s.old_actions[index].sa_handler == SIG_IGN &&
        (sig == SIGHUP || sig == SIGTERM || sig == SIGQUIT))
        sigaction(sig, &s.old_actions[index], nullptr);
}

void install_signals() {
    stack_t stack = {};
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    sigaltstack(&stack, nullptr);
    int i = 0;
    for (int sig : FLAG_SIGNALS)
        install(i++, sig, on_flag_signal, SA_RESTART);
    for (int sig : CRASH_SIGNALS)
        install(i++, sig, on_crash_signal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}

void restore_signals() {
    int i = 0;
    for (int sig : FLAG_SIGNALS)
        sigaction(sig, &s.old_actions[i++], nullptr);
    for (int sig : CRASH_SIGNALS)
        sigaction(sig, &s.old_actions[i++], nullptr);
}

bool read_size(int& rows, int& cols) {
    winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void write_all(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// xterm and the terminals that follow it resize their window on CSI 8 ; rows ;
// cols t. Inside tmux or screen the request would reach only the multiplexer,
// which ignores it, and other terminal types may not know it at all.
bool size_request_honoured() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0 &&
           std::getenv("TMUX") == nullptr && std::getenv("STY") == nullptr;
}

int format_size_request(char* out, size_t size, int rows, int cols) {
    return std::snprintf(out, size, "\033[8;%d;%dt", rows, cols);
}

void append_leave(const char* capability) {
    char* value = tigetstr(capability);
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return;
    size_t length = std::strlen(value);
    if (s.leave_length + length < sizeof s.leave_bytes) {
        std::memcpy(s.leave_bytes + s.leave_length, value, length);
        s.leave_length += length;
    }
}

// What the crash handler writes: plain colours, a visible cursor, the
// alternate screen left, and the window size given back if we changed it.
void prepare_leave_bytes() {
    s.leave_length = 0;
    append_leave("sgr0");
    append_leave("cnorm");
    append_leave("rmcup");
    if (s.size_requested) {
        char request[32];
        int n = format_size_request(request, sizeof request, s.restore_rows, s.start_cols);
        if (n > 0 && s.leave_length + static_cast<size_t>(n) < sizeof s.leave_bytes) {
            std::memcpy(s.leave_bytes + s.leave_length, request, static_cast<size_t>(n));
            s.leave_length += static_cast<size_t>(n);
        }
    }
}

void request_start_size() {
    if (s.wanted_rows <= 0 || !size_request_honoured())
        return;
    if (s.start_rows == s.wanted_rows && s.start_cols == 80)
        return;
    char request[32];
    int n = format_size_request(request, sizeof request, s.wanted_rows, 80);
    if (n > 0) {
        write_all(request, static_cast<size_t>(n));
        s.size_requested = true;
    }
}

// The key decoder's clock.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void push_key(void*, bool extended, uint8_t code) {
    if (extended)
        kb_push_extended(code);
    else
        kb_push(code);
}

// Keys typed while only the too-small notice shows are dropped, so nothing is
// answered blind.
void drop_key(void*, bool, uint8_t) {}

[[noreturn]] void end_abnormally() {
    tt_close();
    std::exit(3);
}

void apply_resize() {
    int rows = 0, cols = 0;
    if (read_size(rows, cols))
        resizeterm(rows, cols);
    tt_render_invalidate();
}

void suspend() {
    endwin(); // the shell's settings and screen while we are stopped
    kill(getpid(), SIGSTOP);
    // The next refresh puts curses' own settings and the alternate screen back.
    tt_render_invalidate();
}

// Acts on the signal flags; true when the screen needs a sync.
bool act_on_signals() {
    if (got_hangup)
        end_abnormally();
    bool acted = false;
    if (got_stop) {
        got_stop = 0;
        suspend();
        acted = true;
    }
    if (got_continue) {
        got_continue = 0;
        // Whoever stopped us may have changed the settings meanwhile.
        reset_prog_mode();
        tt_render_invalidate();
        acted = true;
    }
    if (got_resize) {
        got_resize = 0;
        apply_resize();
        acted = true;
    }
    return acted;
}

void drain_wake_pipe() {
    char buf[64];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool is_utf8_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool no_color_requested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

} // namespace

bool tt_open() {
    if (s.open)
        return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return false;
    termios saved = {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    // Only the character type: dates and numbers stay in the C locale's English.
    std::setlocale(LC_CTYPE, "");
    bool utf8 = is_utf8_locale();
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    s.saved = saved;
    if (!s.size_known) {
        s.size_known = read_size(s.start_rows, s.start_cols);
        if (!s.size_known) {
            s.start_rows = 25;
            s.start_cols = 80;
        }
    }
    s.restore_rows = static_cast<int16_t>(s.start_rows);
    // Our handlers go in first: curses leaves alone the signals that already have one.
    install_signals();
    s.screen = newterm(nullptr, stdout, stdin);
    char* cup = s.screen != nullptr ? tigetstr("cup") : nullptr;
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        // No cursor addressing, or no terminal description at all.
        if (s.screen != nullptr) {
            endwin();
            delscreen(s.screen);
            s.screen = nullptr;
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
        restore_signals();
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return false;
    }
    set_term(s.screen);
    // Raw mode: Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S are keys, not signals or flow
    // control. Keys are read from the descriptor, not through curses.
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1); // a refresh is never cut short by pending keys

    tt_colour_depth depth = tt_render_start(utf8, !no_color_requested());
    display.usable = true;
    display.colour = depth != tt_colour_depth::none;

    tt_build_key_table(s.keys);
    kb_decoder_init(s.decoder, &s.keys, utf8, kb_wait_from_env(std::getenv("ESCDELAY")));
    request_start_size();
    prepare_leave_bytes();
    got_hangup = 0;
    got_resize = 0;
    got_stop = 0;
    got_continue = 0;
    s.open = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(tt_close);
    }
    return true;
}

void tt_close() {
    if (!s.open)
        return;
    s.open = false;
    endwin();
    delscreen(s.screen);
    s.screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
    if (s.size_requested) {
        char request[32];
        int n = format_size_request(request, sizeof request, s.restore_rows, s.start_cols);
        if (n > 0)
            write_all(request, static_cast<size_t>(n));
        s.size_requested = false;
    }
    restore_signals();
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

int16_t tt_rows_now() {
    if (s.size_known)
        return static_cast<int16_t>(s.start_rows);
    int rows = 0, cols = 0;
    if (!isatty(STDOUT_FILENO) || !read_size(rows, cols))
        return 25;
    s.start_rows = rows;
    s.start_cols = cols;
    s.size_known = true;
    return static_cast<int16_t>(rows);
}

// Before the terminal opens, the rows to ask for; once it is open, the rows
// to give back at the end. A second attempt at a video mode asks for the same
// rows again while the terminal is already open: that is no size to give back.
void tt_request_rows(int16_t rows) {
    if (s.open) {
        if (rows == s.wanted_rows)
            return;
        s.restore_rows = rows;
        prepare_leave_bytes();
    } else {
        s.wanted_rows = rows;
    }
}

void tt_sync() {
    if (s.open)
        tt_render_sync();
}

void tt_wait_key() {
    if (!s.open)
        end_abnormally(); // no terminal: no key can ever come
    for (;;) {
        if (act_on_signals())
            return;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, kb_decoder_timeout(s.decoder, now_ms()));
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            end_abnormally();
        }
        kb_emit emit = tt_render_fits() ? push_key : drop_key;
        if (ready == 0) {
            kb_decoder_expire(s.decoder, now_ms(), emit, nullptr);
            return;
        }
        if (fds[1].revents != 0) {
            drain_wake_pipe();
            continue;
        }
        if (fds[0].revents == 0)
            continue;
        uint8_t buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            kb_receive(s.decoder, now_ms(), buf, static_cast<size_t>(n), emit, nullptr);
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of input, or the terminal is gone (EIO once its other side closes).
        end_abnormally();
    }
}
