// The two backends behind the display door: the terminal for the program, the
// in-memory display for tests.
#include "platform/backend.h"

#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

bool script_open() {
    return display.usable;
}

void script_close() {}

int16_t script_rows() {
    return display.rows_at_start;
}

void script_ask_rows(int16_t) {}

// Nothing to show: tests read the video memory itself.
void script_sync() {}

// The script's keys have run out: the test fails at once instead of waiting
// for a key forever.
void script_wait_key() {
    throw script_exhausted{};
}

constexpr display_door SCRIPT_DOOR = {script_open,     script_close, script_rows,
                                      script_ask_rows, script_sync,  script_wait_key};

} // namespace

display_model display = {&TERMINAL_DOOR, true, true, 25, display_fault::none};

void display_sync() {
    display.door->sync();
}

void use_script_backend(bool usable, bool colour, int16_t rows_at_start) {
    display = {&SCRIPT_DOOR, usable, colour, rows_at_start, display_fault::none};
    vt_reset();
    kb_clear();
}
