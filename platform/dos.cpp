// Linux counterparts of the DOS calls in platform/dos.h.
#include "platform/dos.h"

#include <csignal>

namespace {
bool critical_error_handler_installed = false;
}

int16_t dos_ignore_interrupt() {
    return std::signal(SIGINT, SIG_IGN) == SIG_ERR ? 0 : 1;
}

void dos_set_break_check(int16_t) {}

void dos_install_critical_error_handler() {
    critical_error_handler_installed = true;
}

int16_t dos_current_drive() {
    return 2;
}
