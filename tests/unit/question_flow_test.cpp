// The quiz page frame and the sequence every question follows, seen through
// one handler (question 6) on the in-memory screen.
#include "platform/video.h"
#include "tests/support/quiz_page.h"

#include <string>

namespace {

// Runs question 6 with scripted keys, then reads text, attributes and cursor back from the page in
// video memory. A script that stops before Enter goes through ask_until_stopped and shows the
// screen while the answer is still open. One that also supplies a key for the closing pause goes
// through ask and shows what the finished question leaves, with its stored line and pass flag. The
// frame on its own is drawn by calling draw_question_frame directly.
class question_flow : public quiz_page_test {};

TEST_F(question_flow, frame_draws_separator_message_section_and_status) {
    struct {
        int16_t answered, left, question;
        std::string status;
    } cases[] = {
        {0, 20, 1, "Questions answered: 0   Questions Left: 20   This is Question: 1"},
        {8, 12, 9, "Questions answered: 8   Questions Left: 12   This is Question: 9"},
        {19, 1, 20, "Questions answered: 19   Questions Left: 1   This is Question: 20"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Leaves text on row 5 before each case, so the blank row expected below proves that the
        // frame clears the section and does not merely find it empty.
        write_at(page, 15, 1, 5, 5, "left over");
        draw_question_frame(c.answered, c.left, c.question);
        EXPECT_EQ(row_text(page, 25), c.status + std::string(80 - c.status.size(), ' '));
        EXPECT_EQ(row_text(page, 20), SEPARATOR_TEXT);
        EXPECT_EQ(row_text(page, 5), std::string(80, ' '));
        for (int r = 1; r <= 19; ++r)
            EXPECT_EQ(attr_at(page, r, 80), 0x07) << r;
        EXPECT_EQ(attr_at(page, 20, 1), 0x1F);
        for (int r = 21; r <= 24; ++r)
            EXPECT_EQ(attr_at(page, r, 1), 0x17) << r;
        EXPECT_EQ(attr_at(page, 25, 1), 0x1F);
        EXPECT_EQ(attr_at(page, 25, 80), 0x17);
    }
}

TEST_F(question_flow, while_the_answer_is_typed) {
    ask_until_stopped(6, "ver");
    EXPECT_EQ(
        page_dump(page),
        screen_of(
            {{2, "C:\\> ver"},
             {20, SEPARATOR_TEXT},
             {21, "Type in the command that will show you which version of DOS you are using."},
             {25, "Questions answered: 5   Questions Left: 15   This is Question: 6"}}));
    EXPECT_EQ(video.cursor[page].row, 2);
    // The prompt takes columns 1 to 4 and a blank column 5, so "ver" fills 6 to 8 and the cursor
    // waits in 9.
    EXPECT_EQ(video.cursor[page].col, 9);
    EXPECT_EQ(attr_at(page, 2, 1), 0x07);
    EXPECT_EQ(attr_at(page, 21, 1), 0x1F);
}

TEST_F(question_flow, right_answer_draws_the_response_and_keeps_the_line_as_typed) {
    ask(6, "ver" + keys::ENTER + keys::f(1));
    EXPECT_EQ(
        page_dump(page),
        screen_of(
            {{2, "C:\\> ver"},
             {4, "MS-DOS Version 5.00"},
             {7, "C:\\>"},
             {20, SEPARATOR_TEXT},
             {21, "Type in the command that will show you which version of DOS you are using."},
             {25, "Press Any Key to Continue."}}));
    EXPECT_EQ(attr_at(page, 4, 1), 0x07);
    EXPECT_EQ(attr_at(page, 25, 26), 0x1F);
    // The pause text is 26 characters long: column 26 holds its full stop and column 27 is already
    // back in the row's 0x17.
    EXPECT_EQ(attr_at(page, 25, 27), 0x17);
    EXPECT_EQ(video.cursor[page].row, 25);
    EXPECT_EQ(video.cursor[page].col, 29);
    EXPECT_EQ(answer(6), padded("ver"));
    EXPECT_EQ(pass_flags[5], 1);
    // Only the question's own line and flag are touched.
    EXPECT_EQ(answer(5), std::string(70, 'x'));
    EXPECT_EQ(answer(7), std::string(70, 'x'));
    for (int i = 0; i < QUESTION_COUNT; ++i)
        EXPECT_EQ(pass_flags[i], i == 5 ? 1 : 0) << i;
}

TEST_F(question_flow, empty_answer_records_blanks_and_draws_nothing) {
    ask(6, keys::ENTER + " ");
    EXPECT_EQ(answer(6), std::string(70, ' '));
    EXPECT_EQ(pass_flags[5], 0);
    EXPECT_EQ(row_text(page, 2), "C:\\>" + std::string(76, ' '));
    for (int r = 3; r <= 19; ++r)
        EXPECT_EQ(row_text(page, r), std::string(80, ' ')) << r;
    // The status line is longer than the pause text, so the four blanks check that its tail was
    // wiped.
    EXPECT_EQ(cells_text(page, 25, 1, 30), "Press Any Key to Continue.    ");
}

} // namespace
