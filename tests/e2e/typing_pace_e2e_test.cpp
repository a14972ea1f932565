// Keys typed one by one at a person's pace reach the quiz as the PC gives
// them: an Esc typed before a command is Esc, Alt and Ctrl keys are one key
// each, and the keys that the editors do not act on change nothing.
#include "tests/e2e/quiz_script.h"

#include <gtest/gtest.h>

namespace {

using namespace quiz_script;

// The options that lead straight to question 1.
const std::vector<std::string> QUESTIONS_ONLY = {"/q", "/c", "/i", "/n3", "/s3", "/a"};

std::map<int, std::string> paused(int question, const std::map<int, std::string>& more = {}) {
    return with(with(question_screen(question), {{25, PAUSE}}), more);
}

class typing_pace : public ::testing::Test {
  protected:
    tmux_pane pane;
    e2e_temp_dir dir;

    void SetUp() override {
        ASSERT_TRUE(start_tarvik(pane, dir, QUESTIONS_ONLY));
        ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
    }
};

TEST_F(typing_pace, esc_before_a_command_clears_the_line_and_keeps_the_command) {
    right_answer(1).key("Space").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(2)), {2, 4})) << pane.screen();
    pane.type_text("abc");
    pane.type_keys({"Escape"});
    pane.type_text("PROMPT $P$G");
    ASSERT_TRUE(wait_row(pane, 2, "C> PROMPT $P$G")) << pane.screen();
    pane.type_keys({"Enter"});
    // The response shows only for a line judged right.
    EXPECT_TRUE(
        wait_screen(pane, screen_of(paused(2, {{2, "C> PROMPT $P$G"}, {4, "C:\\>"}})), {25, 29}))
        << pane.screen();
}

TEST_F(typing_pace, alt_and_ctrl_j_leave_the_line_as_it_was) {
    pane.type_text("c:");
    ASSERT_TRUE(wait_row(pane, 2, "A> c:")) << pane.screen();
    // Each is followed by a character and Backspace: the character lands
    // right after "c:" only if the key before it did nothing.
    for (const char* key : {"M-b", "C-j"}) {
        SCOPED_TRACE(key);
        pane.type_keys({key});
        pane.type_text("x");
        ASSERT_TRUE(wait_screen(pane, screen_of(with(question_screen(1), {{2, "A> c:x"}})), {2, 7}))
            << pane.screen();
        pane.type_keys({"BSpace"});
        ASSERT_TRUE(wait_screen(pane, screen_of(with(question_screen(1), {{2, "A> c:"}})), {2, 6}))
            << pane.screen();
    }
    pane.type_keys({"Enter"});
    EXPECT_TRUE(wait_screen(pane, screen_of(paused(1, {{2, "A> c:"}, {4, "C>"}})), {25, 29}))
        << pane.screen();
}

TEST_F(typing_pace, a_modified_key_ends_a_pause_and_leaves_nothing_behind) {
    const char* pause_keys[] = {"C-Left", "S-F3", "M-x"};
    for (int q = 1; q <= 3; ++q) {
        const char* key = pause_keys[q - 1];
        SCOPED_TRACE(key);
        right_answer(q).send(pane);
        ASSERT_TRUE(pane.wait_for([&] { return row(pane, 25) == PAUSE; }, WAIT)) << pane.screen();
        pane.type_keys({key});
        // The next line is empty: a typed character is its first.
        pane.type_text("z");
        std::map<int, std::string> typed = {{2, prompt_of(q + 1) + " z"}};
        if (q + 1 == 4)
            typed = {{15, "C:\\> z"}};
        ASSERT_TRUE(wait_screen(pane, screen_of(with(question_screen(q + 1), typed))))
            << pane.screen();
        pane.type_keys({"BSpace"});
        ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(q + 1)))) << pane.screen();
    }
}

TEST_F(typing_pace, esc_o_r_typed_quickly_is_no_f3) {
    answers(1, 16, [](int) { return false; }).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(17)), {15, 6})) << pane.screen();
    pane.type_text("dir");
    pane.type_keys({"Escape"});
    pane.type_text("OR");
    EXPECT_TRUE(
        wait_screen(pane, screen_of(with(question_screen(17), {{15, "C:\\> OR"}})), {15, 8}))
        << pane.screen();
    pane.type_keys({"Enter"});
    EXPECT_TRUE(wait_screen(pane, screen_of(paused(17, {{15, "C:\\> OR"}})), {25, 29}))
        << pane.screen();
}

} // namespace
