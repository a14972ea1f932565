// The system's own calls behind the table of platform/syscalls.h.
#include "platform/syscalls.h"

#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long system_openat2(int dir, const char* path, open_how* how, size_t size) {
    return syscall(SYS_openat2, dir, path, how, size);
}

constexpr system_calls SYSTEM = {system_openat2, renameat2, linkat, read, poll};

} // namespace

system_calls sys_calls = SYSTEM;

void sys_calls_reset() {
    sys_calls = SYSTEM;
}
