// The command-line editor at the simulated DOS prompt: one fixed-width line of
// blank-padded cells, always in overwrite mode, with the DOS editing keys. For a
// line that expects a function key it also reports that key, and writes a note
// of any other function key into the line.
#include "console/command_line.h"

#include "console/field.h"
#include "console/screen.h"
#include "platform/function_key_note.h"
#include "platform/keyboard.h"

#include <cstdio>

namespace {

constexpr int16_t LINE_FG = 7;
constexpr int16_t LINE_BG = 0;

struct edit_state {
    char* line;
    int16_t last;
    int16_t col;
    int16_t row;
    int16_t page;
    int16_t line_type;
    int16_t cursor;
};

void redraw(const edit_state& e) {
    write_at(e.page, LINE_FG, LINE_BG, e.row, e.col, e.line);
}

void delete_at_cursor(edit_state& e) {
    for (int16_t i = e.cursor; i < e.last; ++i)
        e.line[i] = e.line[i + 1];
    e.line[e.last] = ' ';
    if (e.line_type != FIELD_HIDDEN)
        redraw(e);
}

void insert_at_cursor(edit_state& e) {
    for (int16_t i = e.last; i > e.cursor; --i)
        e.line[i] = e.line[i - 1];
    e.line[e.cursor] = ' ';
    if (e.line_type != FIELD_HIDDEN)
        redraw(e);
}

// After the last non-blank cell, but never past the last cell.
int16_t end_position(const edit_state& e) {
    int16_t i = e.last;
    while (i >= 0 && e.line[i] == ' ')
        --i;
    if (i < 0)
        return 0;
    return i < e.last ? static_cast<int16_t>(i + 1) : e.last;
}

// The note replaces the line; the buffer holds last + 2 bytes, so a note longer
// than the line is cut rather than written past it.
void write_note(edit_state& e, const char* format, int n) {
    std::snprintf(e.line, static_cast<size_t>(e.last) + 2, format, n);
}

void type_character(edit_state& e, int16_t c) {
    if (e.line_type == FIELD_DIGITS && (c < '0' || c > '9'))
        return;
    if (e.line_type == FIELD_UPPER && c >= 'a' && c <= 'z')
        c = static_cast<int16_t>(c - 'a' + 'A');
    if (e.line_type != FIELD_HIDDEN)
        echo_char(c);
    e.line[e.cursor] = static_cast<char>(c);
    if (e.cursor < e.last)
        ++e.cursor;
}

// Returns a result when the key ends the edit, else -1.
int16_t extended_key(edit_state& e, int16_t code) {
    switch (code) {
    case EXT_DEL:
        delete_at_cursor(e);
        break;
    case EXT_INS:
        insert_at_cursor(e);
        break;
    case EXT_HOME:
        e.cursor = 0;
        break;
    case EXT_LEFT:
        if (e.cursor > 0)
            --e.cursor;
        break;
    case EXT_RIGHT:
        if (e.cursor < e.last)
            ++e.cursor;
        break;
    case EXT_END:
        e.cursor = end_position(e);
        break;
    case EXT_F11:
    case EXT_F12:
        if (e.line_type > LINE_FUNCTION_KEY) {
            write_note(e, "Function key F%d pressed.", code == EXT_F11 ? 11 : 12);
            return LINE_OTHER_KEY;
        }
        break;
    default:
        if (code >= EXT_F1 && code <= EXT_F10) {
            int16_t n = static_cast<int16_t>(code - (EXT_F1 - 1));
            if (e.line_type == LINE_FUNCTION_KEY + n)
                return LINE_EXPECTED_KEY;
            if (e.line_type > LINE_FUNCTION_KEY) {
                function_key_note(e.line, static_cast<size_t>(e.last) + 2, n);
                return LINE_OTHER_KEY;
            }
        }
        break;
    }
    return -1;
}

} // namespace

int16_t edit_command_line(char* line, int16_t last, int16_t col, int16_t row, int16_t page,
                          int16_t line_type) {
    edit_state e = {line, last, col, row, page, line_type, 0};
    fill_chars(line, static_cast<int16_t>(last + 1), ' ');
    redraw(e);
    move_cursor(row, col);
    for (;;) {
        int16_t c = read_key();
        if (c == KB_ENTER)
            return LINE_ENTER;
        if (c == 0) {
            int16_t result = extended_key(e, read_key());
            if (result >= 0)
                return result;
        } else if (c == KB_BACKSPACE) {
            if (e.cursor > 0)
                --e.cursor;
            delete_at_cursor(e);
        } else if (c == KB_ESC) {
            fill_chars(line, static_cast<int16_t>(last + 1), ' ');
            redraw(e);
            e.cursor = 0;
        } else if (c >= 32 && c <= 126) {
            type_character(e, c);
        } else {
            // Control characters, Tab, Ctrl-C and codes 128 to 255 do nothing.
            continue;
        }
        move_cursor(row, static_cast<int16_t>(col + e.cursor));
    }
}
