// The system calls whose failures the program has a fallback or an answer for,
// called through one table so that a test can make each fail as an old
// kernel, a network file system or a broken terminal would. The program never
// changes the table; only tests set an entry, and put it back with
// sys_calls_reset.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/types.h>

struct system_calls {
    long (*openat2)(int dir, const char* path, open_how* how, size_t size);
    int (*renameat2)(int old_dir, const char* old_path, int new_dir, const char* new_path,
                     unsigned flags);
    int (*linkat)(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags);
    ssize_t (*read)(int fd, void* buf, size_t size);
    int (*poll)(pollfd* fds, nfds_t count, int timeout);
};

extern system_calls sys_calls;

// Every entry back to the system's own call.
void sys_calls_reset();
