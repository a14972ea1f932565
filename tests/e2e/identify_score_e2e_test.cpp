// Identification typed as a user types it, and the final score after whole
// runs, in the real program in tmux.
#include "tests/e2e/quiz_script.h"

#include <gtest/gtest.h>

namespace {

using namespace quiz_script;

// The field's first cell is column 25, right after the label and one space. The closing point
// marks the field's end and must stay on screen whatever is typed.
const std::string NAME_PROMPT = "Please Enter your Name:                     .";
// The label is 53 characters long, so the nine-digit field covers columns 55 to 63.
const std::string SSN_PROMPT = "Please Enter your Social Security Number (no dashes):          .";
// The final Y is the answer already filled in. It stands in column 24, which is where the tests
// expect the cursor.
const std::string CONFIRM = "Is this correct (Y/N)? Y";

// A prompt with its field holding `entry` from column `col`.
std::string filled(const std::string& prompt, int col, const std::string& entry) {
    // Exactly as many characters are overwritten as are put in, so the closing point does not
    // move. Columns count from 1 and string positions from 0: column 25 with a five-character
    // entry replaces positions 24 to 28.
    std::string shown = prompt;
    shown.replace(col - 1, entry.size(), entry);
    return shown;
}

// GoogleTest builds a new fixture for each test, so no test sees a name or number typed in
// another.
class identification : public ::testing::Test {
  protected:
    tmux_pane pane;
    e2e_temp_dir dir;

    // Starts the program and passes the title screen.
    void start(const std::vector<std::string>& args) {
        // A failed assertion in this helper leaves only the helper. The test that called it goes
        // on to its own next check.
        ASSERT_TRUE(start_tarvik(pane, dir, args));
        ASSERT_TRUE(pane.wait_for(
            [&] { return row(pane, 3).find("TARVIK Ver 2.2") != std::string::npos; }, WAIT))
            << pane.screen();
        // The key is sent only once the title is on row 3, so it cannot arrive before the program
        // is reading keys for that screen.
        keys().key("x").send(pane);
    }
    // The whole screen is compared along with the cursor position, so a prompt that turns up on an
    // unlisted row fails the check too.
    bool shows(const std::map<int, std::string>& rows, std::pair<int, int> at) {
        return wait_screen(pane, screen_of(rows), at);
    }
    bool instructions_shown() {
        return pane.wait_for([&] { return row(pane, 1).find("Instructions") != std::string::npos; },
                             WAIT);
    }
};

TEST_F(identification, name_only) {
    start({"/q", "/n1"});
    ASSERT_TRUE(shows({{3, NAME_PROMPT}}, {3, 25})) << pane.screen();

    // Enter on the blank name edits it again from its first cell; what is
    // typed next lands there, and nothing else is asked yet.
    keys().enter().text("  ann").send(pane);
    // Letters typed in lower case show as capitals, while the two leading spaces are kept. Five
    // cells are filled, which puts the cursor at 25 + 5 = 30.
    std::string name_row = filled(NAME_PROMPT, 25, "  ANN");
    ASSERT_TRUE(shows({{3, name_row}}, {3, 30})) << pane.screen();

    keys().enter().send(pane);
    ASSERT_TRUE(shows({{3, name_row}, {7, CONFIRM}}, {7, 24})) << pane.screen();

    // 'n' brings the form back with the name in its field.
    keys().text("n").enter().send(pane);
    // The cursor is back on the first cell of the field, not behind the name that was kept.
    ASSERT_TRUE(shows({{3, name_row}}, {3, 25})) << pane.screen();
    keys().enter().send(pane);
    ASSERT_TRUE(shows({{3, name_row}, {7, CONFIRM}}, {7, 24})) << pane.screen();
    keys().enter().send(pane);
    EXPECT_TRUE(instructions_shown()) << pane.screen();
}

TEST_F(identification, number_only) {
    start({"/q", "/n2"});
    ASSERT_TRUE(shows({{5, SSN_PROMPT}}, {5, 55})) << pane.screen();

    // Letters never reach the field; eight digits are wiped on Enter.
    keys().text("12a34b5678").send(pane);
    // Ten keys leave eight digits, as a and b are dropped. The cursor moves only for accepted
    // keys: 55 + 8 = 63, the last cell of the field.
    ASSERT_TRUE(shows({{5, filled(SSN_PROMPT, 55, "12345678")}}, {5, 63})) << pane.screen();
    keys().enter().send(pane);
    // A number that is too short brings no confirmation; the field is blank again with the cursor
    // at its start.
    ASSERT_TRUE(shows({{5, SSN_PROMPT}}, {5, 55})) << pane.screen();

    keys().text("123456789").enter().send(pane);
    std::string number_row = filled(SSN_PROMPT, 55, "123456789");
    ASSERT_TRUE(shows({{5, number_row}, {7, CONFIRM}}, {7, 24})) << pane.screen();
    keys().text("n").enter().send(pane);
    ASSERT_TRUE(shows({{5, number_row}}, {5, 55})) << pane.screen();
    // The first Enter accepts the number still in the field, the second the Y of the confirmation.
    keys().enter().enter().send(pane);
    EXPECT_TRUE(instructions_shown()) << pane.screen();
}

TEST_F(identification, nothing_asked) {
    start({"/q", "/n3"});
    EXPECT_TRUE(instructions_shown()) << pane.screen();
    keys().key("Space").send(pane);
    EXPECT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
}

// The level word and the topic, as the final score lists them.
const char* const TOPICS[20][2] = {
    {"Basic      Log onto a drive", "C:"},
    {"Advanced   Change the DOS Prompt", "PROMPT"},
    {"Basic      Show a directory listing", "DIR"},
    {"Basic      Clear the screen", "CLS"},
    {"Basic      Show/Set the system date", "DATE"},
    {"Advanced   Display the current DOS version", "VER"},
    {"Basic      Create a subdirectory", "MKDIR"},
    {"Basic      Change the current working directory", "CHDIR"},
    {"Basic      Copy a file from one directory to another", "COPY"},
    {"Basic      Rename a file", "RENAME"},
    {"Basic      Show the contents of a file onscreen", "TYPE"},
    {"Basic      Delete a file", "DEL"},
    {"Basic      Make root directory current directory", "CD \\"},
    {"Basic      Remove a directory", "RMDIR"},
    {"Basic      Format a diskette", "FORMAT"},
    {"Advanced   Check a diskette", "CHKDSK"},
    {"Advanced   Use F3 to repeat last command", "F3"},
    {"Advanced   Copy a like diskette", "DISKCOPY"},
    {"Advanced   Show the DOS environment", "SET"},
    {"Advanced   Set a DOS environment variable", "SET"},
};

// Builds one line of the table for question `q`, which must be 1 to 20 because it indexes TOPICS.
// Each replacement keeps the length at 80, so later columns stay put. Question 1 passed gives " 1"
// in column 1, the level and topic from column 5, "C:" in column 60 and "YES" in column 70.
std::string score_row(int q, bool passed) {
    std::string line(80, ' ');
    std::string number = (q < 10 ? " " : "") + std::to_string(q);
    line.replace(0, 2, number);
    line.replace(4, std::string(TOPICS[q - 1][0]).size(), TOPICS[q - 1][0]);
    line.replace(59, std::string(TOPICS[q - 1][1]).size(), TOPICS[q - 1][1]);
    line.replace(69, passed ? 3 : 2, passed ? "YES" : "NO");
    return line;
}

bool all(int) {
    return true;
}
// Picks ten questions. Only 17 and 19 of them are advanced, the other eight are basic.
bool odd(int q) {
    return q % 2 == 1;
}

// Until the final score is built, question 20 leads straight to the run-again
// prompt; this test then skips.
TEST(final_score, after_whole_runs) {
    struct {
        const char* what;
        std::vector<std::string> args;
        keys identify;
        // Decides both which answers are typed and which verdicts are expected, so the two cannot
        // drift apart.
        bool (*right)(int);
        std::string heading;
        // Percentages are cut, not rounded: 8 of 13 basic is 61.5 and shows as 61%, 2 of 7
        // advanced is 28.6 and shows as 28%.
        std::string totals;
        std::string menu; // "": not checked (the report is saved at once)
    } cases[] = {
        {"all right, name and number",
         {},
         keys().text("john smith").enter().text("123456789").enter().enter(),
         all,
         "FINAL SCORE FOR JOHN SMITH (123-45-6789)",
         "Correct:  Total: 20 (100%)  Basic: 13 (100%)  Advanced: 7 (100%)",
         centred("F1=Print to PRN   F2=Print to File   F3=End Quiz")},
        {"odd questions right, name only",
         {"/q", "/n1"},
         keys().text("ann").enter().enter(),
         odd,
         "FINAL SCORE FOR ANN",
         "Correct:  Total: 10 (50%)  Basic: 8 (61%)  Advanced: 2 (28%)",
         ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmux_pane pane;
        e2e_temp_dir dir;
        ASSERT_TRUE(start_tarvik(pane, dir, c.args));
        ASSERT_TRUE(pane.wait_for_text("TARVIK Ver 2.2", WAIT)) << pane.screen();
        // The title key and the whole identification go out in one batch, with no wait between the
        // prompts.
        keys().key("x").then(c.identify).send(pane);
        ASSERT_TRUE(pane.wait_for_text("Instructions", WAIT)) << pane.screen();
        keys().key("Space").then(answers(1, 20, c.right)).send(pane);

        ASSERT_EQ(wait_after_questions(pane), after_questions::final_score) << pane.screen();

        std::map<int, std::string> rows = {
            {1, centred(c.heading)},
            {2, "Q#  Basic/Adv  Topic                                       Command   Pass?"},
            {3, "--  ---------  ------------------------------------------  --------  -----"},
            {24, centred(c.totals)},
        };
        // Question 1 lands on row 4, under the heading rule, and question 20 on row 23, just above
        // the totals.
        for (int q = 1; q <= 20; ++q)
            rows[q + 3] = score_row(q, c.right(q));
        // Row 25 belongs to the report menu.
        std::vector<std::string> expected = screen_of(rows);
        expected.pop_back();
        // Reads the pane afresh at each call, so the wait below sees the screen as it fills.
        auto first_24 = [&] {
            std::vector<std::string> shown = pane.lines();
            shown.resize(24);
            return shown;
        };
        EXPECT_TRUE(pane.wait_for([&] { return first_24() == expected; }, WAIT));
        // Repeats the comparison so that a mismatch prints both screens.
        EXPECT_EQ(first_24(), expected);
        if (!c.menu.empty()) {
            EXPECT_TRUE(wait_row(pane, 25, c.menu)) << pane.screen();
        }

        // Taken after the text has settled. Rows and columns count from 0 here, hence the - 1
        // below.
        auto cells = pane.cells();
        for (int r : {1, 24})
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(cells.at(r - 1).at(col - 1).bg, 4) << "row " << r << " col " << col;
        // The last position of the centred line is the heading's last character, so a letter is
        // tested and not the padding.
        EXPECT_EQ(cells[0][centred(c.heading).size() - 1].fg, 15);
        for (int q = 1; q <= 20; ++q) {
            // YES in light grey, NO in white, both on black.
            const pane_cell& verdict = cells.at(q + 2).at(69);
            if (c.right(q))
                EXPECT_TRUE(verdict.fg == -1 || verdict.fg == 7) << q << " fg " << verdict.fg;
            else
                EXPECT_EQ(verdict.fg, 15) << q;
            // -1 is the terminal's default colour, accepted as black here and as light grey above.
            EXPECT_TRUE(verdict.bg == -1 || verdict.bg == 0) << q;
        }
        EXPECT_EQ(finish_run(pane), 0) << pane.screen();
    }
}

} // namespace
