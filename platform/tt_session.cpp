// The terminal session: opening and closing the terminal, raw mode, the
// character type, and the key loop that feeds the decoder and acts on what
// the signals asked for. The signals themselves and the emergency exit are in
// platform/tt_signals.cpp, the cursor colour in platform/tt_cursor_colour.cpp
// and the window's size in platform/tt_window_size.cpp. Every end removes the
// temporary file of a report still being written.
#include "platform/terminal.h"

#include "platform/backend.h"
#include "platform/dos_files.h"
#include "platform/keyboard.h"
#include "platform/syscalls.h"
#include "platform/tt_cursor_colour.h"
#include "platform/tt_keys.h"
#include "platform/tt_render.h"
#include "platform/tt_signals.h"
#include "platform/tt_window_size.h"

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
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

void tt_close();

// The terminal as open found it and close puts it back, and the key decoder.
struct {
    bool open;
    SCREEN* screen;
    int start_rows, start_cols;
    int rows_now; // the terminal's rows, beyond what curses may keep
    bool size_known;
    int16_t wanted_rows;  // rows asked for before the terminal was open
    int16_t restore_rows; // rows to give back at close
    bool size_requested;
    kb_key_table keys;
    kb_decoder decoder;
} session;

// Output that backs up on a terminal left non-blocking by another program
// would make curses retry its writes as fast as it can.
void clear_non_blocking() {
    fcntl(STDIN_FILENO, F_SETFL, tt_found.in_flags & ~O_NONBLOCK);
    fcntl(STDOUT_FILENO, F_SETFL, tt_found.out_flags & ~O_NONBLOCK);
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

void write_text(const char* text) {
    if (text != nullptr)
        write_all(text, std::strlen(text));
}

void write_cursor_colour(bool set) {
    write_text(set ? tt_cursor_colour_set() : tt_cursor_colour_reset());
}

// What the emergency handlers write: plain colours, a visible cursor, the
// alternate screen left, and the window size given back if we changed it.
void prepare_leave_bytes() {
    tt_leave_bytes& leave = tt_leave_draft();
    tt_leave_append(leave, tigetstr("sgr0"));
    tt_leave_append(leave, tigetstr("cnorm"));
    tt_leave_append(leave, tt_cursor_colour_reset());
    tt_leave_append(leave, tt_whole_scroll_region(session.rows_now));
    tt_leave_append(leave, tigetstr("rmcup"));
    if (session.size_requested) {
        char request[32];
        if (tt_size_request(request, sizeof request, session.restore_rows, session.start_cols) > 0)
            tt_leave_append(leave, request);
    }
    tt_leave_publish();
}

void request_start_size() {
    char request[32];
    int n = tt_start_size_request(request, sizeof request, session.start_rows, session.start_cols,
                                  session.wanted_rows);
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
    tt_signals.writing = 1;
    dos_remove_unfinished_files();
    tcflush(STDOUT_FILENO, TCOFLUSH);
    tt_close();
    std::exit(3);
}

// A terminal that cannot be read: the terminal is given back first, so that
// the message is seen on the shell's screen rather than lost on ours.
[[noreturn]] void end_on_read_error(int error) {
    tt_signals.writing = 1;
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

// Brackets the main flow's writes to the terminal: an ending signal meanwhile
// is acted on in its handler, one just before it here.
void begin_writing() {
    tt_signals.writing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (tt_signals.end_requested)
        end_abnormally();
}

void end_writing() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tt_signals.writing = 0;
}

void apply_resize() {
    int rows = 0, cols = 0;
    if (tt_read_size(rows, cols)) {
        tt_render_resize(rows, cols);
        session.rows_now = rows;
        prepare_leave_bytes();
    }
    tt_render_invalidate();
}

// Curses' own end, with the scroll region given back first.
void end_curses() {
    write_text(tt_whole_scroll_region(session.rows_now));
    endwin();
}

void suspend() {
    begin_writing();
    end_curses(); // the shell's settings and screen while we are stopped
    write_cursor_colour(false);
    end_writing();
    tt_put_back_file_flags();
    kill(getpid(), SIGSTOP);
    clear_non_blocking();
    // The next refresh puts curses' own settings and the alternate screen back.
    tt_render_invalidate();
}

// Acts on what the signals asked for; true when the screen needs a sync.
bool act_on_signals() {
    if (tt_signals.end_requested)
        end_abnormally();
    bool acted = false;
    if (tt_signals.stop) {
        tt_signals.stop = 0;
        suspend();
        acted = true;
    }
    if (tt_signals.resumed) {
        tt_signals.resumed = 0;
        // Whoever stopped us may have changed the settings meanwhile.
        reset_prog_mode();
        begin_writing();
        write_cursor_colour(true);
        end_writing();
        tt_render_invalidate();
        acted = true;
    }
    if (tt_signals.resized) {
        tt_signals.resized = 0;
        apply_resize();
        acted = true;
    }
    return acted;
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

bool no_color_requested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

// The terminal as found, kept before anything changes it.
void keep_found_terminal(const termios& settings) {
    tt_found.settings = settings;
    if (!session.size_known) {
        session.size_known = tt_read_size(session.start_rows, session.start_cols);
        if (!session.size_known) {
            session.start_rows = 25;
            session.start_cols = 80;
        }
    }
    session.restore_rows = static_cast<int16_t>(session.start_rows);
    tt_found.in_flags = fcntl(STDIN_FILENO, F_GETFL);
    tt_found.out_flags = fcntl(STDOUT_FILENO, F_GETFL);
}

// Curses on the terminal, or nullptr with the fault set and everything that
// was changed for it put back.
SCREEN* start_curses() {
    // A newterm that fails on an unknown type keeps the screen it allocated;
    // the program ends right after, so the leak checker is told not to count it.
#if TT_LEAK_CHECKED
    __lsan_disable();
#endif
    SCREEN* screen = tt_new_screen();
#if TT_LEAK_CHECKED
    __lsan_enable();
#endif
    char* cup = screen != nullptr ? tigetstr("cup") : nullptr;
    if (cup != nullptr && cup != reinterpret_cast<char*>(-1))
        return screen;
    // No cursor addressing, or no terminal description at all.
    display.fault =
        screen != nullptr ? display_fault::no_cursor_addressing : display_fault::term_unknown;
    if (screen != nullptr) {
        endwin();
        delscreen(screen);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &tt_found.settings);
    tt_put_back_file_flags();
    tt_restore_signals();
    tt_close_wake_pipe();
    return nullptr;
}

// Raw mode: Ctrl-C, Ctrl-Z, Ctrl-\ and Ctrl-S are keys, not signals or flow
// control. Keys are read from the descriptor, not through curses.
void set_raw_mode() {
    raw();
    noecho();
    nonl();
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1); // a refresh is never cut short by pending keys
}

// The screen drawn from now on, the keys decoded, the cursor coloured.
void start_session(bool utf8) {
    tt_colour_depth depth = tt_render_start(utf8, !no_color_requested());
    int rows = LINES, cols = COLS;
    tt_read_size(rows, cols);
    tt_render_resize(rows, cols);
    session.rows_now = rows;
    display.usable = true;
    display.fault = display_fault::none;
    display.colour = depth != tt_colour_depth::none;

    tt_build_key_table(session.keys);
    kb_decoder_init(session.decoder, &session.keys, utf8,
                    kb_wait_from_env(std::getenv("ESCDELAY")));
    request_start_size();
    tt_find_cursor_colour(display.colour);
    prepare_leave_bytes();
    write_cursor_colour(true);
    tt_signals.resized = 0;
    tt_signals.stop = 0;
    tt_signals.resumed = 0;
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
    if (!tt_open_wake_pipe())
        return false;
    keep_found_terminal(saved);
    clear_non_blocking();
    // Our handlers go in first: curses leaves alone the signals that already have one.
    tt_install_signals();
    session.screen = start_curses();
    if (session.screen == nullptr)
        return false;
    set_term(session.screen);
    set_raw_mode();
    start_session(utf8);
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
    tt_signals.writing = 1;
    end_curses();
    write_cursor_colour(false);
    delscreen(session.screen);
    session.screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &tt_found.settings);
    if (session.size_requested) {
        char request[32];
        int n = tt_size_request(request, sizeof request, session.restore_rows, session.start_cols);
        if (n > 0)
            write_all(request, static_cast<size_t>(n));
        session.size_requested = false;
    }
    tt_put_back_file_flags();
    tt_restore_signals();
    tt_signals.writing = 0;
    tt_close_wake_pipe();
}

// Text rows of the terminal before the program changed anything.
int16_t tt_rows_now() {
    if (session.size_known)
        return static_cast<int16_t>(session.start_rows);
    int rows = 0, cols = 0;
    if (!isatty(STDOUT_FILENO) || !tt_read_size(rows, cols))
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
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {tt_wake_fd(), POLLIN, 0}};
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
            tt_drain_wake_pipe();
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
    return session.open ? tt_wake_fd() : -1;
}

void tt_serve_signals() {
    if (!session.open)
        return;
    tt_drain_wake_pipe();
    if (act_on_signals())
        tt_sync();
}
