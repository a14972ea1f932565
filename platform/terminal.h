// The terminal side of the platform layer (tt_*): opens and closes the real
// terminal with ncursesw, shows the visible page of the video memory and its
// cursor, and decodes the terminal's key sequences into the PC key codes.
// Nothing here owns screen content: the video memory does.
#pragma once

#include <cstdint>

// Starts curses once; false when there is no usable terminal. Sets
// display.colour from what the terminal (and NO_COLOR) allows. Idempotent.
bool tt_open();
// Gives the terminal back as it was found (curses ended, size restored).
// Safe to call more than once and when tt_open never succeeded.
void tt_close();
// Text rows of the terminal before the program changed anything.
int16_t tt_rows_now();
// Asks an xterm-like terminal smaller than 80 x rows to grow to it (25 at
// start; at the end the size found at start is given back). Does nothing when
// standard output is not a terminal.
void tt_request_rows(int16_t rows);
// Shows the visible page and cursor if anything changed since the last call.
void tt_sync();
// For a wait that is not a key read: a descriptor that becomes readable when a
// signal has come in (-1 while no terminal is open), and the handling of what
// came: a hang-up or termination ends the program, a resize redraws.
int tt_signal_fd();
void tt_serve_signals();
// Blocks until the terminal delivers a key, decodes it and pushes its PC
// code(s) onto the key queue (platform/keyboard.h). Handles resize and the
// terminal going away (which ends the program with exit code 3).
void tt_wait_key();
