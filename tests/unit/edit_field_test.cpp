// The form field editor, driven by key scripts against the in-memory screen.
#include "console/field.h"
#include "console/screen.h"
#include "platform/video.h"
#include "tests/support/harness.h"

#include <string>

namespace {

using namespace keys;

// The edits in this file happen at this place. COL must stay above 0, because one test reads the
// cell just left of the field.
constexpr int16_t PAGE = 1;
constexpr int16_t ROW = 5;
constexpr int16_t COL = 10;

// What one edit leaves behind, in the buffer, on the screen and in the key queue. The cursor is
// counted from the field's first cell, so 0 is that cell whatever COL is.
struct outcome {
    int16_t result = -1;
    std::string buf;
    int cursor = -1; // cell under the text cursor when the edit ended
    std::string shown;
    size_t keys_left = 0;
};

// Each call of edit() works on a fresh buffer, so the cases of a table do not depend on each
// other's text. The page and the cursor shape are not reset between calls, and some tests rely on
// that.
class edit_field_test : public scripted {
  protected:
    // Edits `before` (its length gives the cells) at row 5, column 10 of page 1.
    outcome edit(const std::string& before, int16_t type, const std::string& script,
                 const char* keymap = KEYS_ENTER_ONLY, int16_t fg = 7, int16_t bg = 0) {
        // Keys that an earlier edit left unread would otherwise feed this one and spoil its
        // keys_left.
        kb_clear();
        char buf[81];
        std::snprintf(buf, sizeof buf, "%s", before.c_str());
        // The editor takes the index of the last cell, not the length: "ABCDE" gives 4. So
        // `before` needs at least one character, and at most 80, since a longer text is cut to fit
        // buf while this index is not.
        auto last = static_cast<int16_t>(before.size() - 1);
        outcome out;
        run(script,
            [&] { out.result = edit_field(buf, last, COL, ROW, PAGE, fg, bg, keymap, type); });
        out.buf = buf;
        out.cursor = video.cursor[PAGE].col - COL;
        // Read back from the screen rather than from buf, so an editor that changes one and
        // forgets the other is caught.
        out.shown = cells_text(PAGE, ROW, COL, static_cast<int>(before.size()));
        out.keys_left = kb_left();
        return out;
    }
};

std::string blanks(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// `after` is compared with the whole buffer and with the same number of screen cells, so it must
// be as long as `before`, trailing blanks included.
struct typing_case {
    const char* what;
    std::string before;
    int16_t type;
    std::string keys;
    std::string after;
};

// What each base type lets into the field, and how it stores it.
TEST_F(edit_field_test, typing_by_base_type) {
    // A refused character neither stores nor moves: "1a 2b9" puts 1, 2 and 9 into the first three
    // cells and the fourth stays blank. Without FIELD_NAVIGATE the cursor wraps after the last
    // cell, so with "abcd" in three cells the D lands on the A and gives "DBC".
    const typing_case cases[] = {
        {"any keeps case", blanks(5), FIELD_ANY, "aB1;~" + ENTER, "aB1;~"},
        {"upper folds letters only", blanks(5), FIELD_UPPER, "ab 1;" + ENTER, "AB 1;"},
        {"digits refuse letters and blanks", blanks(4), FIELD_DIGITS, "1a 2b9" + ENTER, "129 "},
        {"mark takes x and blank", "XXXX", FIELD_MARK, "x yX" + ENTER, "X XX"},
        {"yes/no takes y and n", " ", FIELD_YES_NO, "aqy" + ENTER, "Y"},
        {"yes/no n replaces y", "Y", FIELD_YES_NO, "n" + ENTER, "N"},
        {"base above 5 is upper", blanks(3), 7, "ab!" + ENTER, "AB!"},
        {"one cell: second letter replaces the first", "Y", FIELD_UPPER, "ab" + ENTER, "B"},
        {"enter at once keeps the preset", "Y", FIELD_UPPER, ENTER, "Y"},
        {"wraps after the last cell", blanks(3), FIELD_UPPER, "abcd" + ENTER, "DBC"},
        {"control codes and high codes ignored", blanks(3), FIELD_ANY,
         std::string("\x03\x01\x7f\x80\xff", 5) + "z" + ENTER, "z  "},
    };
    for (const auto& c : cases) {
        outcome out = edit(c.before, c.type, c.keys);
        EXPECT_EQ(out.result, 0) << c.what;
        EXPECT_EQ(out.buf, c.after) << c.what;
        EXPECT_EQ(out.shown, c.after) << c.what << " (screen)";
        EXPECT_EQ(out.keys_left, 0u) << c.what;
    }
}

// `cursor` is the cell where the keys leave the cursor; the Enter that ends the edit does not move
// it.
struct key_case {
    const char* what;
    std::string before;
    std::string keys; // Enter is added
    std::string after;
    int cursor;
};

// The editing keys on an upper-case field; the screen must follow every change.
TEST_F(edit_field_test, editing_keys) {
    // Backspace steps left, then deletes there: five times right in "ABCDEF" reaches cell 5, cell
    // 4 (E) goes and F moves into it. On the first cell the step wraps, so "JONES" loses its S and
    // the cursor ends on cell 4.
    const key_case cases[] = {
        {"cursor starts on the first cell", "ABCDE", "", "ABCDE", 0},
        {"right moves one cell", "ABCDE", RIGHT + RIGHT, "ABCDE", 2},
        {"left on the first cell wraps to the last", "ABCDE", LEFT, "ABCDE", 4},
        {"right on the last cell wraps to the first", "ABCDE", END + RIGHT, "ABCDE", 0},
        {"home", "ABCDE", RIGHT + RIGHT + HOME, "ABCDE", 0},
        {"end lands on the last non-blank cell", "SMITH" + blanks(15), END, "SMITH" + blanks(15),
         4},
        {"end on a blank field", blanks(6), RIGHT + RIGHT + END, blanks(6), 0},
        {"end sees past inner blanks", "A B  ", END, "A B  ", 2},
        {"del pulls the rest left", "ABCDE", RIGHT + DEL, "ACDE ", 1},
        {"del on the last cell blanks it", "ABCDE", LEFT + DEL, "ABCD ", 4},
        {"ins opens a blank and loses the last cell", "ABCDE", RIGHT + INS, "A BCD", 1},
        {"ins on the last cell blanks it", "ABCDE", LEFT + INS, "ABCD ", 4},
        {"backspace deletes the cell on the left", "ABCDEF",
         RIGHT + RIGHT + RIGHT + RIGHT + RIGHT + BACKSPACE, "ABCDF ", 4},
        {"backspace on the first cell blanks the last", "JONES", BACKSPACE, "JONE ", 4},
        {"typing after ins", "ABCD", RIGHT + INS + "x", "AXBC", 2},
        {"tab, arrows up/down and unknown keys do nothing", "AB",
         TAB + UP + DOWN + SHIFT_TAB + PGUP + f(1) + ESC, "AB", 0},
    };
    for (const auto& c : cases) {
        outcome out = edit(c.before, FIELD_UPPER, c.keys + ENTER);
        EXPECT_EQ(out.result, 0) << c.what;
        EXPECT_EQ(out.buf, c.after) << c.what;
        EXPECT_EQ(out.shown, c.after) << c.what << " (screen)";
        EXPECT_EQ(out.cursor, c.cursor) << c.what;
        EXPECT_EQ(out.keys_left, 0u) << c.what;
    }
}

// Only the move to the right takes effect. A working backspace would have given "N " with the
// cursor on cell 0.
TEST_F(edit_field_test, yes_no_ignores_backspace_del_and_ins) {
    outcome out = edit("YN", FIELD_YES_NO, RIGHT + BACKSPACE + DEL + INS + ENTER);
    EXPECT_EQ(out.buf, "YN");
    EXPECT_EQ(out.cursor, 1);
    EXPECT_EQ(out.keys_left, 0u);
}

// Calls edit_field directly, because edit() returns only the text up to the terminator and this
// test needs the byte behind it. Del makes "BCDE ", the first Ins " BCDE" and the second "  BCD",
// with the terminator still at index 5.
TEST_F(edit_field_test, buffer_keeps_its_terminator_after_del_and_ins) {
    char buf[8] = "ABCDE";
    buf[6] = 'Z'; // beyond the terminator: must stay untouched
    run(DEL + INS + INS + ENTER,
        [&] { edit_field(buf, 4, COL, ROW, PAGE, 7, 0, KEYS_ENTER_ONLY, FIELD_UPPER); });
    EXPECT_STREQ(buf, "  BCD");
    EXPECT_EQ(buf[6], 'Z');
}

struct result_case {
    const char* what;
    int16_t type;
    const char* keymap;
    std::string keys;
    int16_t result;
};

// Which keys end the edit, and with what result.
TEST_F(edit_field_test, results_by_key_map_and_navigation) {
    // The character at index n - 1 of a map stands for Fn, and only a capital Y allows it:
    // "NNNNNNNNNY" lets F10 alone end the edit. Keys past the end of a short map count as refused.
    // Refused keys come first in a script, so the edit has to pass over them to reach the key that
    // ends it.
    const result_case cases[] = {
        {"file name map: F8", FIELD_UPPER, KEYS_FILE_NAME, f(1) + ESC + f(8), 8},
        {"full menu: F1", FIELD_UPPER, KEYS_FULL_MENU, f(1), 1},
        {"full menu: F2", FIELD_UPPER, KEYS_FULL_MENU, f(2), 2},
        {"full menu: F3 after refused F4", FIELD_UPPER, KEYS_FULL_MENU, f(4) + f(3), 3},
        {"short menu: only F3", FIELD_UPPER, KEYS_SHORT_MENU, f(1) + f(2) + f(3), 3},
        {"F1 with Shift, Ctrl or Alt, and Ctrl-J, are none of the map's", FIELD_UPPER,
         KEYS_FULL_MENU, ext(84) + ext(94) + ext(104) + ext(135) + ext(30) + "\n" + f(3), 3},
        {"F10", FIELD_UPPER, "NNNNNNNNNY", f(9) + f(10), 10},
        {"F11", FIELD_UPPER, "NNNNNNNNNNYN", f(12) + f(11), 11},
        {"F12", FIELD_UPPER, "NNNNNNNNNNNY", f(11) + f(12), 12},
        {"lower-case y does not allow", FIELD_UPPER, "yNNNNNNNNNNN", f(1) + ENTER, 0},
        {"F12 beyond a short map", FIELD_UPPER, "YY", f(12) + f(2), 2},
        {"12-character map: Esc never ends", FIELD_UPPER, "YYYYYYYYYYYY", ESC + ENTER, 0},
        {"13th flag Y: Esc ends", FIELD_UPPER, "NNNNNNNNNNNNY", ESC, FIELD_ESCAPE},
        {"navigate: tab", FIELD_UPPER + FIELD_NAVIGATE, KEYS_ENTER_ONLY, TAB, FIELD_NEXT},
        {"navigate: down", FIELD_UPPER + FIELD_NAVIGATE, KEYS_ENTER_ONLY, DOWN, FIELD_NEXT},
        {"navigate: shift-tab", FIELD_UPPER + FIELD_NAVIGATE, KEYS_ENTER_ONLY, SHIFT_TAB,
         FIELD_PREVIOUS},
        {"navigate: up", FIELD_UPPER + FIELD_NAVIGATE, KEYS_ENTER_ONLY, UP, FIELD_PREVIOUS},
        {"navigate with hidden and no cursor", 1103, KEYS_ENTER_ONLY, UP, FIELD_PREVIOUS},
        {"navigate: enter still 0", FIELD_DIGITS + FIELD_NAVIGATE, KEYS_ENTER_ONLY, ENTER, 0},
    };
    for (const auto& c : cases) {
        outcome out = edit("AB", c.type, c.keys, c.keymap);
        EXPECT_EQ(out.result, c.result) << c.what;
        // An edit that ended early on a refused key would leave the rest of its script here.
        EXPECT_EQ(out.keys_left, 0u) << c.what;
    }
}

TEST_F(edit_field_test, navigate_returns_after_typing_into_the_last_cell) {
    // The script has no Enter: storing the C in the last cell must end the edit by itself, where a
    // field without FIELD_NAVIGATE would wrap to the first cell.
    outcome out = edit(blanks(3), FIELD_UPPER + FIELD_NAVIGATE, "abc");
    EXPECT_EQ(out.result, FIELD_NEXT);
    EXPECT_EQ(out.buf, "ABC");
    EXPECT_EQ(out.shown, "ABC");
    EXPECT_EQ(out.keys_left, 0u);
    // A refused character in the last cell does not end the edit.
    out = edit("12 ", FIELD_DIGITS + FIELD_NAVIGATE, RIGHT + RIGHT + "x" + ENTER);
    EXPECT_EQ(out.result, 0);
}

TEST_F(edit_field_test, field_is_shown_in_its_colours_at_its_place) {
    // Gives the cells around the field a known blank and attribute 0x07, so the checks beside it
    // show that the field drew nothing outside its two cells.
    clear_page(PAGE, 0);
    outcome out = edit("ab", FIELD_UPPER, ENTER, KEYS_ENTER_ONLY, 15, 1);
    EXPECT_EQ(out.shown, "ab"); // shown as handed over; only typing folds
    // Background 1 in the high four bits and foreground 15 in the low four make 0x1F.
    EXPECT_EQ(attr_at(PAGE, ROW, COL), 0x1F);
    EXPECT_EQ(attr_at(PAGE, ROW, COL + 1), 0x1F);
    EXPECT_EQ(attr_at(PAGE, ROW, COL + 2), 0x07);
    EXPECT_EQ(char_at(PAGE, ROW, COL - 1), ' ');
}

TEST_F(edit_field_test, hidden_field_is_a_blank_strip_and_stores_as_typed) {
    clear_page(PAGE, 0);
    // Text already in the cells shows that the field really blanks them, rather than finding them
    // blank.
    write_at(PAGE, 15, 1, ROW, COL, "XXXX");
    // Typing gives "abc ", Home and Ins make it " abc", then Right and Del remove the a and leave
    // " bc ".
    outcome out = edit("    ", FIELD_HIDDEN + FIELD_NO_CURSOR,
                       "abc" + HOME + INS + RIGHT + DEL + ENTER, KEYS_ENTER_ONLY, 15, 1);
    EXPECT_EQ(out.buf, " bc "); // typed in lower case, never folded
    EXPECT_EQ(out.shown, "    ");
    // The strip keeps the background 1 handed over but has foreground 7 instead of 15, hence 0x17
    // and not 0x1F.
    for (int c = COL; c < COL + 4; ++c)
        EXPECT_EQ(attr_at(PAGE, ROW, c), 0x17) << c;
    EXPECT_EQ(out.keys_left, 0u);
}

TEST_F(edit_field_test, menu_key_field_returns_the_allowed_function_key) {
    // F5 is not allowed by this map and is passed over. The q is stored in the one-cell buffer
    // although the screen stays blank.
    outcome out = edit(" ", FIELD_HIDDEN + FIELD_NO_CURSOR, "q" + f(5) + f(2), KEYS_FULL_MENU);
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.buf, "q");
    EXPECT_EQ(out.shown, " ");
}

TEST_F(edit_field_test, show_only_draws_and_returns_without_a_key) {
    // Hidden beforehand, so the shape check below shows that drawing alone does not turn the
    // cursor on, as an ordinary edit would.
    set_cursor_shown(0);
    outcome out = edit("abc", FIELD_UPPER + FIELD_SHOW_ONLY, "");
    // F1 ends an edit with 1 as well, so a caller can tell the two apart only by the type it
    // passed.
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.shown, "abc");
    EXPECT_EQ(vt_get_cursor_shape(), CURSOR_HIDDEN);
    EXPECT_EQ(video.cursor[PAGE].row, ROW); // write_at's text position, not moved on
    outcome hidden = edit("abc", FIELD_HIDDEN + FIELD_SHOW_ONLY, "");
    EXPECT_EQ(hidden.result, 1);
    EXPECT_EQ(hidden.shown, "   ");
}

// FIELD_NO_CURSOR hides the cursor and does not restore it at the end. It stays hidden through
// further such fields until an ordinary field shows it again.
TEST_F(edit_field_test, cursor_visibility_stays_as_the_field_left_it) {
    uint16_t normal = vt_get_cursor_shape();
    edit(" ", FIELD_HIDDEN + FIELD_NO_CURSOR, ENTER);
    EXPECT_EQ(vt_get_cursor_shape(), CURSOR_HIDDEN);
    edit(" ", FIELD_HIDDEN + FIELD_NO_CURSOR, ENTER);
    EXPECT_EQ(vt_get_cursor_shape(), CURSOR_HIDDEN);
    edit(" ", FIELD_UPPER, ENTER);
    EXPECT_EQ(vt_get_cursor_shape(), normal);
}

TEST_F(edit_field_test, a_second_edit_starts_with_the_content_on_the_first_cell) {
    char buf[6] = "     ";
    // One script feeds both edits: the first stops at its Enter with "AB   ", and the second finds
    // the c still queued. It starts on cell 0 again, so C replaces A and B stays.
    run("ab" + ENTER + "c" + ENTER, [&] {
        edit_field(buf, 4, COL, ROW, PAGE, 7, 0, KEYS_ENTER_ONLY, FIELD_UPPER);
        edit_field(buf, 4, COL, ROW, PAGE, 7, 0, KEYS_ENTER_ONLY, FIELD_UPPER);
    });
    EXPECT_STREQ(buf, "CB   ");
}

} // namespace
