// The curses side of the renderer and its pure helpers.
#include "platform/tt_render.h"

#include "platform/video.h"
#include "platform/vt_charset.h"

#include <cstdio>
#include <cstring>
#include <curses.h>

namespace {

// What the renderer knows of the terminal and of what it last drew.
struct {
    bool utf8;
    tt_colour_depth depth;
    bool valid; // curses' picture matches the terminal, and the video memory's marks hold
    // The attribute the last cell of each row was drawn with, which the
    // blanks at the start of the next row can go on in.
    uint8_t row_end[VIDEO_ROWS];
    // Colour pairs are declared when first drawn: most screens use a handful.
    uint8_t declared[256 / 8];
    cchar_t last_made;
    uint8_t last_made_ch, last_made_attr;
    bool last_made_valid;
    int rows, cols;           // curses size the page was drawn for
    int term_rows, term_cols; // the terminal's own size, for the notice
    int16_t border;
    bool notice; // the notice is on the terminal
    uint32_t generation;
} render_state;

// Pairs in the natural order bg * n + fg, with the pairs of light grey on black
// and black on black swapped, so the first is 0 and the mapping stays one to one.
short pair_number(int fg, int bg, tt_colour_depth depth) {
    int n = depth == tt_colour_depth::sixteen ? bg * 16 + fg : (bg & 7) * 8 + (fg & 7);
    if (n == 7)
        return 0;
    if (n == 0)
        return 7;
    return static_cast<short>(n);
}

void declare_pair(short pair, uint8_t attr) {
    if (pair == 0 || (render_state.declared[pair / 8] & (1 << (pair % 8))) != 0)
        return;
    int mask = render_state.depth == tt_colour_depth::sixteen ? 0x0F : 0x07;
    init_pair(pair, tt_curses_colour(attr & mask), tt_curses_colour((attr >> 4) & mask));
    render_state.declared[pair / 8] =
        static_cast<uint8_t>(render_state.declared[pair / 8] | (1 << (pair % 8)));
}

cchar_t make_cell(uint8_t ch, uint8_t attr) {
    // Runs of one cell (blanks, lines) are common: the last one is kept.
    if (render_state.last_made_valid && render_state.last_made_ch == ch &&
        render_state.last_made_attr == attr)
        return render_state.last_made;
    tt_style style = tt_style_for(attr, render_state.depth);
    if (render_state.depth != tt_colour_depth::none)
        declare_pair(style.pair, attr);
    attr_t a = A_NORMAL;
    if (style.bold)
        a |= A_BOLD;
    if (style.reverse)
        a |= A_REVERSE;
    wchar_t text[2] = {static_cast<wchar_t>(tt_glyph(ch, render_state.utf8)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, a, style.pair, nullptr);
    render_state.last_made = cell;
    render_state.last_made_ch = ch;
    render_state.last_made_attr = attr;
    render_state.last_made_valid = true;
    return cell;
}

void draw_notice() {
    erase();
    char line[128];
    cchar_t cells[128];
    for (int i = 0; i < TT_NOTICE_LINES && i < LINES; ++i) {
        tt_notice_line(i, render_state.term_rows, render_state.term_cols, line, sizeof line);
        int n = 0;
        for (; line[n] != '\0'; ++n)
            cells[n] = make_cell(static_cast<uint8_t>(line[n]), 0x07);
        // As for the page: the string form stores the bottom-right cell too
        // (a one-row terminal has nothing else) and never scrolls.
        mvadd_wchnstr(i, 0, cells, n);
    }
    curs_set(0);
    render_state.notice = true;
}

// Cells right of and below the 80 x 25 screen, in the border colour. A line
// drawn this way never moves the cursor, so nothing scrolls.
void draw_border() {
    cchar_t blank = make_cell(' ', static_cast<uint8_t>((render_state.border & 0x0F) << 4 | 7));
    for (int y = 0; y < LINES; ++y) {
        int x = y < VIDEO_ROWS ? VIDEO_COLS : 0;
        if (x < COLS)
            mvhline_set(y, x, &blank, COLS - x);
    }
}

// Printable ASCII is never blank; only the other codes need their glyph.
bool is_blank(uint8_t ch) {
    return ch == ' ' || ((ch < 0x21 || ch > 0x7E) && tt_glyph(ch, render_state.utf8) == U' ');
}

// The attribute a cell is drawn with. A blank shows only its background, so on
// a colour terminal it takes the foreground of the text before it on the same
// background (a row of blanks goes on from the row above), or else of the text
// after it: a run of blanks between words then needs no colour change. Without
// colours a lit background is reverse video, where the foreground shows.
uint8_t shown_attr(const video_cell* cells, int row, int col) {
    uint8_t attr = cells[col].attr;
    if (render_state.depth == tt_colour_depth::none || !is_blank(cells[col].ch))
        return attr;
    uint8_t bg = attr & 0xF0;
    auto with_fg_of = [bg](uint8_t other) { return static_cast<uint8_t>(bg | (other & 0x0F)); };
    int c = col - 1;
    for (; c >= 0 && (cells[c].attr & 0xF0) == bg; --c)
        if (!is_blank(cells[c].ch))
            return with_fg_of(cells[c].attr);
    if (c < 0 && row > 0 && (render_state.row_end[row - 1] & 0xF0) == bg)
        return with_fg_of(render_state.row_end[row - 1]);
    for (c = col + 1; c < VIDEO_COLS && (cells[c].attr & 0xF0) == bg; ++c)
        if (!is_blank(cells[c].ch))
            return with_fg_of(cells[c].attr);
    return attr;
}

// Only the cells the video memory marks as written are drawn; curses compares
// them with what the terminal shows and sends what differs. A typed character
// is then one cell of work.
void draw_page() {
    int page = video.visible_page;
    cchar_t run[VIDEO_COLS];
    for (int row = 0; row < VIDEO_ROWS; ++row) {
        video_span span = video.touched[page][row];
        video.touched[page][row] = {0, 0};
        if (!render_state.valid)
            span = {0, VIDEO_COLS};
        if (span.from >= span.to)
            continue;
        const video_cell* cells = vt_row(page, row);
        int n = 0;
        uint8_t before = 0;
        for (int col = span.from; col < span.to; ++col) {
            // A blank after a cell of its background goes on in that cell's colours.
            uint8_t shown = n > 0 && is_blank(cells[col].ch) &&
                                    (before & 0xF0) == (cells[col].attr & 0xF0) &&
                                    render_state.depth != tt_colour_depth::none
                                ? before
                                : shown_attr(cells, row, col);
            run[n++] = make_cell(cells[col].ch, shown);
            before = shown;
        }
        if (span.to == VIDEO_COLS)
            render_state.row_end[row] = before;
        // The string form writes cells without moving the cursor, so the
        // bottom-right cell is stored like any other and nothing scrolls.
        mvadd_wchnstr(row, span.from, run, n);
    }
}

void place_cursor() {
    const video_position& pos = video.cursor[video.visible_page];
    // Bit 5 of the start scan line switches the cursor off; 0x2000 is the usual form.
    bool hidden = (video.cursor_shape & CURSOR_HIDDEN) != 0;
    move(pos.row - 1, pos.col - 1);
    curs_set(hidden ? 0 : 1);
}

} // namespace

tt_style tt_style_for(uint8_t attr, tt_colour_depth depth) {
    int fg = attr & 0x0F;
    int bg = attr >> 4;
    switch (depth) {
    case tt_colour_depth::sixteen:
        return {pair_number(fg, bg, depth), false, false};
    case tt_colour_depth::eight:
        return {pair_number(fg, bg, depth), fg >= 8, false};
    default:
        return {0, fg >= 8, (bg & 7) != 0};
    }
}

short tt_curses_colour(int pc_colour) {
    static constexpr short ORDER[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return static_cast<short>(ORDER[pc_colour & 7] + (pc_colour & 8));
}

tt_layout tt_layout_for(int rows, int cols) {
    bool fits = rows >= VIDEO_ROWS && cols >= VIDEO_COLS;
    return {fits, fits && (rows > VIDEO_ROWS || cols > VIDEO_COLS),
            rows < 1             ? 1
            : rows > TT_MAX_ROWS ? TT_MAX_ROWS
                                 : rows,
            cols < 1             ? 1
            : cols > TT_MAX_COLS ? TT_MAX_COLS
                                 : cols};
}

void tt_notice_line(int line, int rows, int cols, char* out, int size) {
    char text[128];
    switch (line) {
    case 0:
        std::snprintf(text, sizeof text, "Tarvik needs an %dx%d terminal;", VIDEO_COLS, VIDEO_ROWS);
        break;
    case 1:
        std::snprintf(text, sizeof text, "this one is %dx%d.", cols, rows);
        break;
    default:
        std::snprintf(text, sizeof text, "Make it larger, or press Ctrl-C to leave.");
        break;
    }
    int keep = cols < size - 1 ? cols : size - 1;
    std::snprintf(out, static_cast<size_t>(size), "%.*s", keep < 0 ? 0 : keep, text);
}

char32_t tt_glyph(uint8_t code, bool utf8) {
    return utf8 ? vt_unicode(code) : static_cast<char32_t>(vt_ascii(code));
}

tt_colour_depth tt_render_start(bool utf8, bool want_colour) {
    std::memset(&render_state, 0, sizeof render_state);
    render_state.utf8 = utf8;
    render_state.depth = tt_colour_depth::none;
    if (want_colour && has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 256)
            render_state.depth = tt_colour_depth::sixteen;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64)
            render_state.depth = tt_colour_depth::eight;
    }
    if (render_state.depth != tt_colour_depth::none)
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    // A new curses screen is what the terminal shows: the first sync draws
    // what the video memory marks as written.
    for (uint8_t& end : render_state.row_end)
        end = 0x07;
    render_state.rows = LINES;
    render_state.cols = COLS;
    render_state.valid = true;
    return render_state.depth;
}

void tt_render_resize(int rows, int cols) {
    render_state.term_rows = rows;
    render_state.term_cols = cols;
    tt_layout layout = tt_layout_for(rows, cols);
    resizeterm(layout.rows, layout.cols);
}

void tt_render_invalidate() {
    render_state.valid = false;
    clearok(curscr, TRUE);
}

bool tt_render_fits() {
    return tt_layout_for(LINES, COLS).fits;
}

void tt_render_sync() {
    bool resized = LINES != render_state.rows || COLS != render_state.cols;
    if (render_state.valid && !resized && video.generation == render_state.generation)
        return;
    render_state.generation = video.generation;
    if (resized) {
        render_state.valid = false;
        render_state.rows = LINES;
        render_state.cols = COLS;
    }
    tt_layout layout = tt_layout_for(LINES, COLS);
    if (!layout.fits) {
        if (!render_state.valid || !render_state.notice)
            draw_notice();
        render_state.valid = true;
        refresh();
        return;
    }
    if (render_state.notice) {
        render_state.notice = false;
        render_state.valid = false;
        erase();
    }
    if (layout.border && (!render_state.valid || render_state.border != video.border)) {
        render_state.border = video.border;
        draw_border();
    }
    draw_page();
    render_state.valid = true;
    place_cursor();
    refresh();
}
