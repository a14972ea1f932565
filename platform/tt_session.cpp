// The terminal session: opening and closing the terminal, raw mode, signals,
// the window-size request, and the key loop that feeds the decoder.
//
// Signal handlers only set a flag and wake the key loop through a pipe; the
// loop acts on it. The exceptions are the cases where nothing else will run: a
// crash, and a termination while output is blocked because nothing reads the
// terminal. Their handler drops what is still queued for the screen, puts back
// the saved terminal settings, writes the bytes that leave the alternate
// screen (prepared beforehand) and ends us. Every end removes the temporary
// file of a report still being written.
#include "platform/terminal.h"

#include "platform/backend.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/syscalls.h"
#include "platform/tt_keys.h"
#include "platform/tt_render.h"

#if defined(__SANITIZE_ADDRESS__)
#define TT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TT_LEAK_CHECKED 1
#endif
#endif
#if TT_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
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
#include <sys/mman.h>
#include <term.h>
#include <termios.h>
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

void tt_close();

volatile sig_atomic_t got_hangup = 0;   // the END_SIGNALS
volatile sig_atomic_t got_resize = 0;   // SIGWINCH
volatile sig_atomic_t got_stop = 0;     // SIGTSTP
volatile sig_atomic_t got_continue = 0; // SIGCONT
volatile sig_atomic_t writing = 0;      // the main flow is writing to the terminal
int wake_pipe[2] = {-1, -1};

// What the emergency handlers write. Built in the buffer not published, then
// published by its index, so a handler never reads one half rewritten.
struct leave_buffer {
    char bytes[256];
    size_t length;
};

// The terminal as open found it and close puts it back, the signal actions
// replaced meanwhile, and the key decoder.
struct {
    bool open;
    SCREEN* screen;
    termios saved;           // the settings found at open, put back at close
    int in_flags, out_flags; // file status flags found at open, put back at close
    int start_rows, start_cols;
    int rows_now; // the terminal's rows, beyond what curses may keep
    bool size_known;
    int16_t wanted_rows;  // rows asked for before the terminal was open
    int16_t restore_rows; // rows to give back at close
    bool size_requested;
    bool installed[NSIG];
    struct sigaction old_actions[NSIG]; // the actions found at install
    leave_buffer leave[2];
    volatile sig_atomic_t leave_ready; // index of the published buffer
    kb_key_table keys;
    kb_decoder decoder;
} session;

// The crash handler's own stack, so that a stack overflow is handled too;
// mapped once at the first open, and resident only once a crash uses it.
constexpr size_t CRASH_STACK_SIZE = 64 * 1024;
void* crash_stack = nullptr;

// Async-signal-safe, as fcntl is.
void put_back_file_flags() {
    fcntl(STDIN_FILENO, F_SETFL, session.in_flags);
    fcntl(STDOUT_FILENO, F_SETFL, session.out_flags);
}

// Async-signal-safe: the terminal given back as far as it can be at once.
void leave_at_once() {
    dos_remove_unfinished_files();
    tcflush(STDOUT_FILENO, TCOFLUSH); // nothing may be reading it
    const leave_buffer& leave = session.leave[session.leave_ready];
    ssize_t ignored = write(STDOUT_FILENO, leave.bytes, leave.length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &session.saved);
    put_back_file_flags();
}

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
        // A write that cannot drain would keep the main flow from ever
        // seeing the flag.
        if (writing) {
            leave_at_once();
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
    leave_at_once();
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
    struct sigaction& old_action = session.old_actions[sig];
    if (sigaction(sig, &action, &old_action) != 0)
        return; // reserved by the C library
    session.installed[sig] = true;
    if (keep_ignored && old_action.sa_handler == SIG_IGN)
        sigaction(sig, &old_action, nullptr);
}

void install_signals() {
    if (crash_stack == nullptr) {
        void* mapped = mmap(nullptr, CRASH_STACK_SIZE, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapped != MAP_FAILED) {
            crash_stack = mapped;
            stack_t stack = {};
            stack.ss_sp = crash_stack;
            stack.ss_size = CRASH_STACK_SIZE;
            sigaltstack(&stack, nullptr);
        }
    }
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

void restore_signals() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (session.installed[sig]) {
            sigaction(sig, &session.old_actions[sig], nullptr);
            session.installed[sig] = false;
        }
}

// Output that backs up on a terminal left non-blocking by another program
// would make curses retry its writes as fast as it can.
void clear_non_blocking() {
    fcntl(STDIN_FILENO, F_SETFL, session.in_flags & ~O_NONBLOCK);
    fcntl(STDOUT_FILENO, F_SETFL, session.out_flags & ~O_NONBLOCK);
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

// Curses sets the scroll region to the rows it keeps. In a taller terminal
// that region would outlast us, so the shell gets the whole screen back; sent
// before the alternate screen is left, as it homes the cursor. nullptr when
// nothing needs it.
const char* whole_scroll_region() {
    if (session.rows_now <= tt_layout_for(session.rows_now, 80).rows)
        return nullptr;
    char* csr = tigetstr("csr");
    if (csr == nullptr || csr == reinterpret_cast<char*>(-1))
        return nullptr;
    return tiparm(csr, 0, session.rows_now - 1);
}

void append_leave(leave_buffer& leave, const char* bytes) {
    if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1))
        return;
    size_t length = std::strlen(bytes);
    if (leave.length + length < sizeof leave.bytes) {
        std::memcpy(leave.bytes + leave.length, bytes, length);
        leave.length += length;
    }
}

// The cursor colour. The quiz's screens are light grey on black, and a
// terminal that draws its cursor in its own foreground colour shows it black
// on them when that colour is black: rxvt-unicode does in its default black
// on white. So while the terminal is open the cursor is light grey, and it is
// given back at the end, on a signal or a crash and while we are stopped. Cs
// and Cr do it where the terminal's description has both (xterm's, tmux's).
// rxvt-unicode's has neither, though the terminal takes OSC 12, "Change
// colour of text cursor foreground to Pt" (urxvt(7)). No sequence resets it,
// but for its cursorColor "the default is to use the foreground colour", and
// COLORFGBG holds "the colour code used as default foreground" (urxvt(1)), a
// number that stands for one of color0 to color15: OSC 12 with that number
// gives the cursor its colour back. Where neither way exists, or the screen
// is in the terminal's own colours, nothing is touched.
constexpr const char* CURSOR_COLOUR = "rgb:c0/c0/c0";

struct {
    char set[64];
    char reset[64]; // empty: the cursor colour is left alone
} cursor_colour;

bool has_string(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<char*>(-1) &&
           capability[0] != '\0';
}

// The foreground colour code at the start of COLORFGBG ("0;default;15"), or -1.
int foreground_code(const char* colorfgbg) {
    if (colorfgbg == nullptr || colorfgbg[0] < '0' || colorfgbg[0] > '9')
        return -1;
    int code = colorfgbg[0] - '0';
    const char* rest = colorfgbg + 1;
    if (*rest >= '0' && *rest <= '9')
        code = code * 10 + (*rest++ - '0');
    return code <= 15 && (*rest == ';' || *rest == '\0') ? code : -1;
}

void find_cursor_colour(bool own_colours) {
    cursor_colour.set[0] = cursor_colour.reset[0] = '\0';
    if (!own_colours)
        return;
    const char* set = tigetstr("Cs");
    const char* reset = tigetstr("Cr");
    if (has_string(set) && has_string(reset)) {
        const char* with_colour = tiparm(set, CURSOR_COLOUR);
        if (with_colour != nullptr && std::strlen(with_colour) < sizeof cursor_colour.set &&
            std::strlen(reset) < sizeof cursor_colour.reset) {
            std::strcpy(cursor_colour.set, with_colour);
            std::strcpy(cursor_colour.reset, reset);
        }
        return;
    }
    const char* term = std::getenv("TERM");
    int foreground = foreground_code(std::getenv("COLORFGBG"));
    if (term != nullptr && std::strncmp(term, "rxvt-unicode", 12) == 0 && foreground >= 0) {
        std::snprintf(cursor_colour.set, sizeof cursor_colour.set, "\033]12;%s\033\\",
                      CURSOR_COLOUR);
        std::snprintf(cursor_colour.reset, sizeof cursor_colour.reset, "\033]12;%d\033\\",
                      foreground);
    }
}

void write_cursor_colour(bool set) {
    const char* bytes = set ? cursor_colour.set : cursor_colour.reset;
    write_all(bytes, std::strlen(bytes));
}

// What the emergency handlers write: plain colours, a visible cursor, the
// alternate screen left, and the window size given back if we changed it.
void prepare_leave_bytes() {
    int next = 1 - session.leave_ready;
    leave_buffer& leave = session.leave[next];
    leave.length = 0;
    append_leave(leave, tigetstr("sgr0"));
    append_leave(leave, tigetstr("cnorm"));
    append_leave(leave, cursor_colour.reset);
    append_leave(leave, whole_scroll_region());
    append_leave(leave, tigetstr("rmcup"));
    if (session.size_requested) {
        char request[32];
        if (format_size_request(request, sizeof request, session.restore_rows, session.start_cols) >
            0)
            append_leave(leave, request);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    session.leave_ready = next;
}

// A window smaller than the screen is asked to grow to it; a larger one keeps
// its size and shows the border around the screen.
void request_start_size() {
    if (session.wanted_rows <= 0 || !size_request_honoured())
        return;
    if (session.start_rows >= session.wanted_rows && session.start_cols >= 80)
        return;
    char request[32];
    int n = format_size_request(request, sizeof request,
                                session.start_rows > session.wanted_rows ? session.start_rows
                                                                         : session.wanted_rows,
                                session.start_cols > 80 ? session.start_cols : 80);
    if (n > 0) {
        write_all(request, static_cast<size_t>(n));
        session.size_requested = true;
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

[[noreturn]] void end_abnormally() {
    // Whatever is still queued for the screen is dropped: nothing may be
    // reading it, and the screen is left anyway.
    writing = 1;
    dos_remove_unfinished_files();
    tcflush(STDOUT_FILENO, TCOFLUSH);
    tt_close();
    std::exit(3);
}

// A terminal that cannot be read: the terminal is given back first, so that
// the message is seen on the shell's screen rather than lost on ours.
[[noreturn]] void end_on_read_error(int error) {
    writing = 1;
    dos_remove_unfinished_files();
    tcflush(STDOUT_FILENO, TCOFLUSH);
    tt_close();
    signal(SIGPIPE, SIG_IGN); // a standard error nobody reads fails, not ends us
    std::fprintf(stderr, "tarvik: reading the terminal: %s\n", std::strerror(error));
    std::exit(3);
}

// Keys typed while only the too-small notice shows are dropped, so nothing is
// answered blind; Ctrl-C there is the way out of a window that cannot grow.
void drop_key(void*, bool extended, uint8_t code) {
    if (!extended && code == 3)
        end_abnormally();
}

// Brackets the main flow's writes to the terminal: a termination meanwhile is
// acted on in its handler, one just before it here.
void begin_writing() {
    writing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (got_hangup)
        end_abnormally();
}

void end_writing() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing = 0;
}

void apply_resize() {
    int rows = 0, cols = 0;
    if (read_size(rows, cols)) {
        tt_render_resize(rows, cols);
        session.rows_now = rows;
        prepare_leave_bytes();
    }
    tt_render_invalidate();
}

// Curses' own end, with the scroll region given back first.
void end_curses() {
    if (const char* region = whole_scroll_region())
        write_all(region, std::strlen(region));
    endwin();
}

void suspend() {
    begin_writing();
    end_curses(); // the shell's settings and screen while we are stopped
    write_cursor_colour(false);
    end_writing();
    put_back_file_flags();
    kill(getpid(), SIGSTOP);
    clear_non_blocking();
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
        begin_writing();
        write_cursor_colour(true);
        end_writing();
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

// Over SSH the locale variables often name a UTF-8 locale that this machine
// does not have; the terminal still speaks UTF-8, so C.UTF-8 serves.
void set_character_type() {
    if (std::setlocale(LC_CTYPE, "") != nullptr)
        return;
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0')
            break;
    }
    if (name != nullptr &&
        (strcasestr(name, "UTF-8") != nullptr || strcasestr(name, "UTF8") != nullptr))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool is_utf8_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// What keeps the terminal from being opened before curses is asked.
display_fault tt_find_fault() {
    if (!isatty(STDIN_FILENO))
        return display_fault::input_not_terminal;
    if (!isatty(STDOUT_FILENO))
        return display_fault::output_not_terminal;
    const char* term = std::getenv("TERM");
    if (term == nullptr || term[0] == '\0')
        return display_fault::term_unset;
    // An unknown type is found by newterm itself: asking setupterm first
    // would read the terminal description twice at every start.
    return display_fault::none;
}

// Curses takes its size from LINES and COLUMNS before the window's: they
// hold the part of the window the layout keeps while curses starts, since a
// huge window would be allocated in full, or overflow curses' sizes.
SCREEN* new_curses_screen() {
    int rows = 0, cols = 0;
    if (!read_size(rows, cols))
        return newterm(nullptr, stdout, stdin);
    char found_lines[32] = "", found_columns[32] = "";
    const char* old_lines = std::getenv("LINES");
    const char* old_columns = std::getenv("COLUMNS");
    if (old_lines != nullptr)
        std::snprintf(found_lines, sizeof found_lines, "%s", old_lines);
    if (old_columns != nullptr)
        std::snprintf(found_columns, sizeof found_columns, "%s", old_columns);
    tt_layout layout = tt_layout_for(rows, cols);
    char number[16];
    std::snprintf(number, sizeof number, "%d", layout.rows);
    setenv("LINES", number, 1);
    std::snprintf(number, sizeof number, "%d", layout.cols);
    setenv("COLUMNS", number, 1);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (old_lines != nullptr)
        setenv("LINES", found_lines, 1);
    else
        unsetenv("LINES");
    if (old_columns != nullptr)
        setenv("COLUMNS", found_columns, 1);
    else
        unsetenv("COLUMNS");
    return screen;
}

bool no_color_requested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// Starts curses once; false when there is no usable terminal. Idempotent.
bool tt_open() {
    if (session.open)
        return true;
    display.fault = tt_find_fault();
    if (display.fault != display_fault::none)
        return false;
    display.fault = display_fault::not_opened;
    termios saved = {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    // Only the character type: dates and numbers stay in the C locale's English.
    set_character_type();
    bool utf8 = is_utf8_locale();
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    session.saved = saved;
    if (!session.size_known) {
        session.size_known = read_size(session.start_rows, session.start_cols);
        if (!session.size_known) {
            session.start_rows = 25;
            session.start_cols = 80;
        }
    }
    session.restore_rows = static_cast<int16_t>(session.start_rows);
    session.in_flags = fcntl(STDIN_FILENO, F_GETFL);
    session.out_flags = fcntl(STDOUT_FILENO, F_GETFL);
    clear_non_blocking();
    // Our handlers go in first: curses leaves alone the signals that already have one.
    install_signals();
    // A newterm that fails on an unknown type keeps the screen it allocated;
    // the program ends right after, so the leak checker is told not to count it.
#if TT_LEAK_CHECKED
    __lsan_disable();
#endif
    session.screen = new_curses_screen();
#if TT_LEAK_CHECKED
    __lsan_enable();
#endif
    char* cup = session.screen != nullptr ? tigetstr("cup") : nullptr;
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
        // No cursor addressing, or no terminal description at all.
        display.fault = session.screen != nullptr ? display_fault::no_cursor_addressing
                                                  : display_fault::term_unknown;
        if (session.screen != nullptr) {
            endwin();
            delscreen(session.screen);
            session.screen = nullptr;
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &session.saved);
        put_back_file_flags();
        restore_signals();
        close(wake_pipe[0]);
        close(wake_pipe[1]);
        wake_pipe[0] = wake_pipe[1] = -1;
        return false;
    }
    set_term(session.screen);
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
    int rows = LINES, cols = COLS;
    read_size(rows, cols);
    tt_render_resize(rows, cols);
    session.rows_now = rows;
    display.usable = true;
    display.fault = display_fault::none;
    display.colour = depth != tt_colour_depth::none;

    tt_build_key_table(session.keys);
    kb_decoder_init(session.decoder, &session.keys, utf8,
                    kb_wait_from_env(std::getenv("ESCDELAY")));
    request_start_size();
    find_cursor_colour(display.colour);
    prepare_leave_bytes();
    write_cursor_colour(true);
    got_resize = 0;
    got_stop = 0;
    got_continue = 0;
    session.open = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(tt_close);
    }
    return true;
}

// Gives the terminal back as it was found. Safe to call more than once and
// when tt_open never succeeded.
void tt_close() {
    if (!session.open)
        return;
    session.open = false;
    writing = 1;
    end_curses();
    write_cursor_colour(false);
    delscreen(session.screen);
    session.screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &session.saved);
    if (session.size_requested) {
        char request[32];
        int n =
            format_size_request(request, sizeof request, session.restore_rows, session.start_cols);
        if (n > 0)
            write_all(request, static_cast<size_t>(n));
        session.size_requested = false;
    }
    put_back_file_flags();
    restore_signals();
    writing = 0;
    close(wake_pipe[0]);
    close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
}

// Text rows of the terminal before the program changed anything.
int16_t tt_rows_now() {
    if (session.size_known)
        return static_cast<int16_t>(session.start_rows);
    int rows = 0, cols = 0;
    if (!isatty(STDOUT_FILENO) || !read_size(rows, cols))
        return 25;
    session.start_rows = rows;
    session.start_cols = cols;
    session.size_known = true;
    return static_cast<int16_t>(rows);
}

// Before the terminal opens, the rows to ask for; once it is open, the rows
// to give back at the end. A second attempt at a video mode asks for the same
// rows again while the terminal is already open: that is no size to give back.
void tt_request_rows(int16_t rows) {
    if (session.open) {
        if (rows == session.wanted_rows)
            return;
        session.restore_rows = rows;
        prepare_leave_bytes();
    } else {
        session.wanted_rows = rows;
    }
}

// Shows the visible page and cursor if anything changed since the last call.
void tt_sync() {
    if (!session.open)
        return;
    begin_writing();
    tt_render_sync();
    end_writing();
}

// Blocks until the terminal delivers a key, decodes it and pushes its PC
// code(s) onto the key queue. Handles resize and the terminal going away
// (which ends the program with exit code 3).
void tt_wait_key() {
    if (!session.open)
        end_abnormally(); // no terminal: no key can ever come
    for (;;) {
        if (act_on_signals())
            return;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int ready = sys_calls.poll(fds, 2, kb_decoder_timeout(session.decoder, now_ms()));
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            end_on_read_error(errno);
        }
        kb_emit emit = tt_render_fits() ? push_key : drop_key;
        if (ready == 0) {
            kb_decoder_expire(session.decoder, now_ms(), emit, nullptr);
            return;
        }
        if (fds[1].revents != 0) {
            drain_wake_pipe();
            continue;
        }
        if (fds[0].revents == 0)
            continue;
        uint8_t buf[256];
        ssize_t n = sys_calls.read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            kb_receive(session.decoder, now_ms(), buf, static_cast<size_t>(n), emit, nullptr);
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The terminal is gone (EIO once its other side closes), or another
        // error; end of input is no error, just the end.
        if (n < 0)
            end_on_read_error(errno);
        end_abnormally();
    }
}

} // namespace

extern const display_door TERMINAL_DOOR = {tt_open,         tt_close, tt_rows_now,
                                           tt_request_rows, tt_sync,  tt_wait_key};

int tt_signal_fd() {
    return session.open ? wake_pipe[0] : -1;
}

void tt_serve_signals() {
    if (!session.open)
        return;
    drain_wake_pipe();
    if (act_on_signals())
        tt_sync();
}
