// The terminal window's size (tt_*): reading it, asking an xterm-like window
// to change it, the scroll region given back, and curses started on the part
// of the window the layout keeps.
#pragma once

#include <cstddef>
#include <curses.h>

// The window's rows and columns; false when the terminal does not say.
bool tt_read_size(int& rows, int& cols);

// The request that an xterm-like window become rows x cols, in `out`; its
// length (0 when it does not fit). For giving back a size asked for before.
int tt_size_request(char* out, size_t size, int rows, int cols);
// The request at open: a window smaller than the screen (`wanted_rows` x 80)
// is asked to grow to it, a larger one keeps its size; 0 when nothing is
// asked, as where the terminal would not honour the request.
int tt_start_size_request(char* out, size_t size, int rows, int cols, int wanted_rows);

// The bytes that give a window of `rows` its whole scroll region back, or
// nullptr when curses' region already is the whole window.
const char* tt_whole_scroll_region(int rows);

// newterm on standard input and output, with curses told the size of the
// part of the window the layout keeps.
SCREEN* tt_new_screen();
