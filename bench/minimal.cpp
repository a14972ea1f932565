// The yardstick of the benchmark: a plain ncurses program that draws the quiz's
// question screen (the DOS section in light grey on black with a prompt, a row
// of double lines, the message section and the status line in white on blue)
// and echoes typed characters at the prompt. Twenty such screens, each ended by
// Enter or a function key and then one key at the pause, after which it exits.
// Light grey on black is declared the default colours, so it is colour pair 0
// and a typed character there costs one byte.
#include <curses.h>

#include <clocale>

namespace {

constexpr int PROMPT_ROW = 1; // 0-based: row 2 of the screen
constexpr int INPUT_COL = 3;  // one blank after "A>"
constexpr int LINE_CELLS = 70;
constexpr int QUESTIONS = 20;

attr_t message_attr = A_REVERSE;
short message_pair = 0;

void draw_question(int question) {
    erase();
    mvaddstr(PROMPT_ROW, 0, "A>");

    attrset(message_attr | COLOR_PAIR(message_pair));
    for (int row = 20; row < 25; ++row)
        mvhline(row, 0, ' ' | message_attr | COLOR_PAIR(message_pair), 80);
    cchar_t double_line;
    setcchar(&double_line, L"\u2550", message_attr, message_pair, nullptr);
    mvhline_set(19, 0, &double_line, 80);
    mvaddstr(20, 0, "Assume you have just booted your computer on Drive A and that there is a");
    mvaddstr(21, 0, "hard drive installed as Drive C.  Log onto Drive C.");
    mvprintw(24, 0, "Questions answered: %d   Questions Left: %d   This is Question: %d",
             question - 1, QUESTIONS + 1 - question, question);
    attrset(A_NORMAL);

    move(PROMPT_ROW, INPUT_COL);
    refresh();
}

// Overwrite editing on a line of 70 cells, as the quiz does; Esc blanks it.
void edit_line() {
    int cursor = 0;
    for (;;) {
        int c = getch();
        if (c == '\r' || c == '\n' || c == KEY_ENTER || (c >= KEY_F(1) && c <= KEY_F(12)))
            return;
        if (c == 27) {
            mvprintw(PROMPT_ROW, INPUT_COL, "%*s", LINE_CELLS, "");
            cursor = 0;
        } else if (c >= 32 && c <= 126) {
            mvaddch(PROMPT_ROW, INPUT_COL + cursor, static_cast<chtype>(c));
            if (cursor < LINE_CELLS - 1)
                ++cursor;
        } else {
            continue;
        }
        move(PROMPT_ROW, INPUT_COL + cursor);
        refresh();
    }
}

void pause_for_key() {
    mvhline(24, 0, ' ' | message_attr | COLOR_PAIR(message_pair), 80);
    attrset(message_attr | COLOR_PAIR(message_pair));
    mvaddstr(24, 0, "Press Any Key to Continue.");
    attrset(A_NORMAL);
    move(24, 28);
    refresh();
    getch();
}

} // namespace

int main() {
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        const bool bright = COLORS >= 16;
        init_pair(1, bright ? 15 : COLOR_WHITE, COLOR_BLUE);
        message_pair = 1;
        message_attr = bright ? A_NORMAL : A_BOLD;
    }
    for (int question = 1; question <= QUESTIONS; ++question) {
        draw_question(question);
        edit_line();
        pause_for_key();
    }
    endwin();
    return 0;
}
