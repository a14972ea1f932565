// The terminal side of the platform layer (tt_*): opens and closes the real
// terminal with ncursesw, shows the visible page of the video memory and its
// cursor, and decodes the terminal's key sequences into the PC key codes.
// Nothing here owns screen content: the video memory does. The video memory
// and the keyboard reach the terminal only through its display door.
#pragma once

#include "platform/backend.h"

// open: starts curses once and sets display.colour from what the terminal
// (and NO_COLOR) allows. close: curses ended, the size found at start given
// back. rows: the terminal's rows at start. ask_rows: an xterm-like terminal
// smaller than 80 x rows is asked to grow to it. sync: the visible page drawn.
// wait_key: a key decoded into its PC code(s); a resize is handled, and the
// terminal going away ends the program with exit code 3.
extern const display_door TERMINAL_DOOR;

// For a wait that is not a key read: a descriptor that becomes readable when a
// signal has come in (-1 while no terminal is open), and the handling of what
// came: a hang-up or termination ends the program, a resize redraws.
int tt_signal_fd();
void tt_serve_signals();
