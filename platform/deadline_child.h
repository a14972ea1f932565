// Work done in a child process that the program waits for until a deadline
// and then kills, whatever the work is doing: a library's own waits, which
// nothing else can bound, end there. The child talks back through a pipe in
// messages the caller defines; the program reads them as they come, serves
// the terminal's signals meanwhile, and keeps what arrived before the end.
#pragma once

#include <cstddef>

// The monotonic clock the deadlines are counted on, in milliseconds.
long monotonic_msec();

struct deadline_child {
    // In the child: the work. It talks back with deadline_child_tell.
    void (*work)(void* context);
    // In the program: takes the whole messages at the start of `bytes` and
    // returns how many bytes they used (a message cut short waits for its end).
    size_t (*take)(const char* bytes, size_t n, void* context);
    // In the program: whether the child has given its last answer.
    bool (*answered)(void* context);
    void* context;
};

// Runs the work in a child and reads its messages until it has answered,
// until it is gone, or until `deadline` (monotonic_msec); then the child is
// killed and reaped. False when no child could be started.
bool run_deadline_child(const deadline_child& child, long deadline);

// In the child: one message to the program, in one write.
void deadline_child_tell(const void* bytes, size_t n);
