// Linux counterparts of the DOS calls in platform/dos.h.
#include "platform/dos.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

critical_error_handler installed_handler = nullptr;

// The DOS critical-error code nearest to an errno.
uint16_t critical_error_code(int error) {
    switch (error) {
    case EROFS:
        return 0x00; // write-protected
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return 0x02; // drive not ready
    case EIO:
        return 0x0A; // write fault
    default:
        return 0x0C; // general failure
    }
}

} // namespace

int16_t dos_ignore_interrupt() {
    return std::signal(SIGINT, SIG_IGN) == SIG_ERR ? 0 : 1;
}

void dos_set_break_check(int16_t) {}

void dos_install_critical_error_handler(critical_error_handler handler) {
    installed_handler = handler;
}

void dos_device_error(int error) {
    switch (error) {
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        break;
    default:
        return; // not a device's failure: a name or a right
    }
    // Failing is the only answer a call can get here, whatever the handler says.
    if (installed_handler != nullptr)
        installed_handler(0, critical_error_code(error), nullptr);
}

int16_t dos_current_drive() {
    return 2;
}

const char* dos_drive_directory(int16_t drive) {
    const char* dir = nullptr;
    if (drive == 2)
        dir = ".";
    else if (drive == 0)
        dir = std::getenv("TARVIK_DRIVE_A");
    else if (drive == 1)
        dir = std::getenv("TARVIK_DRIVE_B");
    return dir == nullptr || *dir == '\0' ? nullptr : dir;
}
