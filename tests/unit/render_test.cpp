// The terminal renderer against curses' own picture of the terminal: after
// every sync each cell shows the character and background of the video
// memory, and every cell that is not a blank its foreground too. The screens
// are those of a whole run of right answers, taken while typing, and a few
// made to catch blanks between colours and changes the renderer might skip.
#include "platform/tt_render.h"
#include "platform/video.h"
#include "tests/support/quiz_page.h"

#include <cstdio>
#include <cstdlib>
#include <curses.h>
#include <string>

namespace {

struct render_case {
    const char* name;
    bool colour;
    tt_colour_depth depth;
};

class renderer : public quiz_page_test, public ::testing::WithParamInterface<render_case> {
  protected:
    void SetUp() override {
        quiz_page_test::SetUp();
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        out = std::tmpfile();
        in = std::fopen("/dev/null", "r");
        ASSERT_TRUE(out && in);
        const char* term = GetParam().depth == tt_colour_depth::eight ? "xterm" : "xterm-256color";
        screen = newterm(term, out, in);
        ASSERT_NE(screen, nullptr) << "no terminfo entry for " << term;
        ASSERT_EQ(tt_render_start(true, GetParam().colour), GetParam().depth);
    }
    void TearDown() override {
        if (screen) {
            endwin();
            delscreen(screen);
        }
        if (out)
            std::fclose(out);
        if (in)
            std::fclose(in);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        quiz_page_test::TearDown();
    }

    // Syncs and compares every cell of the visible page with curses' picture.
    void sync_and_compare(const std::string& when) {
        tt_render_sync();
        tt_colour_depth depth = GetParam().depth;
        int mask = depth == tt_colour_depth::eight ? 7 : 15;
        int wrong = 0;
        for (int row = 1; row <= VIDEO_ROWS && wrong < 5; ++row)
            for (int col = 1; col <= VIDEO_COLS && wrong < 5; ++col) {
                const video_cell& want = vt_cell(video.visible_page, row, col);
                cchar_t cell;
                wchar_t text[CCHARW_MAX + 1] = {};
                attr_t attrs = 0;
                short pair = 0;
                mvwin_wch(curscr, row - 1, col - 1, &cell);
                getcchar(&cell, text, &attrs, &pair, nullptr);
                short fg = 0, bg = 0;
                pair_content(pair, &fg, &bg);
                char32_t glyph = tt_glyph(want.ch, true);
                bool blank = glyph == U' ';
                std::string where =
                    when + ", row " + std::to_string(row) + ", column " + std::to_string(col);
                bool ok = static_cast<char32_t>(text[0]) == glyph;
                if (depth == tt_colour_depth::none) {
                    ok = ok && ((attrs & A_REVERSE) != 0) == ((want.attr >> 4 & 7) != 0) &&
                         ((attrs & A_BOLD) != 0) == ((want.attr & 8) != 0);
                } else {
                    ok = ok && bg == tt_curses_colour(want.attr >> 4 & mask);
                    if (!blank)
                        ok = ok && fg == tt_curses_colour(want.attr & mask) &&
                             ((attrs & A_BOLD) != 0) ==
                                 (depth == tt_colour_depth::eight && (want.attr & 8) != 0);
                }
                if (!ok) {
                    ++wrong;
                    ADD_FAILURE() << where << ": shows U+" << std::hex
                                  << static_cast<unsigned>(text[0]) << " colours " << fg << " on "
                                  << bg << " attrs " << attrs << ", memory has " << int(want.ch)
                                  << " in " << int(want.attr);
                }
            }
    }

    FILE* out = nullptr;
    FILE* in = nullptr;
    SCREEN* screen = nullptr;
};

TEST_P(renderer, a_whole_run_shows_every_cell_as_the_video_memory_holds_it) {
    sync_and_compare("start");
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        const std::string& answer = RIGHT_ANSWERS[q - 1];
        std::string prefixes[] = {"", answer.substr(0, answer.size() / 2),
                                  q == 17 ? keys::f(3) : answer + keys::ENTER};
        for (const std::string& keys : prefixes) {
            ask_until_stopped(q, keys);
            sync_and_compare("question " + std::to_string(q) + " after '" + keys + "'");
        }
    }
}

// Blanks next to other colours, whole blank rows on a colour, blanks that go
// on from the row above, codes that show as a blank, and changes of one cell
// in rows the renderer could take for unchanged.
TEST_P(renderer, blanks_between_colours_and_single_changes_show_as_the_memory_holds_them) {
    clear_page(page, 1);
    write_at(page, 15, 1, 1, 1, "white on blue");
    write_at(page, 14, 1, 1, 30, "yellow");
    write_at(page, 15, 2, 1, 40, "on green");
    write_at(page, 7, 0, 2, 79, "ab");
    write_at(page, 12, 4, 5, 1, "  red on red, led by blanks");
    write_at(page, 15, 1, 10, 75, "end");
    bios_write_char_attr(page, 0, 0x1F, 3);
    write_at(page, 0, 7, 25, 70, "last row");
    sync_and_compare("painted");

    vt_set_text_position(10, 5);
    bios_write_char(page, 'x', 1);
    sync_and_compare("one character in the middle of a row");
    vt_set_text_position(25, 80);
    bios_write_char_attr(page, 'z', 0x4E, 1);
    sync_and_compare("the bottom-right cell");
    vt_set_text_position(1, 1);
    bios_write_char_attr(page, 'w', 0x1E, 1);
    sync_and_compare("a colour change of the first cell");
    write_at(page, 7, 0, 1, 14, " ");
    sync_and_compare("a blank between two backgrounds");
    vt_set_wrap(true);
    write_at(page, 10, 1, 3, 77, "wraps over");
    vt_set_wrap(false);
    sync_and_compare("text wrapped onto the next row");

    tt_render_invalidate();
    sync_and_compare("after invalidation");
    show_page(page == 0 ? 2 : 0);
    sync_and_compare("a page never written");
    show_page(page);
    clear_page(page, 0);
    sync_and_compare("cleared");
}

INSTANTIATE_TEST_SUITE_P(depths, renderer,
                         ::testing::Values(render_case{"sixteen", true, tt_colour_depth::sixteen},
                                           render_case{"eight", true, tt_colour_depth::eight},
                                           render_case{"none", false, tt_colour_depth::none}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
