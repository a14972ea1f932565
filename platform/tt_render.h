// The terminal renderer: shows the visible page of the video memory and its
// cursor through curses, and nothing else. Each sync draws only the cells the
// video memory marks as written since the last, and curses' own diffing then
// sends only what changed, so a typed character costs about one cell of output.
#pragma once

#include <cstdint>

enum class tt_colour_depth { none, eight, sixteen };

// How one cell attribute (background * 16 + foreground) is shown.
struct tt_style {
    short pair;
    bool bold;    // the bright half of the foregrounds on an 8-colour terminal
    bool reverse; // a lit background on a terminal without colours
};

// Colour pairs are numbered so that light grey on black, the colours of every
// blank cell and of most text, is pair 0: curses falls back to pair 0 after
// each refresh, so with any other pair each echoed character would cost a
// colour change.
tt_style tt_style_for(uint8_t attr, tt_colour_depth depth);
// The curses colour number of a PC colour 0-15 (the PC counts blue first,
// curses red first).
short tt_curses_colour(int pc_colour);

// The most rows and columns curses is asked to keep, whatever the window: it
// holds several copies of every cell, and its sizes are 16-bit. The screen and
// a border around it fit well within this.
constexpr int TT_MAX_ROWS = 200;
constexpr int TT_MAX_COLS = 300;
static_assert(TT_MAX_ROWS > 25 && TT_MAX_COLS > 80 && TT_MAX_ROWS < 32768 && TT_MAX_COLS < 32768);

// How the 80 x 25 screen sits in a terminal of rows x cols.
struct tt_layout {
    bool fits;   // at least 80 x 25; else only the notice is shown
    bool border; // larger: the rest is painted in the border colour
    int rows;    // the part of the terminal curses keeps and draws
    int cols;
};
tt_layout tt_layout_for(int rows, int cols);
constexpr int TT_NOTICE_LINES = 3;
// Line `line` of the notice shown while the terminal is too small, cut to
// the terminal's width.
void tt_notice_line(int line, int rows, int cols, char* out, int size);

// The glyph shown for a code page 437 code.
char32_t tt_glyph(uint8_t code, bool utf8);

// Set up colours for the open curses screen; returns the depth in use.
tt_colour_depth tt_render_start(bool utf8, bool want_colour);
// The terminal is now rows x cols: curses is resized to the part the layout
// draws, and the notice names the real size.
void tt_render_resize(int rows, int cols);
// Draws what changed since the last sync (everything after tt_render_invalidate).
void tt_render_sync();
// The terminal's picture can no longer be trusted (resize, resume): redraw all.
void tt_render_invalidate();
// False while the terminal is too small to show the screen.
bool tt_render_fits();
