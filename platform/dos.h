// The DOS services the program calls directly, and their Linux counterparts:
// the ignored interrupt signal, Ctrl-Break checking, the critical-error handler
// and the current drive.
#pragma once

#include <cstdint>

// Ignores SIGINT for the whole run; 0 when that cannot be done.
int16_t dos_ignore_interrupt();
// DOS 33h/01h. On Linux there is no Ctrl-Break checking: with it off (0) the
// terminal is in raw mode while the quiz runs, so no key raises a signal.
void dos_set_break_check(int16_t state);
// Installs the critical-error handler. File calls on Linux already fail at once
// with an error and never ask the user anything, so the handler only records
// that it is in place.
void dos_install_critical_error_handler();
// DOS 19h: current drive, 0 = A:. The working directory stands for C:.
int16_t dos_current_drive();
