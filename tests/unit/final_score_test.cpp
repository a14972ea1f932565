// The final score screen: the table of the twenty questions with their
// verdicts, the totals with their truncated percentages, the heading for each
// identification mode, and the border while the report menu runs.
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "platform/video.h"
#include "questions/answers.h"
#include "report/final_score.h"
#include "tests/support/harness.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using namespace keys;

// Each test drives show_final_score with scripted keys and then reads back the text and attributes
// it left on the video page, the heading in score_header and the rows of topic_table. The input is
// global state: pass_flags, candidate and run_options. SetUp puts these into a known state, a test
// changes what it needs, and show() runs the screen through to the F3 that ends it. The expected
// positions use rows and columns counted from 1. The flags and the candidate stay as they are
// between two calls of show() in one test, so loops over cases set them again.
constexpr int PAGE = 1;           // the quiz page of the colour scheme
constexpr uint8_t MESSAGE = 0x1F; // white on blue
constexpr uint8_t PLAIN = 0x07;
constexpr uint8_t BRIGHT = 0x0F;

class final_score : public scripted {
  protected:
    void SetUp() override {
        scripted::SetUp();
        choose_scheme(0);
        run_options = {1, 1, 1, 1, 0, 0, 3}; // mode 3: the menu offers F3 only
        std::memset(pass_flags, 0, sizeof pass_flags);
        set_candidate("JOHN SMITH", "123456789");
        show_page(PAGE);
    }

    // Both fields are blank-padded to a fixed width, 20 for the name and 9 for the number, so the
    // fill must come before the copy. The copy takes the argument's own length, so callers must
    // stay within those widths. An empty string leaves the field all blank.
    static void set_candidate(const std::string& name, const std::string& ssn) {
        fill_chars(candidate.name, 20, ' ');
        std::memcpy(candidate.name, name.data(), name.size());
        fill_chars(candidate.ssn, 9, ' ');
        std::memcpy(candidate.ssn, ssn.data(), ssn.size());
    }

    // Takes question numbers from 1 and only sets flags. A test that shows several sets must clear
    // pass_flags between them.
    static void pass(std::initializer_list<int> questions) {
        for (int q : questions)
            pass_flags[q - 1] = 1;
    }

    // The output mode is set on every call, so repeated runs within one test all start from the
    // same one.
    void show() {
        run_options.output_mode = 3;
        run(f(3), [] { show_final_score(); });
    }

    // A full-width bar in the message background, its text in message_fg.
    static void expect_bar(int row) {
        for (int col = 1; col <= 80; ++col) {
            uint8_t attr = attr_at(PAGE, row, col);
            // The high four bits are the background, 1 for 0x1F. A blank cell shows no foreground,
            // so only cells with a character must match the whole attribute.
            EXPECT_EQ(attr >> 4, MESSAGE >> 4) << row << "," << col;
            if (char_at(PAGE, row, col) != ' ') {
                EXPECT_EQ(attr, MESSAGE) << row << "," << col;
            }
        }
    }

    // The text as write_at centres it: from column 40 - length / 2.
    static std::string centred(const std::string& text) {
        std::string row(80, ' ');
        // Index 39 in the string is column 40 on the screen. "FINAL SCORE" has 11 characters, 11 /
        // 2 is 5, so it starts at index 34, column 35. A text of 80 or more would take the
        // unsigned index below zero.
        row.replace(39 - text.size() / 2, text.size(), text);
        return row;
    }
};

// Every question failed but the ones given; the rows, their colours and the
// totals line.
TEST_F(final_score, rows_verdicts_and_totals) {
    // Questions 2, 6 and 16 to 20 are the seven advanced ones, the other thirteen are basic. One
    // pass in question 16 therefore gives 1/20 = 5% in total and 1/7 = 14.28, shown as 14%.
    struct {
        std::initializer_list<int> passed;
        const char* totals;
    } cases[] = {
        {{}, "Correct:  Total: 0 (0%)  Basic: 0 (0%)  Advanced: 0 (0%)"},
        {{16}, "Correct:  Total: 1 (5%)  Basic: 0 (0%)  Advanced: 1 (14%)"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "Correct:  Total: 20 (100%)  Basic: 13 (100%)  Advanced: 7 (100%)"},
        // 12 of 13 basic, 1 of 7 advanced, 13 of 20: every quotient truncated.
        {{1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 17},
         "Correct:  Total: 13 (65%)  Basic: 12 (92%)  Advanced: 1 (14%)"},
        // Question 6 counts as advanced although it is early; 19 of 20 is 95%.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20},
         "Correct:  Total: 19 (95%)  Basic: 12 (92%)  Advanced: 7 (100%)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.totals);
        // Without this the fourth case would still hold the twenty passes of the third.
        std::memset(pass_flags, 0, sizeof pass_flags);
        pass(c.passed);
        show();
        for (int q = 1; q <= 20; ++q) {
            bool yes = false;
            for (int p : c.passed)
                yes = yes || p == q;
            // Three heading rows come first, so question 1 is on row 4 and question 20 on row 23,
            // just above the totals on row 24.
            int row = q + 3;
            // Comparing all the columns from 70 to 80 catches a letter left from the case before:
            // question 2 goes from YES to NO between the third and fourth cases, and its S must be
            // gone.
            EXPECT_EQ(cells_text(PAGE, row, 70, 11), yes ? "YES        " : "NO         ") << q;
            // Only the letters of the verdict are checked for colour, three for YES and two for
            // NO. A failed question stands out in bright white.
            for (int col = 70; col < (yes ? 73 : 72); ++col)
                EXPECT_EQ(attr_at(PAGE, row, col), yes ? PLAIN : BRIGHT) << q;
        }
        EXPECT_EQ(row_text(PAGE, 24), centred(c.totals));
        expect_bar(24);
    }
}

// The whole screen once, column for column, with the mixed set above.
TEST_F(final_score, the_screen_as_shown) {
    // All the basic questions but 15, and 17 as the only advanced one.
    pass({1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 17});
    show();
    // The expected text has 25 rows without trailing blanks. The heading is 40 characters long, so
    // it is indented by 39 - 20 = 19 blanks. The number is stored as nine plain digits and gets
    // its dashes only on the screen.
    EXPECT_EQ(page_dump(PAGE),
              "                   FINAL SCORE FOR JOHN SMITH (123-45-6789)\n"
              "Q#  Basic/Adv  Topic                                       Command   Pass?\n"
              "--  ---------  ------------------------------------------  --------  -----\n"
              " 1  Basic      Log onto a drive                            C:        YES\n"
              " 2  Advanced   Change the DOS Prompt                       PROMPT    NO\n"
              " 3  Basic      Show a directory listing                    DIR       YES\n"
              " 4  Basic      Clear the screen                            CLS       YES\n"
              " 5  Basic      Show/Set the system date                    DATE      YES\n"
              " 6  Advanced   Display the current DOS version             VER       NO\n"
              " 7  Basic      Create a subdirectory                       MKDIR     YES\n"
              " 8  Basic      Change the current working directory        CHDIR     YES\n"
              " 9  Basic      Copy a file from one directory to another   COPY      YES\n"
              "10  Basic      Rename a file                               RENAME    YES\n"
              "11  Basic      Show the contents of a file onscreen        TYPE      YES\n"
              "12  Basic      Delete a file                               DEL       YES\n"
              "13  Basic      Make root directory current directory       CD \\      YES\n"
              "14  Basic      Remove a directory                          RMDIR     YES\n"
              "15  Basic      Format a diskette                           FORMAT    NO\n"
              "16  Advanced   Check a diskette                            CHKDSK    NO\n"
              "17  Advanced   Use F3 to repeat last command               F3        YES\n"
              "18  Advanced   Copy a like diskette                        DISKCOPY  NO\n"
              "19  Advanced   Show the DOS environment                    SET       NO\n"
              "20  Advanced   Set a DOS environment variable              SET       NO\n"
              "         Correct:  Total: 13 (65%)  Basic: 12 (92%)  Advanced: 1 (14%)\n"
              "                                  F3=End Quiz");
    // Rows 2 to 23 are light grey on black; the heading row is a full bar.
    for (int row = 2; row <= 23; ++row) {
        for (int col = 1; col <= 79; ++col) {
            // In rows 2 and 3 blank cells must have a black background too; from row 4 on only
            // cells with a character are checked. The foreground is left out because the NO
            // verdicts are bright.
            if (char_at(PAGE, row, col) != ' ' || row <= 3) {
                ASSERT_EQ(attr_at(PAGE, row, col) >> 4, 0) << row << "," << col;
            }
        }
    }
    expect_bar(1);
    EXPECT_EQ(video.visible_page, PAGE);
}

// The table the report repeats: level word in 11 characters, then the topic.
TEST_F(final_score, topic_table_is_filled) {
    // Filling with a non-zero byte means that a row the screen did not write, or wrote without its
    // end mark, cannot pass as a correct string.
    std::memset(topic_table, 'x', sizeof topic_table);
    show();
    EXPECT_STREQ(topic_table[0].topic_text, "Basic      Log onto a drive");
    EXPECT_STREQ(topic_table[1].topic_text, "Advanced   Change the DOS Prompt");
    EXPECT_STREQ(topic_table[8].topic_text, "Basic      Copy a file from one directory to another");
    // 11 characters for the level and 41 for the topic, so no padding follows the text.
    EXPECT_EQ(std::strlen(topic_table[8].topic_text), 52u);
    EXPECT_STREQ(topic_table[12].command_name, "CD \\");
    EXPECT_STREQ(topic_table[17].command_name, "DISKCOPY");
    // Index 11 is the first character of the topic; a blank there would mean that the level word
    // was padded too far.
    for (auto& row : topic_table)
        EXPECT_NE(row.topic_text[11], ' ') << row.topic_text;
}

TEST_F(final_score, heading_by_identification_mode) {
    // Mode 0 shows name and number, 1 the name, 2 the number, and 3 or an unknown mode neither.
    // Runs of blanks inside a name shrink to one and leading blanks go. The 20-letter name fills
    // its field, leaving no trailing blank to stop at.
    struct {
        int16_t mode;
        const char* name;
        const char* heading;
    } cases[] = {
        {0, "JOHN SMITH", "FINAL SCORE FOR JOHN SMITH (123-45-6789)"},
        {1, "JOHN SMITH", "FINAL SCORE FOR JOHN SMITH"},
        {2, "", "FINAL SCORE FOR 123-45-6789"},
        {3, "", "FINAL SCORE"},
        {0, "JOHN   SMITH", "FINAL SCORE FOR JOHN SMITH (123-45-6789)"},
        {1, "  A    B  C", "FINAL SCORE FOR A B C"},
        {1, "ABCDEFGHIJKLMNOPQRST", "FINAL SCORE FOR ABCDEFGHIJKLMNOPQRST"},
        {7, "JOHN SMITH", "FINAL SCORE"}, // a mode start-up does not know asks nothing
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.heading);
        run_options.ident_mode = c.mode;
        // Mode 7 keeps both name and number filled in, so its bare heading must come from the mode
        // and not from empty fields.
        set_candidate(c.name, c.mode == 1 || c.mode == 3 ? "" : "123456789");
        show();
        EXPECT_STREQ(score_header, c.heading);
        EXPECT_EQ(row_text(PAGE, 1), centred(c.heading));
    }
}

TEST_F(final_score, border_takes_the_message_colour_while_the_menu_runs) {
    video.border = 0;
    // With no keys queued, the first key request throws script_exhausted. That leaves
    // show_final_score while its menu is waiting, with the border as it is at that moment.
    queue("");
    try {
        show_final_score();
        ADD_FAILURE() << "the score ended without F3";
    } catch (const script_exhausted&) {
    }
    // 1 is the background half of MESSAGE, blue.
    EXPECT_EQ(video.border, 1);
    show();
    EXPECT_EQ(video.border, 0);
}

} // namespace
