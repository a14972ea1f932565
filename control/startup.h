// Start-up and shutdown of the program: usage, the ignored interrupt signal,
// the critical-error handler, the options, the display and DOS settings, and
// the hand-over to the quiz loop.
#pragma once

#include <cstdint>

// Start-up state, kept from start-up to shutdown.
extern int16_t monochrome;
extern int16_t start_text_rows;

// The whole program: returns the exit code (0 normal end, --help or
// --version; 1 usage shown, an invalid option or an unusable class folder;
// 2 no usable video mode; 3 abnormal end; 4 the report asked for with /s0 or
// /s1 not written).
int tarvik_main(int argc, const char* const* argv);

// Puts the display into 80 x 25 text, mode 7 when `mono` is nonzero, else 3.
// Returns the text rows found before, or 0 when the display refuses the mode.
int16_t open_screen(int16_t mono);
// Gives the display back: wrapping on, `rows` text rows, the mode found at start.
void close_screen(int16_t rows);
// Ctrl-Break checking: 0 off, 1 on.
void set_break_check(int16_t state);
// The critical-error handler, in place from start-up to the end: whatever the
// device error, the call that met it fails at once and the program shows its
// own message; DOS never asks its question nor ends the program.
int16_t on_critical_error(uint16_t device_error, uint16_t error_code, const void* device_header);
