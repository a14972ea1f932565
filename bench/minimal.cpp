// The yardstick of the benchmark: a plain ncurses program that draws the
// screens the quiz shows in the benchmark's run (the task lines of each
// question, the pre-drawn listings, the responses to the right answers, the
// final score), in the order the keys of the run bring them, and echoes typed
// characters at the prompt. The screens are a table taken from the quiz when
// this program is built (bench/peer_screens.h); each is drawn whole after an
// erase, as a person would write it, and curses sends what changed.
// Light grey on black is declared the default colours, so it is colour pair 0
// and a typed character there costs one byte.
#include "bench/peer_screens.h"

#include <curses.h>

#include <clocale>
#include <cstring>

namespace {

constexpr int LINE_CELLS = 70;

bool colour = false;
bool bright = false;
short pairs[16][16]; // declared when first used; 0 is light grey on black
short next_pair = 1;

attr_t attrs_of(int fg, int bg) {
    if (!colour)
        return (bg != 0 ? A_REVERSE : A_NORMAL) | (fg >= 8 ? A_BOLD : A_NORMAL);
    attr_t bold = A_NORMAL;
    if (!bright) {
        bold = fg >= 8 ? A_BOLD : A_NORMAL;
        fg &= 7;
        bg &= 7;
    }
    if (fg == COLOR_WHITE && bg == COLOR_BLACK)
        return bold;
    short& pair = pairs[fg][bg];
    if (pair == 0) {
        pair = next_pair++;
        init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    }
    return bold | COLOR_PAIR(pair);
}

void draw(const peer::screen& s) {
    erase();
    for (int i = s.first_run; i < s.first_run + s.runs; ++i) {
        const peer::run& r = peer::runs[i];
        attrset(attrs_of(r.fg, r.bg));
        mvaddnstr(r.row, r.col, peer::texts + r.text, r.length);
    }
    attrset(A_NORMAL);
    curs_set(s.cursor_on ? 1 : 0);
    move(s.cursor_row, s.cursor_col);
    refresh();
}

// Overwrite editing on a line of 70 cells, as the quiz does; Esc blanks it.
void edit_line(int row, int col) {
    int cursor = 0;
    for (;;) {
        int c = getch();
        if (c == '\r' || c == '\n' || c == KEY_ENTER || (c >= KEY_F(1) && c <= KEY_F(12)))
            return;
        if (c == 27) {
            mvprintw(row, col, "%*s", LINE_CELLS, "");
            cursor = 0;
        } else if (c >= 32 && c <= 126) {
            mvaddch(row, col + cursor, static_cast<chtype>(c));
            if (cursor < LINE_CELLS - 1)
                ++cursor;
        } else {
            continue;
        }
        move(row, col + cursor);
        refresh();
    }
}

} // namespace

// The argument "unsaved" draws the run whose final score offers neither
// printing nor saving; without it, the run that saves the report.
int main(int argc, char** argv) {
    const bool unsaved = argc > 1 && std::strcmp(argv[1], "unsaved") == 0;
    const peer::script_screens& script = peer::scripts[unsaved ? 1 : 0];
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors() && start_color() == OK) {
        colour = true;
        bright = COLORS >= 16;
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    for (int i = script.first; i < script.first + script.count; ++i) {
        const peer::screen& s = peer::screens[i];
        draw(s);
        if (s.then == peer::wait::line)
            edit_line(s.cursor_row, s.cursor_col);
        else if (s.then == peer::wait::key)
            getch();
        else
            while (getch() != KEY_F(3)) {
            }
    }
    endwin();
    return 0;
}
