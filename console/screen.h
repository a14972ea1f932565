// Screen and keyboard services: the only way the rest of the program draws and
// reads keys. Rows and columns are 1-based; all numbers are 16-bit.
#pragma once

#include <cstdint>

constexpr int16_t CENTRE_COLUMN = 99;

// Cursor state kept by set_cursor_shown for the whole run.
extern int16_t cursor_shape_saved;
extern uint16_t saved_cursor_shape;

int16_t write_at(int16_t page, int16_t fg, int16_t bg, int16_t row, int16_t col, const char* text);
void clear_page(int16_t page, int16_t bg);
void show_page(int16_t page);
void paint_strip(int16_t page, int16_t bg, int16_t row, int16_t col, int16_t count, int16_t width);
void set_cursor_shown(int16_t shown);
void set_border(int16_t colour);
int16_t read_key();
void echo_char(int16_t ch);
int16_t press_any_key(int16_t page, int16_t fg, int16_t bg, int16_t row, int16_t col);
void fill_chars(char* buf, int16_t n, int16_t ch);
// The set-text-position operation, for the two editors.
void move_cursor(int16_t row, int16_t col);
