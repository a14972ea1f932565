// Which stand-in display and keyboard the platform layer is wired to: the real
// terminal (ncurses), or the in-memory test backend whose keys come from a script.
#pragma once

#include <cstdint>

enum class backend_kind { terminal, script };

// Why the real terminal could not be opened, for the message that says what to fix.
enum class display_fault {
    none,
    input_not_terminal,
    output_not_terminal,
    term_unset,
    term_unknown,
    no_cursor_addressing,
    not_opened, // the terminal's settings or a pipe could not be had
};

struct display_model {
    backend_kind kind;
    bool usable; // a display exists at all (script backend: set by the test)
    bool colour; // mode 3 can be set
    int16_t rows_at_start;
    display_fault fault;
};

extern display_model display;

// Selects the in-memory backend: no terminal, keys from the script queue.
void use_script_backend(bool usable = true, bool colour = true, int16_t rows_at_start = 25);
