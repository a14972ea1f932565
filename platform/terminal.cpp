// Placeholder terminal: replaced by the ncurses renderer and key decoder.
#include "platform/terminal.h"

#include "platform/backend.h"

#include <cstdlib>

bool tt_open() {
    return false;
}
void tt_close() {}
int16_t tt_rows_now() {
    return 25;
}
void tt_request_rows(int16_t) {}
void tt_sync() {}
void tt_wait_key() {
    std::exit(3);
}
