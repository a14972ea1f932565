// The text-screen service and the video BIOS calls, on the video memory.
// Nothing here talks to a terminal except through the display door
// (platform/backend.h): setting a mode opens the display, text rows ask it
// for a size, restoring the start mode closes it.
#include "platform/video.h"

#include "platform/backend.h"

#include <array>

video_memory video;

namespace {

void changed() {
    ++video.generation;
}

uint8_t current_attr() {
    return static_cast<uint8_t>(((video.text_bg & 0x0F) << 4) | (video.text_fg & 0x0F));
}

bool valid_page(int16_t page) {
    return page >= 0 && page < VIDEO_PAGES;
}

// Columns col .. col + count - 1 of a row (1-based) were written.
void touch(int page, int row, int col, int count) {
    int end = col - 1 + count > VIDEO_COLS ? VIDEO_COLS : col - 1 + count;
    if (count <= 0 || col < 1 || end <= col - 1)
        return;
    auto from = static_cast<uint8_t>(col - 1);
    auto to = static_cast<uint8_t>(end);
    video_span& span = video.touched[page][row - 1];
    if (span.from >= span.to) {
        span = {from, to};
        return;
    }
    if (from < span.from)
        span.from = from;
    if (to > span.to)
        span.to = to;
}

void touch_all(int page) {
    for (video_span& span : video.touched[page])
        span = {0, VIDEO_COLS};
}

// Called before a page is written.
void fill(int page) {
    if (video.filled[page])
        return;
    touch_all(page);
    for (auto& row : video.cells[page])
        for (auto& cell : row)
            cell = VIDEO_BLANK;
    video.filled[page] = true;
}

// Every page blank again, to be filled when next written.
void blank_pages() {
    for (int p = 0; p < VIDEO_PAGES; ++p) {
        video.filled[p] = false;
        touch_all(p);
    }
}

// The two BIOS writes: `count` cells from the cursor of `page`, which stays;
// each cell's attribute set to `attr`, or kept with KEEP_ATTR.
constexpr int16_t KEEP_ATTR = -1;

void write_at_cursor(int16_t page, uint8_t ch, int16_t attr, int16_t count) {
    if (!valid_page(page))
        return;
    video_position pos = video.cursor[page];
    fill(page);
    touch(page, pos.row, pos.col, count);
    // The BIOS fills on along the row; this program never crosses the row end.
    video_cell* row = video.cells[page][pos.row - 1];
    for (int i = 0; i < count && pos.col + i <= VIDEO_COLS; ++i) {
        video_cell& cell = row[pos.col - 1 + i];
        cell.ch = ch;
        if (attr != KEEP_ATTR)
            cell.attr = static_cast<uint8_t>(attr);
    }
    changed();
}

} // namespace

// The cells are left to blank_pages, so that pages never used stay untouched.
void vt_reset() {
    uint32_t generation = video.generation;
    for (auto& pos : video.cursor)
        pos = {1, 1};
    video.active_page = 0;
    video.visible_page = 0;
    video.cursor_shape = CURSOR_NORMAL_COLOUR;
    video.border = 0;
    video.text_fg = 7;
    video.text_bg = 0;
    video.wrap = true;
    video.text_rows = 25;
    video.mode = 0;
    video.start_mode = 0;
    blank_pages();
    video.generation = generation;
    changed();
}

void vt_set_active_page(int16_t page) {
    if (valid_page(page))
        video.active_page = page;
}

int16_t vt_get_active_page() {
    return video.active_page;
}

void vt_set_visible_page(int16_t page) {
    if (valid_page(page)) {
        touch_all(page); // what the terminal shows is another page
        video.visible_page = page;
        changed();
    }
}

void vt_set_text_position(int16_t row, int16_t col) {
    if (row < 1)
        row = 1;
    if (row > VIDEO_ROWS)
        row = VIDEO_ROWS;
    if (col < 1)
        col = 1;
    if (col > VIDEO_COLS)
        col = VIDEO_COLS;
    video.cursor[video.active_page] = {row, col};
    changed();
}

void vt_set_text_colour(int16_t colour) {
    video.text_fg = static_cast<int16_t>(colour & 0x0F);
}

void vt_set_background(int16_t colour) {
    video.text_bg = static_cast<int16_t>(colour & 0x0F);
}

// With wrapping off, text that reaches column 80 is cut there and the position
// stays on the last column; with wrapping on it goes on at the next row, and
// what would fall below row 25 is dropped (nothing here ever scrolls).
void vt_output_text(const char* text) {
    video_position& pos = video.cursor[video.active_page];
    fill(video.active_page);
    bool past_end = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (past_end) {
            if (!video.wrap)
                break;
            if (pos.row == VIDEO_ROWS)
                break;
            ++pos.row;
            pos.col = 1;
            past_end = false;
        }
        video.cells[video.active_page][pos.row - 1][pos.col - 1] = {*p, current_attr()};
        touch(video.active_page, pos.row, pos.col, 1);
        if (pos.col == VIDEO_COLS)
            past_end = true;
        else
            ++pos.col;
    }
    changed();
}

// Blanks in the current background; the foreground of a cleared cell is light
// grey, as a BIOS scroll with attribute 07h leaves it.
void vt_clear_screen() {
    uint8_t attr = static_cast<uint8_t>(((video.text_bg & 0x0F) << 4) | 0x07);
    int16_t page = video.active_page;
    touch_all(page);
    video.cursor[page] = {1, 1};
    // Black is what a page never written reads as: it stays unwritten.
    if (attr == VIDEO_BLANK.attr) {
        video.filled[page] = false;
        changed();
        return;
    }
    video.filled[page] = true;
    for (auto& row : video.cells[page])
        for (auto& cell : row)
            cell = {' ', attr};
    changed();
}

uint16_t vt_get_cursor_shape() {
    return video.cursor_shape;
}

void vt_set_cursor_shape(uint16_t shape) {
    video.cursor_shape = shape;
    changed();
}

void vt_set_wrap(bool on) {
    video.wrap = on;
}

void vt_set_text_rows(int16_t rows) {
    video.text_rows = rows;
    display.door->ask_rows(rows);
}

// The window is always the whole 80 x 25 screen in this program; positions are
// therefore screen positions and nothing needs to be kept.
void vt_set_text_window(int16_t, int16_t, int16_t, int16_t) {}

int16_t vt_set_video_mode(int16_t mode) {
    if (!display.door->open())
        return 0;
    if (mode == 3 && !display.colour)
        return 0;
    if (mode != 3 && mode != 7)
        return 0;
    video.mode = mode;
    video.cursor_shape = mode == 7 ? CURSOR_NORMAL_MONO : CURSOR_NORMAL_COLOUR;
    for (auto& pos : video.cursor)
        pos = {1, 1};
    video.active_page = 0;
    video.visible_page = 0;
    blank_pages();
    changed();
    return 1;
}

void vt_restore_start_mode() {
    video.mode = video.start_mode;
    display.door->close();
    changed();
}

int16_t vt_get_text_rows() {
    if (video.mode != 0)
        return video.text_rows;
    return display.door->rows();
}

void bios_write_char_attr(int16_t page, uint8_t ch, uint8_t attr, int16_t count) {
    write_at_cursor(page, ch, attr, count);
}

void bios_write_char(int16_t page, uint8_t ch, int16_t count) {
    write_at_cursor(page, ch, KEEP_ATTR, count);
}

const video_cell* vt_row(int page, int row) {
    static constexpr auto BLANK_ROW = [] {
        std::array<video_cell, VIDEO_COLS> cells{};
        for (video_cell& cell : cells)
            cell = VIDEO_BLANK;
        return cells;
    }();
    return video.filled[page] ? video.cells[page][row] : BLANK_ROW.data();
}

void bios_set_border(int16_t colour) {
    video.border = static_cast<int16_t>(colour & 0x0F);
    changed();
}
