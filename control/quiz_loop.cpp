// The loop over runs of the quiz. Title screen, identification, instructions
// and the run-again prompt live on the title page; questions and the final
// score on the quiz page. On a monochrome display the two are the same page.
#include "control/quiz_loop.h"

#include "console/field.h"
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "platform/video.h"
#include "questions/flow.h"
#include "questions/questions.h"
#include "report/final_score.h"

#include <algorithm>
#include <cstring>

namespace {

struct text_line {
    int16_t row;
    const char* text;
};

// The instruction page below its heading, row by row; rows 2, 8, 14 and 20
// stay blank between the paragraphs.
constexpr text_line INSTRUCTION_LINES[] = {
    {3, "The Tarvik is designed to test your knowledge of both Basic and Advanced"},
    {4, "DOS commands.  Tarvik tests commands from DOS versions 2.11 and"},
    {5, "above.  The responses given by commands the user types in will be"},
    {6, "from MS-DOS Ver 5.0.  Previous versions of MS-DOS and PC-DOS will have the"},
    {7, "same commands and, at the very least, similar command response."},
    {9, "Tarvik will not tell you until the quiz is over what your score is."},
    {10, "While taking Tarvik, all standard DOS command-line editing keys are"},
    {11, "available.  You may assume that there was no previous DOS command entered,"},
    {12, "so command recall is not an option.  DOS 5's DOSKEY command is also not"},
    {13, "available.  All questions in Tarvik ask you to perform one DOS function."},
    {15, "The Tarvik screen is divided into two parts - a DOS section, where you"},
    {16, "will type your commands and see responses, and a message section, which is"},
    {17, "below the DOS section and tells you what action you are to take.  A running"},
    {18, "total of how many questions you have answered, how many remain, and which"},
    {19, "question you are on currently will appear in the message section."},
    {21, "There is no time limit to Tarvik.  There are no outside resources"},
    {22, "permitted.  Good Luck!"},
};

run_steps program_steps() {
    run_steps steps = {};
    std::copy(std::begin(QUESTION_HANDLERS), std::end(QUESTION_HANDLERS), steps.questions);
    steps.final_score = show_final_score;
    return steps;
}

// Both pages were cleared at start-up; this is drawn once per program run.
void show_title_screen() {
    int16_t page = screen_scheme.title_page;
    // The version is the build's, as --version shows it.
    write_at(page, screen_scheme.title_fg, TEXT_BLACK, 3, CENTRE_COLUMN,
             "TARVIK Ver " TARVIK_VERSION);
    write_at(page, screen_scheme.accent_fg, TEXT_BLACK, 5, CENTRE_COLUMN,
             "A quiz of the DOS command line");
    write_at(page, screen_scheme.accent_fg, TEXT_BLACK, 7, CENTRE_COLUMN,
             "Twenty commands, judged as typed");
    show_page(page);
    press_any_key(page, TEXT_WHITE, TEXT_BLACK, 22, CENTRE_COLUMN);
}

void show_instructions() {
    int16_t page = screen_scheme.title_page;
    clear_page(page, TEXT_BLACK);
    write_at(page, screen_scheme.title_fg, TEXT_BLACK, 1, CENTRE_COLUMN, "Instructions");
    for (const text_line& line : INSTRUCTION_LINES)
        write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, line.row, 1, line.text);
    show_page(page);
    press_any_key(page, TEXT_WHITE, TEXT_BLACK, 25, CENTRE_COLUMN);
}

// Question k is handed (k - 1 answered, 21 - k left, k); the counters keep
// what question 20 was given until the next reset.
void ask_questions() {
    quiz_steps.questions[0](quiz_counters.answered, quiz_counters.left, quiz_counters.question);
    for (int k = 1; k < QUESTION_COUNT; ++k) {
        ++quiz_counters.question;
        --quiz_counters.left;
        ++quiz_counters.answered;
        quiz_steps.questions[k](quiz_counters.answered, quiz_counters.left, quiz_counters.question);
    }
}

} // namespace

run_steps quiz_steps = program_steps();

void reset_run() {
    for (int16_t& flag : pass_flags)
        flag = 0;
    quiz_counters = {0, QUESTION_COUNT, 1};
    fill_chars(separator_line, 80, 205);
    fill_chars(candidate.name, 20, ' ');
    fill_chars(candidate.ssn, 9, ' ');
}

int16_t ask_run_again(const char* name) {
    int16_t page = screen_scheme.title_page;
    auto length = static_cast<int16_t>(std::strlen(name));
    clear_page(page, TEXT_BLACK);
    write_at(page, TEXT_WHITE, TEXT_BLACK, 7, 1, "Do you want to run ");
    write_at(page, TEXT_WHITE, TEXT_BLACK, 7, 20, name);
    write_at(page, TEXT_WHITE, TEXT_BLACK, 7, static_cast<int16_t>(20 + length), " again (Y/N)?");
    auto col = static_cast<int16_t>(length + 34);
    char answer[2];
    for (;;) {
        fill_chars(answer, 1, 'N');
        edit_field(answer, 0, col, 7, page, TEXT_LIGHT_GREY, TEXT_BLACK, KEYS_ENTER_ONLY,
                   FIELD_UPPER);
        if (answer[0] == 'Y')
            return 1;
        if (answer[0] == 'N')
            return 0;
    }
}

void quiz_loop() {
    if (run_options.skip_title == 0)
        show_title_screen();
    for (;;) {
        identify_candidate();
        if (run_options.skip_instructions == 0)
            show_instructions();
        clear_page(screen_scheme.title_page, TEXT_BLACK);
        show_page(screen_scheme.quiz_page);
        ask_questions();
        quiz_steps.final_score();
        show_page(screen_scheme.title_page);
        if (run_options.run_once != 0)
            return;
        if (ask_run_again("Tarvik") == 0)
            return;
        reset_run();
    }
}
