// The command-line editor, driven by key scripts on the in-memory screen.
#include "console/command_line.h"
#include "console/screen.h"
#include "platform/video.h"
#include "tests/support/harness.h"

#include <string>

namespace {

constexpr int PAGE = 1;
constexpr int ROW = 2;
constexpr int COL = 10;
// Index of the last input cell, not a length: the line has 70 cells, 0 to 69.
constexpr int16_t LAST = 69;

// The text may have at most 70 characters; with more, the unsigned subtraction wraps and the
// string constructor throws.
std::string padded(const std::string& text) {
    return text + std::string(70 - text.size(), ' ');
}

// Seventy cells that are all different from their neighbours.
const std::string FULL = [] {
    std::string s;
    for (int i = 0; i < 7; ++i)
        s += "0123456789";
    return s;
}();

// Each test plays a key script into one edit and then compares two records of it: the buffer
// `line` and the cells on the page. The page is prepared with marks around and under the input
// area, so a cell the editor misses or wrongly touches shows up.
class command_line : public scripted {
  protected:
    void SetUp() override {
        scripted::SetUp();
        clear_page(PAGE, 0);
        // The prompt before the input area, and colours the editor must paint over.
        write_at(PAGE, 7, 0, ROW, 1, "C:\\QUIZ>");
        // One mark more than the input area has cells; the 71st must survive the edit.
        write_at(PAGE, 15, 1, ROW, COL, std::string(71, '#').c_str());
    }
    // The script has to contain the key that ends the edit, and as its last key: the check for
    // left-over keys fails if the editor returned too early.
    int16_t edit(const std::string& script, int16_t type = 0) {
        int16_t result = -1;
        run(script, [&] { result = edit_command_line(line, LAST, COL, ROW, PAGE, type); });
        EXPECT_EQ(kb_left(), 0u);
        return result;
    }
    std::string input_cells() { return cells_text(PAGE, ROW, COL, 70); }
    // Counted from the first input cell, so it compares directly with an index into `line`.
    int cursor_cell() { return video.cursor[PAGE].col - COL; }

    // LAST + 1 characters and the terminator.
    char line[LAST + 2];
};

TEST_F(command_line, start_blanks_the_input_area_in_grey_on_black) {
    EXPECT_EQ(edit(keys::ENTER), LINE_ENTER);
    // The buffer comes back padded with blanks to its full width, not trimmed.
    EXPECT_EQ(std::string(line), std::string(70, ' '));
    EXPECT_EQ(input_cells(), std::string(70, ' '));
    EXPECT_EQ(attr_at(PAGE, ROW, COL), 0x07);
    EXPECT_EQ(attr_at(PAGE, ROW, COL + 69), 0x07);
    // The prompt and the cell after the line are not the editor's.
    EXPECT_EQ(cells_text(PAGE, ROW, 1, 8), "C:\\QUIZ>");
    EXPECT_EQ(char_at(PAGE, ROW, COL + 70), '#');
    EXPECT_EQ(cursor_cell(), 0);
    EXPECT_EQ(video.cursor[PAGE].row, ROW);
}

struct key_case {
    const char* name;
    std::string keys;
    std::string line; // without the blank padding
    // Where the cursor stands when ENTER comes. It stops at 69 on a full line, since there is no
    // cell 70.
    int cursor;
};

// Line type 0: the buffer and the screen must agree after every key.
TEST_F(command_line, editing_keys) {
    using namespace keys;
    std::string last_z = FULL.substr(0, 69) + "Z";
    // Typing overwrites; only INS makes room. For "abcd", LEFT, LEFT, BACKSPACE the cursor goes
    // from 4 to 2, the "b" in cell 1 is removed and the cursor ends at 1. For "abcd", HOME, RIGHT,
    // INS, "X" the line becomes "a bcd", and the X fills the gap. END goes to the cell behind the
    // last character that is not a blank, so a blank typed last is skipped like padding: "ab "
    // gives 2.
    key_case cases[] = {
        {"typed as typed", "dir", "dir", 3},
        {"70 characters fill the line", FULL, FULL, 69},
        {"a 71st character replaces the 70th", FULL + "Z", last_z, 69},
        {"backspace deletes before the cursor", "abc" + BACKSPACE, "ab", 2},
        {"backspace pulls the rest left", "abcd" + LEFT + LEFT + BACKSPACE, "acd", 1},
        {"backspace on the first cell deletes under it", "abc" + HOME + BACKSPACE, "bc", 0},
        {"left on the first cell stays", "ab" + HOME + LEFT + "X", "Xb", 1},
        {"right moves over blanks", "a" + RIGHT + RIGHT + "b", "a  b", 4},
        {"right on the last cell stays", FULL + RIGHT + "Z", last_z, 69},
        {"del pulls the rest left", "abcd" + HOME + RIGHT + DEL, "acd", 1},
        {"del on a full line blanks the last cell", FULL + HOME + DEL, FULL.substr(1), 0},
        {"ins opens a blank cell", "abcd" + HOME + RIGHT + INS + "X", "aXbcd", 2},
        {"ins on a full line loses the last character", FULL + HOME + INS, " " + FULL.substr(0, 69),
         0},
        {"ins on the last cell blanks it", FULL + INS, FULL.substr(0, 69), 69},
        {"end on a blank line", END, "", 0},
        {"end after a command", "COPY A B" + HOME + END, "COPY A B", 8},
        {"end after a blank typed last", "ab " + HOME + END, "ab", 2},
        {"end on a full line replaces the last", FULL + HOME + END + "Z", last_z, 69},
        {"esc blanks a full line", FULL + ESC, "", 0},
        {"end after esc goes to the first cell", FULL + ESC + END, "", 0},
        {"esc then typing starts again", "abc" + ESC + "x", "x", 1},
        {"keys without a role change nothing",
         "ab" + f(1) + f(3) + f(10) + f(11) + f(12) + UP + DOWN + PGUP + PGDN + TAB + "\x03" +
             SHIFT_TAB + "\x80\xe9\xff\x1f" + "c",
         "abc", 3},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit begins by blanking the line, so a row does not see what the previous one left.
        EXPECT_EQ(edit(c.keys + ENTER), LINE_ENTER);
        EXPECT_EQ(std::string(line), padded(c.line));
        EXPECT_EQ(input_cells(), padded(c.line));
        EXPECT_EQ(cursor_cell(), c.cursor);
    }
}

TEST_F(command_line, line_types_1_to_3) {
    using namespace keys;
    // Type 1 stores capitals, type 2 takes digits only and drops even the blank in "a1b2 3", and
    // type 3 stores the text as typed but shows blanks. The editing keys still work on the hidden
    // text: HOME and DEL turn "abc" into "bc".
    struct {
        int16_t type;
        std::string keys;
        std::string line;
        std::string shown;
    } cases[] = {
        {1, "dir a:\\x", "DIR A:\\X", "DIR A:\\X"},
        {2, "a1b2 3", "123", "123"},
        {3, "Secret", "Secret", ""},
        {3, "abc" + HOME + DEL, "bc", ""},
        {3, "abc" + BACKSPACE + INS, "ab ", ""},
        {3, "abc" + ESC + "x", "x", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(edit(c.keys + ENTER, c.type), LINE_ENTER);
        EXPECT_EQ(std::string(line), padded(c.line));
        EXPECT_EQ(input_cells(), padded(c.shown));
    }
}

TEST_F(command_line, high_codes_are_ignored_in_every_line_type) {
    // Type 13 is included because a line waiting for a function key still takes ordinary typing as
    // well.
    for (int16_t type : {0, 1, 2, 3, 13}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(edit("\x80\xa0\xfe\xff" + keys::ENTER, type), LINE_ENTER);
        EXPECT_EQ(std::string(line), std::string(70, ' '));
        EXPECT_EQ(cursor_cell(), 0);
    }
}

// A line that expects a function key: that key ends the edit with 9 and leaves
// the text; another one writes its note into the buffer and ends with 0.
TEST_F(command_line, function_keys_in_a_line_that_expects_one) {
    using namespace keys;
    // The expected key is the type minus 10: 13 waits for F3, 11 for F1 and 20 for F10. A note
    // replaces the whole buffer and is not padded, which is why those rows compare with the bare
    // text. F11 and F12 have a wording of their own. The scripts carry their own ending, since a
    // function key finishes the edit without ENTER.
    struct {
        int16_t type;
        std::string keys;
        int16_t result;
        std::string line;
    } cases[] = {
        {13, "dir" + f(3), LINE_EXPECTED_KEY, padded("dir")},
        {13, f(1), LINE_OTHER_KEY, "FUNCTION KEY F1 WAS PRESSED"},
        {13, "abc" + f(10), LINE_OTHER_KEY, "FUNCTION KEY F10 WAS PRESSED"},
        {13, f(11), LINE_OTHER_KEY, "Function key F11 pressed."},
        {13, "x" + f(12), LINE_OTHER_KEY, "Function key F12 pressed."},
        {13, "ab" + UP + DOWN + PGUP + SHIFT_TAB + "c" + ENTER, LINE_ENTER, padded("abc")},
        // F3 with Shift, Ctrl or Alt, other modified keys, Alt keys and Ctrl-J.
        {13,
         "ab" + ext(86) + ext(96) + ext(106) + ext(135) + ext(115) + ext(152) + ext(45) + ext(27) +
             ext(240) + "\n" + "c" + ENTER,
         LINE_ENTER, padded("abc")},
        {11, f(1), LINE_EXPECTED_KEY, padded("")},
        {20, f(10), LINE_EXPECTED_KEY, padded("")},
        {20, f(9), LINE_OTHER_KEY, "FUNCTION KEY F9 WAS PRESSED"},
        {11, f(12), LINE_OTHER_KEY, "Function key F12 pressed."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(edit(c.keys, c.type), c.result);
        EXPECT_EQ(std::string(line), c.line);
    }
}

// The note goes into the record only; the screen keeps what was typed.
TEST_F(command_line, a_note_is_not_drawn) {
    // Type 13 waits for F3, so F1 takes the path that writes the note.
    edit("abc" + keys::f(1), 13);
    EXPECT_EQ(input_cells(), padded("abc"));
}

// Overwriting a short line with a long note must stay inside the buffer.
TEST_F(command_line, a_note_longer_than_the_line_is_cut) {
    // With 9 as the last index the editor may use ten characters and a terminator, bytes 0 to 10.
    // Byte 11 is a guard that shows a write past the end.
    char small[12];
    small[11] = '!';
    // Calls the editor directly, because edit() is tied to the 70-cell member buffer.
    run(keys::f(10), [&] { edit_command_line(small, 9, COL, ROW, PAGE, 13); });
    // The first ten characters of "FUNCTION KEY F10 WAS PRESSED".
    EXPECT_STREQ(small, "FUNCTION K");
    EXPECT_EQ(small[11], '!');
}

} // namespace
