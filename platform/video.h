// Video memory of the stand-in PC: four text pages of 25 x 80 cells, each cell a
// code page 437 character and an attribute byte (background * 16 + foreground),
// one cursor per page, the active and visible page, cursor shape, border colour,
// the current text colours and the wrapping switch.
//
// This memory is the one truth about the screen. The text-screen operations
// (vt_*) and the three video BIOS calls (bios_*) write into it; the terminal
// renderer (platform/terminal.h) only shows the visible page, and tests read it
// directly. Rows and columns are 1-based, as the callers pass them.
#pragma once

#include <cstdint>

constexpr int VIDEO_PAGES = 4;
constexpr int VIDEO_ROWS = 25;
constexpr int VIDEO_COLS = 80;
constexpr uint16_t CURSOR_HIDDEN = 0x2000;
constexpr uint16_t CURSOR_NORMAL_COLOUR = 0x0607;
constexpr uint16_t CURSOR_NORMAL_MONO = 0x0B0C;

// The sixteen text-mode colours of an attribute's foreground (the first eight
// also of its background).
enum text_colour : int16_t {
    TEXT_BLACK,
    TEXT_BLUE,
    TEXT_GREEN,
    TEXT_CYAN,
    TEXT_RED,
    TEXT_MAGENTA,
    TEXT_BROWN,
    TEXT_LIGHT_GREY,
    TEXT_DARK_GREY,
    TEXT_LIGHT_BLUE,
    TEXT_LIGHT_GREEN,
    TEXT_LIGHT_CYAN,
    TEXT_LIGHT_RED,
    TEXT_LIGHT_MAGENTA,
    TEXT_YELLOW,
    TEXT_WHITE
};

struct video_cell {
    uint8_t ch;
    uint8_t attr;
};

struct video_position {
    int16_t row; // 1..25
    int16_t col; // 1..80
};

struct video_span {
    uint8_t from, to;
};

struct video_memory {
    bool filled[VIDEO_PAGES];
    // The columns of each row written since the renderer last drew the page,
    // 0-based from..to-1 (nothing when from >= to): the renderer draws only
    // these, and takes them back as drawn.
    video_span touched[VIDEO_PAGES][VIDEO_ROWS];
    video_position cursor[VIDEO_PAGES];
    int16_t active_page;
    int16_t visible_page;
    uint16_t cursor_shape;
    int16_t border;
    int16_t text_fg;
    int16_t text_bg;
    bool wrap;
    int16_t text_rows;
    int16_t mode;       // 3 colour, 7 monochrome, 0 before the program set one
    int16_t start_mode; // the mode found at start, restored at the end
    // Bumped on every change, so the renderer can tell when there is nothing to do.
    uint32_t generation;
    // A page is filled with blanks when it is first written; until then it
    // reads as blank (vt_cell, vt_row) and its memory is never touched: most
    // runs write to one or two of the four pages.
    video_cell cells[VIDEO_PAGES][VIDEO_ROWS][VIDEO_COLS];
};

extern video_memory video;

// Puts the memory into its power-on state: blank pages, cursors at 1,1, page 0.
void vt_reset();

// Text-screen operations.
void vt_set_active_page(int16_t page);
int16_t vt_get_active_page();
void vt_set_visible_page(int16_t page);
void vt_set_text_position(int16_t row, int16_t col);
void vt_set_text_colour(int16_t colour);
void vt_set_background(int16_t colour);
void vt_output_text(const char* text);
void vt_clear_screen();
uint16_t vt_get_cursor_shape();
void vt_set_cursor_shape(uint16_t shape);
void vt_set_wrap(bool on);
void vt_set_text_rows(int16_t rows);
void vt_set_text_window(int16_t top, int16_t left, int16_t bottom, int16_t right);
// Returns nonzero on success. Mode 3 is refused when the display has no colour.
int16_t vt_set_video_mode(int16_t mode);
void vt_restore_start_mode();
int16_t vt_get_text_rows();

// Video BIOS, interrupt 10h.
// AH=09h: character and attribute at the cursor of `page`, `count` times, cursor stays.
void bios_write_char_attr(int16_t page, uint8_t ch, uint8_t attr, int16_t count);
// AH=0Ah: character only at the cursor of `page`, `count` times, cursor stays.
void bios_write_char(int16_t page, uint8_t ch, int16_t count);
// AH=0Bh: border (overscan) colour.
void bios_set_border(int16_t colour);

constexpr video_cell VIDEO_BLANK = {' ', 0x07};

// The 80 cells of one row of a page (0-based), for the renderer.
const video_cell* vt_row(int page, int row);

// Cell access for tests (1-based).
inline const video_cell& vt_cell(int page, int row, int col) {
    return vt_row(page, row - 1)[col - 1];
}
