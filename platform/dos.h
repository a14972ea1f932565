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
// DOS's critical-error interrupt. Linux never asks the user to abort, retry
// or fail; a file call that meets a device error (read-only or full file
// system, I/O error, no medium) still tells the installed handler, with the
// DOS error code nearest to the cause, and then fails at once as the handler
// asks. Without a handler it fails as well.
constexpr int16_t CRITICAL_FAIL = 3; // the handler's answer: fail the call
using critical_error_handler = int16_t (*)(uint16_t device_error, uint16_t error_code,
                                           const void* device_header);
void dos_install_critical_error_handler(critical_error_handler handler);
// Called by the file stand-ins with the errno of a failed call.
void dos_device_error(int error);
// DOS 19h: current drive, 0 = A:. The working directory stands for C:.
int16_t dos_current_drive();
// The directory that stands for a drive: "." for C: (2), TARVIK_DRIVE_A and
// TARVIK_DRIVE_B for A: (0) and B: (1); nullptr for a drive with none.
const char* dos_drive_directory(int16_t drive);
