// The twenty questions run through their real handlers with scripted keys:
// verdicts, stored answers, responses and a few whole screens. Every stored
// answer judged again (as the class results do) gives the quiz's verdict.
#include "platform/video.h"
#include "questions/judging.h"
#include "tests/support/dos_screens.h"
#include "tests/support/quiz_page.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// One typed line and its expected verdict. The question number counts from 1, while pass_flags and
// answer_lines count from 0, so the checks index them with q - 1. The text is held without its
// Enter, which the test adds together with one more key for the closing pause.
struct verdict_case {
    int q;
    std::string typed;
    bool right;
};

// Near pairs pin the limits of each judge: "MD\QUIZ X" passes but "MD QUIZ X" fails, and "SET WP=
// C:\WP" passes but "SET WP =C:\WP" fails. Question 17 has no row because it is answered with a
// key. A question with a row marked true also needs an entry in RESPONSES.
const verdict_case VERDICTS[] = {
    {1, "c:", true},
    {1, "C:", true},
    {1, "C", false},
    {1, "C:\\", false},
    {1, " C:", false},
    {2, "prompt   $p$g", true},
    {2, "PROMPT $P$G", true},
    {2, "PROMPT=$P$G", false},
    {2, "PROMPT $P$G$", false},
    {3, "dir", true},
    {3, "DIR *.*", true},
    {3, "DIR C:\\", true},
    {3, "DIR .\\*.*", true},
    {3, "DIR C:*", true},
    {3, "dir  c:\\*.*", true},
    {3, "DIR C:", false},
    {3, "DIR /W", false},
    {3, "DIR/W", false},
    {3, "DIR /W /P", false},
    {3, "DIR A:", false},
    {3, "DIR *.* /P", false},
    {3, "DIRECTORY", false},
    {4, "C L S", true},
    {4, "cls", true},
    {4, "CLS /X", false},
    {4, "CL", false},
    {5, "Date", true},
    {5, "d a t e", true},
    {5, "DATE 05-30-91", false},
    {5, "DATES", false},
    {6, "V E R", true},
    {6, "ver", true},
    {6, "VERSION", false},
    {7, "MD QUIZ", true},
    {7, "mkdir \\quiz", true},
    {7, "MD C:\\QUIZ", true},
    {7, "MD C:QUIZ", true},
    {7, "MD\\QUIZ", true},
    {7, "MKDIR.\\QUIZ", true},
    {7, "MD\\QUIZ X", true},
    {7, "MD", false},
    {7, "MD A:\\QUIZ", false},
    {7, "MD QUIZ X", false},
    {7, "MD ..\\QUIZ", false},
    {8, "CD QUIZ", true},
    {8, "CHDIR C:QUIZ", true},
    {8, "CD\\QUIZ", true},
    {8, "CD ..\\QUIZ", false},
    {8, "CD QUIZ\\", false},
    {8, "MD QUIZ", false},
    {9, "COPY \\DOC\\TEST.DOC", true},
    {9, "COPY C:\\DOC\\TEST.DOC .", true},
    {9, "copy ..\\doc\\test.doc c:test.doc", true},
    {9, "COPY \\DOC\\TEST.DOC \\QUIZ", false},
    {9, "COPY \\DOC\\TEST.DOC . /V", false},
    {9, "COPY \\DOC\\TEST.DOC /V", false},
    {9, "COPY A:\\DOC\\TEST.DOC", false},
    {9, "COPY", false},
    {10, "REN TEST.DOC QUIZ.DOC", true},
    {10, "rename .\\test.doc quiz.doc", true},
    {10, "REN TEST.DOC C:QUIZ.DOC", false},
    {10, "REN TEST.DOC", false},
    {10, "COPY TEST.DOC QUIZ.DOC", false},
    {11, "TYPE QUIZ.DOC", true},
    {11, "type c:\\quiz\\quiz.doc", true},
    {11, "COPY QUIZ.DOC CON", true},
    {11, "COPY QUIZ.DOC CON:", true},
    {11, "TYPE QUIZ.DOC X", false},
    {11, "COPY QUIZ.DOC CON X", false},
    {11, "COPY QUIZ.DOC PRN", false},
    {11, "COPY CON QUIZ.DOC", false},
    {11, "TYPE A:QUIZ.DOC", false},
    {12, "DEL QUIZ.DOC", true},
    {12, "DEL C:QUIZ.DOC", true},
    {12, "erase ..\\quiz\\quiz.doc", true},
    {12, "DEL *.DOC", false},
    {12, "DEL QUIZ.DOC /P", false},
    {12, "DEL", false},
    {13, "CD\\", true},
    {13, "cd..", true},
    {13, "CHDIR..", true},
    {13, "CD ..", true},
    {13, "CHDIR C:\\", true},
    {13, "CD", false},
    {13, "CD ..\\", false},
    {13, "CD /", false},
    {13, "CD \\QUIZ\\..", false},
    {14, "RD QUIZ", true},
    {14, "rmdir \\quiz", true},
    {14, "RD\\QUIZ", true},
    {14, "RD", false},
    {14, "RD QUIZ X", false},
    {14, "DELTREE QUIZ", false},
    {15, "format a:", true},
    {15, "FORMAT  A:", true},
    {15, "FORMAT A", false},
    {15, "FORMAT A: /S", false},
    {16, "chkdsk a:", true},
    {16, "CHKDSK", false},
    {16, "CHKDSK A: /F", false},
    {18, "diskcopy a: b:", true},
    {18, "DISKCOPY A:B:", false},
    {18, "DISKCOPY A: B: /V", false},
    {19, "set", true},
    {19, "SET PATH", false},
    {20, "SET WP=C:\\WP", true},
    {20, "set wp=c:\\wp", true},
    {20, "SET  WP=C:\\WP", true},
    {20, "SET WP= C:\\WP", true},
    {20, "SET WP = C:\\WP", false},
    {20, "SET WP =C:\\WP", false},
    {20, "SET WP=C:\\WP\\", false},
};

// A piece of text expected at a row and column, both counted from 1. The rest of that row must be
// blank, so the empty text given for row 15 of question 4 demands a wholly blank row. Rows not
// listed for a question are not checked.
struct shown {
    int row;
    int col;
    std::string text;
};

// What a right answer draws (the two blocks are checked whole below).
const std::map<int, std::vector<shown>> RESPONSES = {
    {1, {{4, 1, "C>"}}},
    {2, {{4, 1, "C:\\>"}}},
    {3, {{4, 2, "Volume in drive C is QUIZ_DISK"}, {15, 1, "C:\\>"}}},
    {4, {{2, 1, "C:\\>"}, {15, 1, ""}}},
    {5, {{4, 1, "Enter new date (mm-dd-yy):"}}},
    {6, {{4, 1, "MS-DOS Version 5.00"}, {7, 1, "C:\\>"}}},
    {7, {{4, 1, "C:\\>"}}},
    {8, {{4, 1, "C:\\QUIZ>"}}},
    {9, {{3, 9, "1 file(s) copied"}, {5, 1, "C:\\QUIZ>"}}},
    {10, {{4, 1, "C:\\QUIZ>"}}},
    {11,
     {{3, 1, "This is a test file for use with the Tarvik program."},
      {4, 1, "END OF FILE!"},
      {6, 1, "C:\\QUIZ>"}}},
    {12, {{4, 1, "C:\\QUIZ>"}}},
    {13, {{4, 1, "C:\\>"}}},
    {14, {{4, 1, "C:\\>"}}},
    {15, {{3, 1, "Insert new diskette for drive A:"}, {4, 1, "and press ENTER when ready..."}}},
    {16, {{3, 1, "Volume Serial Number is 2C42-1CDC"}, {15, 1, "C:\\>"}}},
    {18,
     {{4, 1, "Insert SOURCE diskette in drive A:"},
      {6, 1, "Insert TARGET diskette in drive B:"},
      {8, 1, "Press any key to continue . . ."}}},
    {19,
     {{3, 1, "PROMPT=$P$G"},
      {4, 1, "PATH=C:\\;C:\\DOS;C:\\WP;"},
      {5, 1, "DIRCMD=/ON"},
      {6, 1, "COMSPEC=C:\\COMMAND.COM"},
      {8, 1, "C:\\>"}}},
    {20, {{4, 1, "C:\\>"}}},
};

// Builds the 80 cells of a row: col - 1 blanks, the text, then blanks to the end. For column 9 and
// "1 file(s) copied" that is 8 + 16 + 56. The column must be at least 1 and the text must end by
// column 80, or an unsigned length wraps and the string constructor throws.
std::string full_row(int col, const std::string& text) {
    std::string row = std::string(col - 1, ' ') + text;
    return row + std::string(80 - row.size(), ' ');
}

class questions : public quiz_page_test {
  protected:
    // Rows 1 to 19 without the prompt row.
    std::string dos_section_without_prompt(int q) {
        std::string out;
        // The prompt row is left out because it holds the typed text, which differs between an
        // empty line and a wrong answer. What remains can be compared directly between two runs of
        // the same question.
        for (int r = 1; r <= 19; ++r)
            if (r != prompt_row_of(q))
                out += row_text(page, r) + "\n";
        return out;
    }
};

// The right answer the class results show for each question, typed into it.
TEST_F(questions, the_right_answer_the_class_results_show_is_right_when_typed) {
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        SCOPED_TRACE(q);
        // Clearing the flag first means a 1 found afterwards was set by this run of the question.
        pass_flags[q - 1] = 0;
        // Question 17 takes the F3 key itself and no Enter. The blank at the end is the key that
        // ends the "Press Any Key" pause.
        ask(q, (q == 17 ? keys::f(3) : std::string(RIGHT_ANSWER_SHOWN[q - 1]) + keys::ENTER) + " ");
        EXPECT_EQ(pass_flags[q - 1], 1) << RIGHT_ANSWER_SHOWN[q - 1];
    }
}

// An empty line is wrong everywhere, stores 70 blanks and draws nothing; what
// each question shows then is the screen a wrong answer must leave.
TEST_F(questions, verdicts_stored_answers_and_responses) {
    // Screens left by an empty line, by question number. They are gathered before the table is
    // run, since each wrong answer there is compared with the one for its question.
    std::map<int, std::string> unanswered;
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        if (q == 17)
            continue;
        SCOPED_TRACE(q);
        ask(q, keys::ENTER + " ");
        EXPECT_EQ(pass_flags[q - 1], 0);
        EXPECT_EQ(answer(q), std::string(70, ' '));
        unanswered[q] = dos_section_without_prompt(q);
    }
    for (const verdict_case& c : VERDICTS) {
        SCOPED_TRACE("question " + std::to_string(c.q) + " '" + c.typed + "'");
        // Rows for one question follow each other, so without this the 1 earned by "C:" could
        // still stand when the next row is checked.
        pass_flags[c.q - 1] = 0;
        ask(c.q, c.typed + keys::ENTER + " ");
        EXPECT_EQ(pass_flags[c.q - 1], c.right ? 1 : 0);
        EXPECT_EQ(answer(c.q), padded(c.typed));
        // Judges the stored line alone, with no keys or screen, and must reach the verdict the
        // handler gave.
        EXPECT_EQ(judge_answer(static_cast<int16_t>(c.q), answer_lines[c.q - 1]), c.right ? 1 : 0);
        // The message has 26 characters. The 27th cell must be blank, and the cells after it are
        // not looked at.
        EXPECT_EQ(cells_text(page, 25, 1, 27), "Press Any Key to Continue. ");
        if (c.right) {
            // at() throws when a question has no entry, so a missing response fails the test where
            // operator[] would add an empty list and check nothing.
            for (const shown& s : RESPONSES.at(c.q)) {
                EXPECT_EQ(row_text(page, s.row), full_row(s.col, s.text)) << "row " << s.row;
                EXPECT_EQ(attr_at(page, s.row, s.col), 0x07) << "row " << s.row;
            }
        } else {
            EXPECT_EQ(dos_section_without_prompt(c.q), unanswered[c.q]);
        }
        // The typed line stays as typed, except where the response clears it.
        if (!(c.q == 4 && c.right)) {
            // The prompt, one blank and the text exactly as typed, case and inner blanks included,
            // with nothing after it on the row.
            std::string line = std::string(prompt_of(c.q)) + " " + c.typed;
            EXPECT_EQ(row_text(page, prompt_row_of(c.q)), full_row(1, line));
        }
    }
}

// Lays further rows over a screen: a row in both maps takes the text from the second, and the
// others stay. The first map is taken by value, so a caller's frame can be used again, as frame4
// is below with and without the listing.
std::map<int, std::string> with(std::map<int, std::string> rows,
                                const std::map<int, std::string>& more) {
    for (auto& [r, text] : more)
        rows[r] = text;
    return rows;
}

TEST_F(questions, directory_listing_screens) {
    std::map<int, std::string> frame3 = {
        {20, SEPARATOR_TEXT},
        {21, "Type the command that will show you all the files in the current directory."},
        {22, "You want to see a full directory listing.  Do not use any special switches."},
        {25, "Press Any Key to Continue."}};
    ask(3, "dir" + keys::ENTER + " ");
    EXPECT_EQ(page_dump(page), screen_of(with(with(frame3, LISTING), {{2, "C:\\> dir"}})));

    std::map<int, std::string> frame4 = {
        {20, SEPARATOR_TEXT},
        {21, "Your screen is pretty cluttered.  Enter the command that will clear"},
        {22, "the screen."},
        {25, "Questions answered: 3   Questions Left: 17   This is Question: 4"}};
    ask_until_stopped(4, "cls");
    // No Enter has been sent, so the listing is still on the screen and row 25 still shows the
    // question counts.
    EXPECT_EQ(page_dump(page),
              screen_of(with(with(frame4, LISTING), {{2, "C:\\> DIR"}, {15, "C:\\> cls"}})));
    EXPECT_EQ(video.cursor[page].row, 15);
    // The prompt fills columns 1 to 4, a blank follows, "cls" takes 6 to 8, and the cursor waits
    // in column 9.
    EXPECT_EQ(video.cursor[page].col, 9);

    ask(4, "cls" + keys::ENTER + " ");
    // LISTING is absent here: after the right answer only the bare prompt is left above the
    // separator, and the pause message has replaced the counts on row 25.
    EXPECT_EQ(page_dump(page),
              screen_of(with(frame4, {{2, "C:\\>"}, {25, "Press Any Key to Continue."}})));
    // The expected screen is made of text only, so the colour of the cleared rows is sampled
    // separately, in column 40.
    for (int r = 1; r <= 18; ++r)
        EXPECT_EQ(attr_at(page, r, 40), 0x07) << r;
}

TEST_F(questions, disk_check_report_screens) {
    std::map<int, std::string> frame16 = {
        {20, SEPARATOR_TEXT},
        {21, "Now that the diskette is formatted, enter the command to check the diskette"},
        {22, "in drive A to make sure that there are no problems with it.  Assume that DOS"},
        {23, "can find the command file in your PATH."},
        {25, "Press Any Key to Continue."}};
    ask(16, "chkdsk a:" + keys::ENTER + " ");
    EXPECT_EQ(page_dump(page),
              screen_of(with(with(frame16, DISK_CHECK), {{2, "C:\\> chkdsk a:"}})));

    // F3 after a long typed text: the input is blanked and the command recalled.
    ask(17, "abcdefghijklmnopqrstuvwxyz" + keys::f(3) + " ");
    // The 26 letters fill columns 6 to 31 and the recalled command only 6 to 14. If the input were
    // not blanked first, "j" to "z" would still show behind it.
    EXPECT_EQ(
        page_dump(page),
        screen_of(with(DISK_CHECK, {{2, "C:\\> CHKDSK A:"},
                                    {15, "C:\\> CHKDSK A:"},
                                    {20, SEPARATOR_TEXT},
                                    {21, "You wish to repeat the command you just typed in.  Press "
                                         "the DOS key that"},
                                    {22, "will repeat the last command typed."},
                                    {25, "Press Any Key to Continue."}})));
    // Input starts in column 6 and a stored line has 70 characters, so column 75 is the last cell
    // of the field.
    EXPECT_EQ(attr_at(page, 15, 75), 0x07);
    EXPECT_EQ(video.cursor[page].row, 25);
    EXPECT_EQ(video.cursor[page].col, 29);
}

// Question 17 is answered with a key; only F3 is right.
TEST_F(questions, repeat_key_question) {
    // The verdict depends on the key, not the look of the row: "CHKDSK A:" typed with Enter leaves
    // row 15 just as F3 does, yet is wrong. Function keys store a note without padding, and F11
    // and F12 have a wording of their own. Keys other than F3 leave the typed text standing.
    struct {
        std::string keys;
        int16_t flag;
        std::string stored;
        std::string row_15;
    } cases[] = {
        {"dir" + keys::f(3), 1, "FUNCTION KEY F3 WAS PRESSED", "C:\\> CHKDSK A:"},
        {"CHKDSK A:" + keys::ENTER, 0, padded("CHKDSK A:"), "C:\\> CHKDSK A:"},
        {"chkdsk a:" + keys::ENTER, 0, padded("chkdsk a:"), "C:\\> chkdsk a:"},
        {keys::ENTER, 0, padded(""), "C:\\>"},
        // The note's text typed is a line, padded like every typed line: wrong.
        {"FUNCTION KEY F3 WAS PRESSED" + keys::ENTER, 0, padded("FUNCTION KEY F3 WAS PRESSED"),
         "C:\\> FUNCTION KEY F3 WAS PRESSED"},
        {keys::f(1), 0, "FUNCTION KEY F1 WAS PRESSED", "C:\\>"},
        {"x" + keys::f(10), 0, "FUNCTION KEY F10 WAS PRESSED", "C:\\> x"},
        {keys::f(11), 0, "Function key F11 pressed.", "C:\\>"},
        {keys::f(12), 0, "Function key F12 pressed.", "C:\\>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.stored);
        pass_flags[16] = 0;
        ask(17, c.keys + " ");
        EXPECT_EQ(pass_flags[16], c.flag);
        EXPECT_EQ(answer(17), c.stored);
        EXPECT_EQ(judge_answer(17, answer_lines[16]), c.flag);
        EXPECT_EQ(row_text(page, 15), full_row(1, c.row_15));
        // A line of the disk report above the prompt, which must survive whichever key is pressed.
        EXPECT_EQ(row_text(page, 13), full_row(1, "    420176 bytes free"));
        EXPECT_EQ(cells_text(page, 25, 1, 27), "Press Any Key to Continue. ");
    }
}

// The date is the local date of the moment the question appeared, in the zone
// the environment gives; the program sets no zone of its own.
TEST_F(questions, date_question_shows_the_local_date) {
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. After the loop the
    // pointer only tells whether TZ was set at all.
    std::string saved_tz = saved ? saved : "";
    // Each moment falls on different dates in UTC and in the zones tested. 03:00 UTC on 31 May is
    // 23:00 on the 30th under EST5EDT, which is four hours behind in summer. In "JST-9" the minus
    // means east, so 16:00 UTC becomes 01:00 the next day. The last case also crosses a year.
    struct {
        const char* tz;
        std::time_t moment;
        std::string shown;
    } cases[] = {
        {"EST5EDT", 675658800, "Current date is Thu 05-30-1991"}, // 1991-05-31 03:00 UTC
        {"UTC0", 675658800, "Current date is Fri 05-31-1991"},
        {"JST-9", 675619200, "Current date is Fri 05-31-1991"},   // 1991-05-30 16:00 UTC
        {"EST5EDT", 946695600, "Current date is Fri 12-31-1999"}, // 2000-01-01 03:00 UTC
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.tz);
        // The zone and the fixed clock must both be in place before the question is asked, since
        // it takes its date as it appears.
        setenv("TZ", c.tz, 1);
        clock_fix(c.moment);
        ask(5, "date" + keys::ENTER + " ");
        EXPECT_EQ(row_text(page, 3), full_row(1, c.shown));
        EXPECT_STREQ(std::getenv("TZ"), c.tz);
    }
    // An unset TZ must be removed again, not set to an empty string, which is a different setting.
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read the restored zone, so later tests in this process do not keep the
    // last case's.
    tzset();
}

} // namespace
