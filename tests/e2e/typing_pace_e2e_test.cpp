// Keys typed one by one at a person's pace reach the quiz as the PC gives
// them: an Esc typed before a command is Esc, modified keys are one key each,
// and the keys that the editors do not act on change nothing. Then the same
// through a real tmux client that reads the keys from a terminal of the
// test's own, as it does for a person: it holds an Esc for its escape-time and
// sends it together with the next key.
#include "bench/pty_driver.h"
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

TEST_F(typing_pace, modified_keys_and_ctrl_j_leave_the_line_as_it_was) {
    pane.type_text("c:");
    ASSERT_TRUE(wait_row(pane, 2, "A> c:")) << pane.screen();
    // Each is followed by a character and Backspace: the character lands
    // right after "c:" only if the key before it did nothing.
    for (const char* key : {"M-Left", "C-Up", "C-j"}) {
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
    const char* pause_keys[] = {"C-Left", "S-F3", "M-Up"};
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

// Esc followed at once by a key is Esc and then that key: tmux sends an Esc
// and a key typed within its escape-time as one write, as rollover does.
TEST_F(typing_pace, esc_sent_together_with_the_next_key_is_esc_then_that_key) {
    pane.type_text("abc");
    pane.send_keys({"Escape", "c"}); // one write
    pane.type_text(":");
    ASSERT_TRUE(wait_row(pane, 2, "A> c:")) << pane.screen();
    pane.type_keys({"Enter"});
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(1, {{2, "A> c:"}, {4, "C>"}})), {25, 29}))
        << pane.screen();
    pane.send_keys({"Escape", "p"}); // ends the pause; the p is the next line's
    pane.type_text("rompt   $p$g");
    ASSERT_TRUE(wait_row(pane, 2, "C> prompt   $p$g")) << pane.screen();
}

// The quiz in a tmux of default settings (escape-time 500 ms, the status line
// on) whose client runs on a pseudo-terminal of the test's own, 80 x 26: the
// status line takes a row, the quiz keeps its 25. Keys are written to that
// terminal a person's pace apart.
class through_tmux : public ::testing::Test {
  protected:
    tmux_pane pane;
    e2e_temp_dir dir;
    bench::pty_run client;

    void SetUp() override {
        ASSERT_TRUE(start_tarvik(pane, dir, QUESTIONS_ONLY));
        ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
        pane.tmux({"set", "-g", "status", "on"});
        bench::pty_setup setup;
        setup.argv = pane.attach_command();
        setup.env = tmux_client_environment("xterm-256color");
        setup.cols = 80;
        setup.rows = 26;
        std::string error;
        ASSERT_TRUE(bench::start(client, setup, error)) << error;
        ASSERT_TRUE(pane.wait_for([&] {
            bench::settle(client, std::chrono::milliseconds(20), std::chrono::milliseconds(50));
            return pane.query("#{session_attached} #{pane_width}x#{pane_height}") == "1 80x25";
        })) << pane.query("#{session_attached} #{pane_width}x#{pane_height}");
    }
    void TearDown() override { bench::finish(client, std::chrono::milliseconds(200)); }

    // Writes each key to the client's terminal, then takes the client's output
    // until the next key is due.
    void type(const std::vector<std::string>& keys) {
        constexpr std::chrono::milliseconds PACE{80};
        for (const std::string& key : keys) {
            ASSERT_TRUE(bench::send(client, key));
            auto next = std::chrono::steady_clock::now() + PACE;
            while (std::chrono::steady_clock::now() < next)
                bench::settle(client, std::chrono::milliseconds(5),
                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                  next - std::chrono::steady_clock::now()));
        }
    }
    static std::vector<std::string> each(const std::string& text) {
        std::vector<std::string> keys;
        for (char c : text)
            keys.emplace_back(1, c);
        return keys;
    }
    bool wait(const std::function<bool()>& done) {
        return pane.wait_for(
            [&] {
                bench::settle(client, std::chrono::milliseconds(5), std::chrono::milliseconds(20));
                return done();
            },
            WAIT);
    }
};

TEST_F(through_tmux, wrong_start_esc_and_the_right_answer_records_the_right_answer) {
    type(each("abc"));
    type({"\033"});
    type(each("c:"));
    ASSERT_TRUE(wait([&] { return row(pane, 2) == "A> c:"; })) << pane.screen();
    type({"\r"});
    // The response shows only for a line judged right.
    EXPECT_TRUE(wait([&] {
        return pane.lines() == screen_of(paused(1, {{2, "A> c:"}, {4, "C>"}}));
    })) << pane.screen();
}

TEST_F(through_tmux, esc_at_a_pause_then_the_next_answer_keeps_every_letter) {
    type(each("c:"));
    type({"\r"});
    ASSERT_TRUE(wait([&] { return row(pane, 25) == PAUSE; })) << pane.screen();
    type({"\033"});
    type(each("prompt   $p$g"));
    ASSERT_TRUE(wait([&] { return row(pane, 2) == "C> prompt   $p$g"; })) << pane.screen();
    type({"\r"});
    EXPECT_TRUE(wait([&] {
        return pane.lines() == screen_of(paused(2, {{2, "C> prompt   $p$g"}, {4, "C:\\>"}}));
    })) << pane.screen();
}

} // namespace
