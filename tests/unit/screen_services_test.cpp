// The screen and keyboard services on the in-memory display.
#include "console/screen.h"
#include "platform/video.h"
#include "tests/support/harness.h"

namespace {

// Drives the text-screen and keyboard routines and checks what they leave in the in-memory
// display: characters, attributes, cursor positions, and the active and visible pages. Rows and
// columns count from 1, and an attribute holds the background in its high four bits and the
// foreground in its low four. Tests that need keys script them through run(), then look at the
// screen or at the next key left over.
class screen_services : public scripted {};

TEST_F(screen_services, centring_uses_the_unsigned_length) {
    // The column is 40 minus half the length, rounded down: 26 characters give 40 - 13 = 27, and
    // one character gives 40 - 0 = 40.
    struct {
        const char* text;
        int16_t col;
    } cases[] = {{"Press Any Key to Continue.", 27}, {"", 40}, {"X", 40}, {"AB", 39}};
    for (auto& c : cases)
        EXPECT_EQ(write_at(1, 7, 0, 3, CENTRE_COLUMN, c.text), c.col) << c.text;
    EXPECT_EQ(write_at(1, 7, 0, 3, 12, "abc"), 12);
}

TEST_F(screen_services, write_at_colours_cells_and_cuts_at_column_80) {
    // A, B and C fill columns 78 to 80; D and E are dropped, not wrapped to row 6. Background 1
    // with foreground 11 gives 0x1B.
    write_at(2, 11, 1, 5, 78, "ABCDE");
    EXPECT_EQ(cells_text(2, 5, 78, 3), "ABC");
    EXPECT_EQ(attr_at(2, 5, 80), 0x1B);
    EXPECT_EQ(char_at(2, 6, 1), ' ');
    EXPECT_EQ(vt_get_active_page(), 2);
}

TEST_F(screen_services, paint_strip_paints_rows_and_leaves_cursor_on_last_row) {
    clear_page(1, 0);
    write_at(1, 15, 1, 25, 1, "status");
    paint_strip(1, 1, 21, 1, 5, 80);
    for (int r = 21; r <= 25; ++r) {
        EXPECT_EQ(row_text(1, r), std::string(80, ' '));
        EXPECT_EQ(attr_at(1, r, 1), 0x17);
        EXPECT_EQ(attr_at(1, r, 80), 0x17);
    }
    EXPECT_EQ(video.cursor[1].row, 25);
    EXPECT_EQ(video.cursor[1].col, 1);
    vt_set_text_position(3, 9);
    // A strip of zero rows must leave the cursor where it was.
    paint_strip(1, 0, 10, 1, 0, 80);
    EXPECT_EQ(video.cursor[1].row, 3);
    EXPECT_EQ(video.cursor[1].col, 9);
}

TEST_F(screen_services, cursor_shape_saved_on_first_hide_only) {
    uint16_t before = vt_get_cursor_shape();
    set_cursor_shown(1);
    EXPECT_EQ(vt_get_cursor_shape(), before);
    set_cursor_shown(0);
    // If the second hide saved the shape again, it would save CURSOR_HIDDEN and the later show
    // could not restore the original.
    set_cursor_shown(0);
    EXPECT_EQ(vt_get_cursor_shape(), CURSOR_HIDDEN);
    set_cursor_shown(1);
    EXPECT_EQ(vt_get_cursor_shape(), before);
}

TEST_F(screen_services, show_page_ignores_pages_above_3) {
    show_page(2);
    EXPECT_EQ(video.visible_page, 2);
    show_page(4);
    EXPECT_EQ(video.visible_page, 2);
    // Writing makes page 1 active but must not change which page is visible.
    write_at(1, 7, 0, 1, 1, "x");
    EXPECT_EQ(video.visible_page, 2);
}

TEST_F(screen_services, echo_char_keeps_attribute_and_cursor) {
    write_at(1, 7, 1, 4, 10, "  ");
    move_cursor(4, 10);
    echo_char('a');
    // The cursor has not advanced, so 'b' replaces 'a' in the same cell.
    echo_char('b');
    EXPECT_EQ(char_at(1, 4, 10), 'b');
    EXPECT_EQ(attr_at(1, 4, 10), 0x17);
    EXPECT_EQ(video.cursor[1].col, 10);
}

TEST_F(screen_services, press_any_key_consumes_both_codes_of_an_extended_key) {
    // Were only the first code of F1 consumed, read_key would return its second code instead of
    // 'x'.
    run(keys::f(1) + "x", [] { press_any_key(1, 15, 1, 25, 1); });
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(cells_text(1, 25, 1, 26), "Press Any Key to Continue.");
    run("y", [] { press_any_key(1, 15, 1, 25, CENTRE_COLUMN); });
    // The cursor ends two columns beyond the cell after the text: 27 + 26 + 2 = 55, and from
    // column 1, 1 + 26 + 2 = 29.
    EXPECT_EQ(video.cursor[1].col, 55);
    run("y", [] { press_any_key(1, 15, 1, 25, 1); });
    EXPECT_EQ(video.cursor[1].col, 29);
}

TEST_F(screen_services, fill_chars_terminates) {
    // Room for 80 characters and the terminator.
    char buf[81];
    fill_chars(buf, 0, 'x');
    EXPECT_STREQ(buf, "");
    fill_chars(buf, 80, 205);
    EXPECT_EQ(std::string(buf), std::string(80, static_cast<char>(205)));
}

// Pages are filled when first used: whatever a page held before a mode set,
// it reads blank after it, and a page written once is blank around the write.
TEST_F(screen_services, pages_read_blank_after_a_mode_set_and_around_a_first_write) {
    for (int16_t p = 0; p < VIDEO_PAGES; ++p)
        write_at(p, 14, 2, 7, 1, "left over");
    vt_set_video_mode(3);
    for (int p = 0; p < VIDEO_PAGES; ++p) {
        // The dump leaves out trailing blanks, so 25 blank rows come out as just the 24 newlines
        // between them.
        EXPECT_EQ(page_dump(p), std::string(24, '\n')) << "page " << p;
        EXPECT_EQ(attr_at(p, 7, 1), 0x07) << "page " << p;
    }
    write_at(3, 14, 2, 7, 5, "new");
    EXPECT_EQ(row_text(3, 7), "    new" + std::string(73, ' '));
    EXPECT_EQ(attr_at(3, 7, 1), 0x07);
    EXPECT_EQ(attr_at(3, 7, 5), 0x2E);
    show_page(2);
    EXPECT_EQ(page_dump(2), std::string(24, '\n'));
    // Cleared to black, a written page reads blank again; to blue, blue.
    clear_page(3, 0);
    EXPECT_EQ(page_dump(3), std::string(24, '\n'));
    EXPECT_EQ(attr_at(3, 7, 5), 0x07);
    clear_page(3, 1);
    EXPECT_EQ(attr_at(3, 7, 5), 0x17);
    EXPECT_EQ(attr_at(3, 25, 80), 0x17);
}

} // namespace
