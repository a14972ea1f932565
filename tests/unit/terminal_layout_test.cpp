// Where the 80 x 25 screen goes in a terminal of any size, how much of the
// terminal curses is asked to keep, and the notice shown while it is too small.
#include "platform/tt_render.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The most of a huge terminal that curses is asked to keep.
constexpr int MOST_ROWS = 200;
constexpr int MOST_COLS = 300;

TEST(terminal_layout, screen_border_and_the_part_curses_keeps) {
    struct {
        int rows, cols;
        bool fits, border;
        int kept_rows, kept_cols;
    } cases[] = {
        {25, 80, true, false, 25, 80},
        {24, 80, false, false, 24, 80},
        {25, 79, false, false, 25, 79},
        {80, 25, false, false, 80, 25}, // rows and columns not swapped
        {26, 80, true, true, 26, 80},
        {25, 81, true, true, 25, 81},
        {1, 1, false, false, 1, 1},
        {0, 0, false, false, 1, 1}, // a terminal that reports no size
        {MOST_ROWS, MOST_COLS, true, true, MOST_ROWS, MOST_COLS},
        {MOST_ROWS + 1, MOST_COLS + 1, true, true, MOST_ROWS, MOST_COLS},
        {10000, 10000, true, true, MOST_ROWS, MOST_COLS},
        {40000, 80, true, true, MOST_ROWS, 80},
        {65535, 65535, true, true, MOST_ROWS, MOST_COLS},
        {24, 40000, false, false, 24, MOST_COLS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.cols) + " columns");
        tt_layout layout = tt_layout_for(c.rows, c.cols);
        EXPECT_EQ(layout.fits, c.fits);
        EXPECT_EQ(layout.border, c.border);
        EXPECT_EQ(layout.rows, c.kept_rows);
        EXPECT_EQ(layout.cols, c.kept_cols);
    }
}

TEST(terminal_layout, notice_names_both_sizes_and_the_way_out) {
    struct {
        int rows, cols;
        const char* lines[TT_NOTICE_LINES];
    } cases[] = {
        {24,
         80,
         {"Tarvik needs an 80x25 terminal;", "this one is 80x24.",
          "Make it larger, or press Ctrl-C to leave."}},
        {24,
         40000,
         {"Tarvik needs an 80x25 terminal;", "this one is 40000x24.",
          "Make it larger, or press Ctrl-C to leave."}},
        // Cut to the width, so that no line wraps.
        {5, 20, {"Tarvik needs an 80x2", "this one is 20x5.", "Make it larger, or p"}},
        {3, 1, {"T", "t", "M"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        for (int line = 0; line < TT_NOTICE_LINES; ++line) {
            char out[128];
            tt_notice_line(line, c.rows, c.cols, out, sizeof out);
            EXPECT_EQ(std::string(out), c.lines[line]) << "line " << line;
        }
    }
    // A buffer shorter than the line gets what fits, terminated.
    char small[8];
    tt_notice_line(0, 24, 80, small, sizeof small);
    EXPECT_EQ(std::string(small), "Tarvik ");
}

} // namespace
