// The terminal's signals (tt_*): the handlers, the flags they set, the pipe
// that wakes the key loop, and the emergency exit, which gives the terminal
// back from inside a handler when nothing else would run.
#pragma once

#include <csignal>
#include <cstddef>
#include <termios.h>

// What a signal asked for, until the session acts on it.
struct tt_signal_flags {
    volatile sig_atomic_t end_requested; // a hang-up, a termination or another ending signal
    volatile sig_atomic_t resized;       // SIGWINCH
    volatile sig_atomic_t stop;          // SIGTSTP
    volatile sig_atomic_t resumed;       // SIGCONT
    // The main flow is writing to the terminal: an ending signal now is acted
    // on in its handler, since a write that cannot drain would keep the flow
    // from ever seeing the flag.
    volatile sig_atomic_t writing;
};
extern tt_signal_flags tt_signals;

// The terminal as the session found it, which every end puts back.
struct tt_found_terminal {
    termios settings;
    int in_flags, out_flags; // the file status flags of standard input and output
};
extern tt_found_terminal tt_found;

// The bytes an emergency end writes: plain colours, a visible cursor, the
// alternate screen left. The session builds them into the draft, then
// publishes it, so that a handler never reads one half rewritten.
struct tt_leave_bytes {
    char bytes[256];
    size_t length;
};
tt_leave_bytes& tt_leave_draft();
void tt_leave_append(tt_leave_bytes& leave, const char* bytes); // nullptr, -1: nothing
void tt_leave_publish();

// Handlers in for the ending, control and crash signals, and the ignored
// ones; a signal ignored at start (nohup) stays ignored. Restore gives each
// back its action as found.
void tt_install_signals();
void tt_restore_signals();

// The pipe a handler writes a byte to, which the key loop polls.
bool tt_open_wake_pipe();
void tt_close_wake_pipe();
int tt_wake_fd(); // -1 while closed
void tt_drain_wake_pipe();

// Async-signal-safe: the file status flags as found.
void tt_put_back_file_flags();
// Async-signal-safe: what is still queued for the screen dropped, the leave
// bytes written, the settings and flags put back, unfinished reports removed.
void tt_leave_at_once();
