// Which stand-in display and keyboard the platform layer is wired to: the real
// terminal (ncurses), or the in-memory test backend whose keys come from a script.
#pragma once

#include <cstdint>

enum class backend_kind { terminal, script };

struct display_model {
    backend_kind kind;
    bool usable; // a display exists at all (script backend: set by the test)
    bool colour; // mode 3 can be set
    int16_t rows_at_start;
};

extern display_model display;

// Selects the in-memory backend: no terminal, keys from the script queue.
void use_script_backend(bool usable = true, bool colour = true, int16_t rows_at_start = 25);
