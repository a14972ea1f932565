// The whole program driven through tarvik_main on the in-memory display: the
// screens of the quiz loop, the pages shown, what the question handlers are
// handed, and the display given back at the end. The question handlers and
// the final score are replaced by recorders, so only the loop is under test.
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "control/quiz_loop.h"
#include "control/startup.h"
#include "platform/backend.h"
#include "platform/video.h"
#include "questions/flow.h"
#include "tests/support/harness.h"
#include "tests/support/instruction_page.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace keys;

constexpr int WAITING = -1; // the program was waiting for a key when the script ran out

struct handler_call {
    int question; // 1-based, which handler was called
    int16_t answered, left, number;
    int16_t visible_page;
    bool title_page_blank;
    bool flags_clear;
};

struct score_call {
    quiz_counters_record counters;
    int16_t visible_page;
    std::string name;
};

std::vector<handler_call> handler_calls;
std::vector<score_call> score_calls;

template <int K> int16_t record_question(int16_t answered, int16_t left, int16_t number) {
    bool clear = true;
    for (int16_t flag : pass_flags)
        clear = clear && flag == 0;
    handler_calls.push_back(
        {K, answered, left, number, video.visible_page,
         page_dump(screen_scheme.title_page).find_first_not_of('\n') == std::string::npos,
         K != 1 || clear});
    pass_flags[K - 1] = 1; // so that a second run can show they were reset
    return 1;
}

void record_score() {
    score_calls.push_back({quiz_counters, video.visible_page, candidate.name});
}

template <int... K> run_steps recorders(std::integer_sequence<int, K...>) {
    return {{record_question<K + 1>...}, record_score};
}

const std::string IDENTIFY_ANN = "ann" + ENTER + "123456789" + ENTER + ENTER;
const std::string IDENTIFY_BOB = "bob" + ENTER + "987654321" + ENTER + ENTER;
const std::string ANY_KEY = "x";

class program_run : public ::testing::Test {
  protected:
    run_steps saved = quiz_steps;

    void SetUp() override {
        use_script_backend(true, true, 40);
        cursor_shape_saved = 0;
        saved_cursor_shape = 0;
        handler_calls.clear();
        score_calls.clear();
        quiz_steps = recorders(std::make_integer_sequence<int, QUESTION_COUNT>());
    }
    void TearDown() override { quiz_steps = saved; }

    // Runs the program with these arguments and keys: its exit code, or
    // WAITING when it asked for a key after the script ran out.
    int start(std::vector<const char*> args, const std::string& script) {
        args.insert(args.begin(), "tarvik");
        kb_script(script);
        try {
            return tarvik_main(static_cast<int>(args.size()), args.data());
        } catch (const script_exhausted&) {
            return WAITING;
        }
    }

    // The text cells of one row from `col`, and the attribute of every cell of it.
    static void expect_text(int page, int row, int col, const std::string& text, uint8_t attr) {
        EXPECT_EQ(cells_text(page, row, col, static_cast<int>(text.size())), text) << "row " << row;
        for (int c = col; c < col + static_cast<int>(text.size()); ++c)
            EXPECT_EQ(attr_at(page, row, c), attr) << "row " << row << " col " << c;
    }
};

TEST_F(program_run, title_screen_comes_first_on_the_title_page) {
    ASSERT_EQ(start({}, ""), WAITING);
    EXPECT_EQ(video.visible_page, 2);
    EXPECT_EQ(video.mode, 3);
    EXPECT_FALSE(video.wrap);
    EXPECT_EQ(video.text_rows, 25);
    expect_text(2, 3, 33, "TARVIK Ver 2.2", 0x0B);
    std::string credit5 = row_text(2, 5), credit7 = row_text(2, 7);
    for (const std::string& credit : {credit5, credit7}) {
        size_t first = credit.find_first_not_of(' '), last = credit.find_last_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(first + 1, 40 - (last - first + 1) / 2) << credit; // centred
    }
    EXPECT_EQ(attr_at(2, 5, static_cast<int>(credit5.find_first_not_of(' ')) + 1), 0x09);
    expect_text(2, 22, 27, "Press Any Key to Continue.", 0x0F);
    EXPECT_EQ(video.cursor[2].row, 22);
    EXPECT_EQ(video.cursor[2].col, 55);
    EXPECT_EQ(page_dump(1), std::string(24, '\n')); // the quiz page was cleared
    EXPECT_EQ(page_dump(0), std::string(24, '\n'));
    EXPECT_EQ(quiz_counters.left, 20);
}

TEST_F(program_run, instruction_page_after_identification) {
    ASSERT_EQ(start({}, ANY_KEY + IDENTIFY_ANN), WAITING);
    EXPECT_EQ(video.visible_page, 2);
    std::string expected[25] = {};
    expected[0] = "                                 Instructions";
    for (const auto& [row, text] : INSTRUCTION_PAGE)
        expected[row - 1] = text;
    expected[24] = "                          Press Any Key to Continue.";
    std::string page;
    for (int r = 0; r < 25; ++r)
        page += expected[r] + (r < 24 ? "\n" : "");
    EXPECT_EQ(page_dump(2), page);
    expect_text(2, 1, 34, "Instructions", 0x0B);
    EXPECT_EQ(attr_at(2, 3, 1), 0x07);
    EXPECT_EQ(attr_at(2, 22, 22), 0x07);
    EXPECT_EQ(attr_at(2, 25, 27), 0x0F);
    EXPECT_EQ(std::string(candidate.name), "ANN" + std::string(17, ' '));
}

TEST_F(program_run, two_runs_then_the_display_is_given_back) {
    std::string script = ANY_KEY + IDENTIFY_ANN + ANY_KEY       // first run
                         + "q" + ENTER                          // not Y or N: asked again
                         + "y" + ENTER + IDENTIFY_BOB + ANY_KEY // second run, no title
                         + ENTER;                               // Enter alone: N
    ASSERT_EQ(start({}, script), 0);
    EXPECT_EQ(kb_left(), 0u);

    ASSERT_EQ(handler_calls.size(), 40u);
    for (size_t i = 0; i < handler_calls.size(); ++i) {
        const handler_call& call = handler_calls[i];
        int k = static_cast<int>(i % 20) + 1;
        EXPECT_EQ(call.question, k);
        EXPECT_EQ(call.answered, k - 1) << "question " << k;
        EXPECT_EQ(call.left, 21 - k) << "question " << k;
        EXPECT_EQ(call.number, k) << "question " << k;
        EXPECT_EQ(call.visible_page, 1) << "question " << k;
        EXPECT_TRUE(call.title_page_blank) << "question " << k;
        EXPECT_TRUE(call.flags_clear) << "run " << i / 20 + 1;
    }
    ASSERT_EQ(score_calls.size(), 2u);
    for (const score_call& call : score_calls) {
        EXPECT_EQ(call.counters.answered, 19);
        EXPECT_EQ(call.counters.left, 1);
        EXPECT_EQ(call.counters.question, 20);
        EXPECT_EQ(call.visible_page, 1);
    }
    EXPECT_EQ(score_calls[0].name, "ANN" + std::string(17, ' '));
    EXPECT_EQ(score_calls[1].name, "BOB" + std::string(17, ' '));
    EXPECT_EQ(std::string(separator_line), std::string(80, '\xcd'));

    EXPECT_EQ(video.visible_page, 0);
    EXPECT_TRUE(video.wrap);
    EXPECT_EQ(video.text_rows, 40);
    EXPECT_EQ(video.mode, 0);
}

TEST_F(program_run, run_again_prompt) {
    ASSERT_EQ(start({}, ANY_KEY + IDENTIFY_ANN + ANY_KEY + "q" + ENTER), WAITING);
    EXPECT_EQ(video.visible_page, 2);
    EXPECT_EQ(page_dump(2), std::string(6, '\n') + "Do you want to run Tarvik again (Y/N)? N" +
                                std::string(18, '\n'));
    expect_text(2, 7, 1, "Do you want to run Tarvik again (Y/N)?", 0x0F);
    EXPECT_EQ(attr_at(2, 7, 40), 0x07);
    EXPECT_EQ(video.cursor[2].col, 40);
    EXPECT_EQ(score_calls.size(), 1u);
}

TEST_F(program_run, ask_run_again_places_the_field_after_the_name) {
    choose_scheme(0);
    vt_set_video_mode(3);
    int16_t answer = -1;
    kb_script("y" + ENTER);
    answer = ask_run_again("Quiz");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(row_text(2, 7).substr(0, 38), "Do you want to run Quiz again (Y/N)? Y");
}

// Options that leave out screens or the run-again prompt.
TEST_F(program_run, options_shape_the_run) {
    struct {
        std::vector<const char*> args;
        std::string script;
        int code;
        std::string first_row_3; // what row 3 of the title page shows when the keys run out
    } cases[] = {
        {{"/q", "/c1"}, "", WAITING, "Please Enter your Name:"},
        {{"/q", "/c", "/n3"}, "", WAITING, ""}, // straight to the instruction page
        {{"/q", "/c", "/n3", "/i", "/a"}, "", 0, ""},
        {{"/q", "/a"}, ANY_KEY + IDENTIFY_ANN + ANY_KEY, 0, ""},
        {{"/q", "/a0", "/n3", "/c", "/i"}, ENTER, 0, ""},
        {{"/c", "/n3"}, "", WAITING, "TARVIK Ver 2.2"}, // no /q: title as usual
    };
    for (auto& c : cases) {
        SetUp();
        int code = start(c.args, c.script);
        EXPECT_EQ(code, c.code) << c.args.size() << " " << c.script;
        EXPECT_EQ(kb_left(), 0u);
        if (code == WAITING)
            EXPECT_NE(row_text(2, 3).find(c.first_row_3), std::string::npos) << row_text(2, 3);
        else
            EXPECT_EQ(score_calls.size(), 1u);
    }
    // /c /n3 without /i: the first thing shown is the instruction page.
    SetUp();
    ASSERT_EQ(start({"/q", "/c", "/n3"}, ""), WAITING);
    EXPECT_EQ(cells_text(2, 1, 34, 12), "Instructions");
    EXPECT_TRUE(handler_calls.empty());
    // /i: identification leads straight to question 1.
    SetUp();
    ASSERT_EQ(start({"/q", "/c", "/i", "/n1"}, "ann" + ENTER + ENTER), WAITING);
    EXPECT_EQ(handler_calls.size(), 20u);
}

TEST_F(program_run, monochrome_by_request_or_when_colour_is_refused) {
    struct {
        bool colour;
        const char* arg;
    } cases[] = {{true, "/m"}, {true, "/M"}, {false, nullptr}};
    for (auto& c : cases) {
        SetUp();
        use_script_backend(true, c.colour, 43);
        std::vector<const char*> args;
        if (c.arg)
            args.push_back(c.arg);
        ASSERT_EQ(start(args, ""), WAITING);
        EXPECT_EQ(video.mode, 7);
        EXPECT_EQ(monochrome, 1);
        EXPECT_EQ(screen_scheme.title_page, 0);
        EXPECT_EQ(screen_scheme.quiz_page, 0);
        EXPECT_EQ(screen_scheme.message_bg, 0);
        EXPECT_EQ(video.visible_page, 0);
        EXPECT_EQ(cells_text(0, 3, 33, 14), "TARVIK Ver 2.2");
        EXPECT_EQ(attr_at(0, 3, 33), 0x07);
        EXPECT_EQ(start_text_rows, 43);
    }
}

// The video text on standard output; on standard error a line on what kept
// the terminal from opening, when the platform knows it.
TEST_F(program_run, no_display_prints_the_video_failure) {
    struct {
        display_fault fault;
        const char* error;
    } cases[] = {
        {display_fault::none, ""},
        {display_fault::not_opened, "tarvik: the terminal cannot be opened\n"},
        {display_fault::output_not_terminal, "tarvik: standard output is not a terminal\n"},
    };
    for (const auto& c : cases) {
        use_script_backend(false, false, 30);
        display.fault = c.fault;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int code = start({}, "");
        std::fflush(stdout);
        std::fflush(stderr);
        std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "tarvik: could not set video mode\n"
                  "         Tarvik should work in both color and monochrome modes.\n"
                  "         Please call or write the author with information about\n"
                  "         your particular video adapter.\n");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(video.mode, 0);
        EXPECT_TRUE(video.wrap); // given back as found
        EXPECT_EQ(video.text_rows, 30);
    }
}

} // namespace
