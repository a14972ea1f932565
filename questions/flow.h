// The quiz page of one question and the one sequence every question follows:
// frame, prompt, task, edit, normalise, judge, response, record, pause. A
// question is a question_def of its texts and parameters, and the hooks (what
// it draws beyond its texts) that its handler passes along with it; how its
// answer is judged is its record in ANSWER_JUDGING (questions/judging.h).
//
// The records hold their texts rather than point to them: a table of pointers
// is relocated at every start, which makes its pages each process's own.
#pragma once

#include "platform/video.h"

#include <cstdint>
#include <span>

struct quiz_counters_record {
    int16_t answered;
    int16_t left;
    int16_t question;
};

extern quiz_counters_record quiz_counters;
extern char separator_line[81];

void draw_question_frame(int16_t answered, int16_t left, int16_t question);

// The rows of the quiz page below the DOS section: the separator line, the
// message section's strip, and the status line, which the report menu uses too.
constexpr int16_t SEPARATOR_ROW = 20;
constexpr int16_t MESSAGE_ROW = 21;
constexpr int16_t MESSAGE_ROWS = 5;
constexpr int16_t STATUS_ROW = 25;

// Text of the DOS section, always light grey on black.
constexpr int16_t DOS_FG = TEXT_LIGHT_GREY;
constexpr int16_t DOS_BG = TEXT_BLACK;

struct screen_line {
    int16_t row;
    int16_t col;
    char text[81]; // up to a whole row
};

constexpr int TASK_LINES = 4;
constexpr int RESPONSE_LINES = 5;

struct question_def {
    // Questions that start below the output of an earlier command: that command
    // line on row 2 (empty for the others) and its output, whose last line is
    // the prompt.
    char earlier_command[16] = "";
    char prompt[12];
    int16_t prompt_row;
    // From row 21; unused lines are empty.
    char task[TASK_LINES][81];
    int16_t line_type;
    // The response to a right answer, after the respond hook (unused lines are
    // empty).
    screen_line response[RESPONSE_LINES] = {};
};

// What a question refers to beyond its own texts.
struct question_hooks {
    // The output of the earlier command (see question_def).
    std::span<const screen_line> earlier_output = {};
    // Run right after the frame is drawn.
    void (*after_frame)() = nullptr;
    // The first part of the response to a right answer.
    void (*respond)() = nullptr;
};

// Draws lines in the DOS section of the quiz page.
void draw_lines(std::span<const screen_line> lines);

// Frame, earlier output or prompt, and task lines.
void pose_question(const question_def& q, const question_hooks& h, int16_t answered, int16_t left,
                   int16_t question);
// Where the input starts: one blank cell after the prompt.
int16_t answer_column(const question_def& q);
// The editor on the question's answer line at its prompt; returns its result.
int16_t edit_answer(const question_def& q, int16_t answered);
// Blanks the status line and waits for a key; returns 1.
int16_t end_question();
// The whole sequence of a question that is answered with a typed line.
int16_t run_question(const question_def& q, question_hooks h, int16_t answered, int16_t left,
                     int16_t question);
