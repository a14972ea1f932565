// The door between the video memory and the display: one small table of the
// calls the platform layer makes to whatever shows the screen and gives the
// keys. The real terminal (ncurses, platform/terminal.h) fills it for the
// program; the in-memory backend fills it for tests, its keys from a script.
#pragma once

#include <cstdint>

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

struct display_door {
    // At a mode set: opens the display once; false when there is none.
    bool (*open)();
    // At the end: the display given back as it was found. Safe to repeat.
    void (*close)();
    // Text rows of the display before the program changed anything.
    int16_t (*rows)();
    // The text rows the program sets (25 at start, the rows found at the end).
    void (*ask_rows)(int16_t rows);
    // Shows the visible page and its cursor if anything changed.
    void (*sync)();
    // Blocks until at least one key code is queued (platform/keyboard.h).
    void (*wait_key)();
};

struct display_model {
    const display_door* door;
    bool usable; // a display exists at all (script backend: set by the test)
    bool colour; // mode 3 can be set
    int16_t rows_at_start;
    display_fault fault;
};

extern display_model display;

// Sends the screen as it stands to the display. Called before every wait that
// blocks (a key, a slow drive or file, the printer), so that no wait hides
// what was drawn before it.
void display_sync();

// Selects the in-memory backend: no terminal, keys from the script queue.
void use_script_backend(bool usable = true, bool colour = true, int16_t rows_at_start = 25);
