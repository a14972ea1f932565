// The ten screen and keyboard services, on the platform's text-screen service,
// video BIOS calls and DOS console input.
#include "console/screen.h"

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#include <cstring>

int16_t cursor_shape_saved = 0;
uint16_t saved_cursor_shape = 0;

int16_t write_at(int16_t page, int16_t fg, int16_t bg, int16_t row, int16_t col, const char* text) {
    if (col == CENTRE_COLUMN) {
        // From the unsigned length: a text of odd length sits half a cell left.
        size_t length = std::strlen(text);
        col = static_cast<int16_t>(40 - static_cast<int16_t>(length / 2));
    }
    vt_set_active_page(page);
    vt_set_text_position(row, col);
    vt_set_background(bg);
    vt_set_text_colour(fg);
    vt_output_text(text);
    return col;
}

void clear_page(int16_t page, int16_t bg) {
    vt_set_active_page(page);
    vt_set_background(bg);
    vt_clear_screen();
}

void show_page(int16_t page) {
    if (page > 3)
        return;
    vt_set_visible_page(page);
}

// The text position is set on the active page while the BIOS call names
// `page`; callers only ever pass the page that is active.
void paint_strip(int16_t page, int16_t bg, int16_t row, int16_t col, int16_t count, int16_t width) {
    uint8_t attr = static_cast<uint8_t>(bg * 16 + 7);
    for (int16_t i = 0; i < count; ++i) {
        vt_set_text_position(static_cast<int16_t>(row + i), col);
        bios_write_char_attr(page, ' ', attr, width);
    }
}

// The shape is taken at the first hide only, so hiding twice can never make
// the hidden shape the one to restore.
void set_cursor_shown(int16_t shown) {
    if (shown == 0) {
        if (cursor_shape_saved == 0) {
            saved_cursor_shape = vt_get_cursor_shape();
            cursor_shape_saved = 1;
        }
        vt_set_cursor_shape(CURSOR_HIDDEN);
    } else if (cursor_shape_saved == 1) {
        vt_set_cursor_shape(saved_cursor_shape);
    }
}

void set_border(int16_t colour) {
    bios_set_border(colour);
}

int16_t read_key() {
    return dos_read_key();
}

void echo_char(int16_t ch) {
    bios_write_char(vt_get_active_page(), static_cast<uint8_t>(ch), 1);
}

int16_t press_any_key(int16_t page, int16_t fg, int16_t bg, int16_t row, int16_t col) {
    write_at(page, fg, bg, row, col, "Press Any Key to Continue.");
    move_cursor(row, col == CENTRE_COLUMN ? 55 : static_cast<int16_t>(col + 28));
    set_cursor_shown(1);
    if (read_key() == 0)
        read_key();
    return 1;
}

void fill_chars(char* buf, int16_t n, int16_t ch) {
    for (int16_t i = 0; i < n; ++i)
        buf[i] = static_cast<char>(ch);
    buf[n < 0 ? 0 : n] = '\0';
}

void move_cursor(int16_t row, int16_t col) {
    vt_set_text_position(row, col);
}
