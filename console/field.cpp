// The form field editor: the name and number fields, the yes/no answers, the
// report file name and the report menu's invisible key field. The caller owns
// the buffer (cells 0..last and a terminator) and judges what it holds; the
// editor only filters keys by the field's type and tells which key ended it.
#include "console/field.h"

#include "console/screen.h"
#include "platform/keyboard.h"

#include <cstring>

namespace {

// Position 13 of a key map stands for Esc.
constexpr int16_t ESC_POSITION = 13;

// Nothing returned yet: the edit goes on.
constexpr int16_t KEEP_EDITING = -1;

struct field_kind {
    int16_t base;
    bool navigate;
    bool show_only;
    bool no_cursor;
};

// The modifiers are taken off from the largest down, so that 1103 is
// navigate + no cursor + hidden.
field_kind take_apart(int16_t type) {
    field_kind kind = {type, false, false, false};
    if (kind.base >= FIELD_NAVIGATE) {
        kind.base = static_cast<int16_t>(kind.base - FIELD_NAVIGATE);
        kind.navigate = true;
    }
    if (kind.base >= FIELD_SHOW_ONLY) {
        kind.base = static_cast<int16_t>(kind.base - FIELD_SHOW_ONLY);
        kind.show_only = true;
    }
    if (kind.base >= FIELD_NO_CURSOR) {
        kind.base = static_cast<int16_t>(kind.base - FIELD_NO_CURSOR);
        kind.no_cursor = true;
    }
    if (kind.base > FIELD_YES_NO)
        kind.base = FIELD_UPPER;
    return kind;
}

// "Y" in position n (1-based) of the map lets the key end the edit. A map
// shorter than n leaves the key without a say, as its terminator is no "Y".
bool key_allowed(const char* keys, int16_t position) {
    return std::strlen(keys) >= static_cast<size_t>(position) && keys[position - 1] == 'Y';
}

struct field_edit {
    char* buf;
    int16_t last;
    int16_t col;
    int16_t row;
    int16_t page;
    int16_t fg;
    int16_t bg;
    const char* keys;
    field_kind kind;
    int16_t cursor;

    void redraw() {
        if (kind.base != FIELD_HIDDEN)
            write_at(page, fg, bg, row, col, buf);
    }

    void delete_at_cursor() {
        for (int16_t i = cursor; i < last; ++i)
            buf[i] = buf[i + 1];
        buf[last] = ' ';
        redraw();
    }

    void insert_at_cursor() {
        for (int16_t i = last; i > cursor; --i)
            buf[i] = buf[i - 1];
        buf[cursor] = ' ';
        redraw();
    }

    int16_t last_non_blank() const {
        for (int16_t i = last; i >= 0; --i)
            if (buf[i] != ' ')
                return i;
        return 0;
    }

    void left() { cursor = cursor == 0 ? last : static_cast<int16_t>(cursor - 1); }
    void right() { cursor = cursor == last ? 0 : static_cast<int16_t>(cursor + 1); }

    int16_t printable(int16_t c) {
        if (kind.base != FIELD_HIDDEN) {
            if (kind.base == FIELD_DIGITS && (c < '0' || c > '9'))
                return KEEP_EDITING;
            if (kind.base != FIELD_ANY && kind.base != FIELD_DIGITS && c >= 'a' && c <= 'z')
                c = static_cast<int16_t>(c - 'a' + 'A');
            if (kind.base == FIELD_MARK && c != 'X' && c != ' ')
                return KEEP_EDITING;
            if (kind.base == FIELD_YES_NO && c != 'Y' && c != 'N')
                return KEEP_EDITING;
            echo_char(c);
        }
        buf[cursor] = static_cast<char>(c);
        if (cursor == last) {
            if (kind.navigate)
                return FIELD_NEXT;
            cursor = 0;
        } else {
            ++cursor;
        }
        return KEEP_EDITING;
    }

    // Backspace, Tab and Esc arrive as plain codes; every other key the
    // editor knows comes as 0 and an extended code.
    int16_t plain_key(int16_t c) {
        switch (c) {
        case KB_BACKSPACE:
            if (kind.base != FIELD_YES_NO) {
                left();
                delete_at_cursor();
            }
            return KEEP_EDITING;
        case KB_TAB:
            return kind.navigate ? FIELD_NEXT : KEEP_EDITING;
        case KB_ESC:
            return key_allowed(keys, ESC_POSITION) ? FIELD_ESCAPE : KEEP_EDITING;
        default:
            return KEEP_EDITING;
        }
    }

    int16_t extended_key(int16_t code) {
        if (code >= EXT_F1 && code <= EXT_F10) {
            auto n = static_cast<int16_t>(code - EXT_F1 + FIELD_F1);
            return key_allowed(keys, n) ? n : KEEP_EDITING;
        }
        switch (code) {
        case EXT_F11:
            return key_allowed(keys, FIELD_F11) ? FIELD_F11 : KEEP_EDITING;
        case EXT_F12:
            return key_allowed(keys, FIELD_F12) ? FIELD_F12 : KEEP_EDITING;
        case EXT_DEL:
            if (kind.base != FIELD_YES_NO)
                delete_at_cursor();
            return KEEP_EDITING;
        case EXT_INS:
            if (kind.base != FIELD_YES_NO)
                insert_at_cursor();
            return KEEP_EDITING;
        case EXT_HOME:
            cursor = 0;
            return KEEP_EDITING;
        case EXT_END:
            cursor = last_non_blank();
            return KEEP_EDITING;
        case EXT_LEFT:
            left();
            return KEEP_EDITING;
        case EXT_RIGHT:
            right();
            return KEEP_EDITING;
        case EXT_DOWN:
            return kind.navigate ? FIELD_NEXT : KEEP_EDITING;
        case EXT_SHIFT_TAB:
        case EXT_UP:
            return kind.navigate ? FIELD_PREVIOUS : KEEP_EDITING;
        default:
            return KEEP_EDITING;
        }
    }
};

} // namespace

int16_t edit_field(char* buf, int16_t last, int16_t col, int16_t row, int16_t page, int16_t fg,
                   int16_t bg, key_map keys, field_type type) {
    field_edit edit = {buf, last, col, row, page, fg, bg, keys, take_apart(type), 0};

    // A hidden field is a strip of blanks; its content is never on screen.
    if (edit.kind.base == FIELD_HIDDEN)
        paint_strip(page, bg, row, col, 1, static_cast<int16_t>(last + 1));
    else
        write_at(page, fg, bg, row, col, buf);
    if (edit.kind.show_only)
        return FIELD_SHOWN;

    // Left as set when the edit ends: the next screen decides.
    set_cursor_shown(edit.kind.no_cursor ? 0 : 1);
    move_cursor(row, col);

    for (;;) {
        int16_t c = read_key();
        if (c == KB_ENTER)
            return FIELD_ENTER;
        int16_t result;
        if (c == 0)
            result = edit.extended_key(read_key());
        else if (c == KB_BACKSPACE || c == KB_TAB || c == KB_ESC)
            result = edit.plain_key(c);
        else if (c >= 32 && c <= 126)
            result = edit.printable(c);
        else
            continue; // control codes, Ctrl-C and codes above 126 do nothing
        if (result != KEEP_EDITING)
            return result;
        move_cursor(row, static_cast<int16_t>(col + edit.cursor));
    }
}
