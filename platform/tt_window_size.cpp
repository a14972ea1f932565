// The terminal window's size: what the window says, the requests an
// xterm-like window honours, and the size curses is started with.
#include "platform/tt_window_size.h"

#include "platform/tt_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

namespace {

// xterm and the terminals that follow it resize their window on CSI 8 ; rows ;
// cols t. Inside tmux or screen the request would reach only the multiplexer,
// which ignores it, and other terminal types may not know it at all.
bool size_request_honoured() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0 &&
           std::getenv("TMUX") == nullptr && std::getenv("STY") == nullptr;
}

int format_size_request(char* out, size_t size, int rows, int cols) {
    int n = std::snprintf(out, size, "\033[8;%d;%dt", rows, cols);
    return n > 0 && static_cast<size_t>(n) < size ? n : 0;
}

// Keeps the environment variable `name` as found, and puts it back.
struct kept_variable {
    const char* name;
    bool had;
    char value[32];
};

kept_variable keep(const char* name) {
    kept_variable kept = {name, false, ""};
    if (const char* value = std::getenv(name)) {
        kept.had = true;
        std::snprintf(kept.value, sizeof kept.value, "%s", value);
    }
    return kept;
}

void put_back(const kept_variable& kept) {
    if (kept.had)
        setenv(kept.name, kept.value, 1);
    else
        unsetenv(kept.name);
}

void set_number(const char* name, int value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    setenv(name, number, 1);
}

} // namespace

bool tt_read_size(int& rows, int& cols) {
    winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

int tt_size_request(char* out, size_t size, int rows, int cols) {
    return format_size_request(out, size, rows, cols);
}

int tt_start_size_request(char* out, size_t size, int rows, int cols, int wanted_rows) {
    if (wanted_rows <= 0 || !size_request_honoured())
        return 0;
    if (rows >= wanted_rows && cols >= 80)
        return 0;
    return format_size_request(out, size, rows > wanted_rows ? rows : wanted_rows,
                               cols > 80 ? cols : 80);
}

// Curses sets the scroll region to the rows it keeps. In a taller terminal
// that region would outlast us, so the shell gets the whole screen back; sent
// before the alternate screen is left, as it homes the cursor.
const char* tt_whole_scroll_region(int rows) {
    if (rows <= tt_layout_for(rows, 80).rows)
        return nullptr;
    char* csr = tigetstr("csr");
    if (csr == nullptr || csr == reinterpret_cast<char*>(-1))
        return nullptr;
    return tiparm(csr, 0, rows - 1);
}

// Curses takes its size from LINES and COLUMNS before the window's: they
// hold the part of the window the layout keeps while curses starts, since a
// huge window would be allocated in full, or overflow curses' sizes.
SCREEN* tt_new_screen() {
    int rows = 0, cols = 0;
    if (!tt_read_size(rows, cols))
        return newterm(nullptr, stdout, stdin);
    kept_variable found_lines = keep("LINES");
    kept_variable found_columns = keep("COLUMNS");
    tt_layout layout = tt_layout_for(rows, cols);
    set_number("LINES", layout.rows);
    set_number("COLUMNS", layout.cols);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    put_back(found_lines);
    put_back(found_columns);
    return screen;
}
