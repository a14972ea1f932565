// The quiz page frame and the common flow of a question.
#include "questions/flow.h"

#include "console/command_line.h"
#include "console/screen.h"
#include "platform/video.h"
#include "questions/answers.h"
#include "questions/judging.h"
#include "questions/screen_scheme.h"

#include <cstdio>
#include <cstring>

quiz_counters_record quiz_counters = {0, 20, 1};
// Zero-filled at start, so it reads as an empty string until it is set; 80 characters and the
// terminator fit.
char separator_line[81];

void draw_question_frame(int16_t answered, int16_t left, int16_t question) {
    const screen_scheme_record& s = screen_scheme;
    clear_page(s.quiz_page, TEXT_BLACK);
    paint_strip(s.quiz_page, s.message_bg, MESSAGE_ROW, 1, MESSAGE_ROWS, VIDEO_COLS);
    write_at(s.quiz_page, s.message_fg, s.message_bg, SEPARATOR_ROW, 1, separator_line);
    // The fixed text is 60 characters and an int16_t prints as at most 6, so the longest result is
    // 78 and fits a row.
    char status[82];
    std::snprintf(status, sizeof status,
                  "Questions answered: %d   Questions Left: %d   This is Question: %d", answered,
                  left, question);
    write_at(s.quiz_page, s.message_fg, s.message_bg, STATUS_ROW, 1, status);
}

void draw_lines(std::span<const screen_line> lines) {
    for (const screen_line& l : lines)
        write_at(screen_scheme.quiz_page, DOS_FG, DOS_BG, l.row, l.col, l.text);
}

void pose_question(const question_def& q, const question_hooks& h, int16_t answered, int16_t left,
                   int16_t question) {
    const screen_scheme_record& s = screen_scheme;
    draw_question_frame(answered, left, question);
    // Runs before the editor opens: question 5 reads its date here, not when the answer is in.
    if (h.after_frame)
        h.after_frame();
    // The prompt is then the last line of the earlier output, so q.prompt is not drawn; prompt and
    // prompt_row must still match that line, as the editor is placed by them.
    if (q.earlier_command[0] != '\0') {
        write_at(s.quiz_page, DOS_FG, DOS_BG, 2, 1, q.earlier_command);
        draw_lines(h.earlier_output);
    } else {
        write_at(s.quiz_page, DOS_FG, DOS_BG, q.prompt_row, 1, q.prompt);
    }
    // Fills rows 21 to 24 at most and stops at the first empty line, so a gap would hide the lines
    // after it.
    for (int i = 0; i < TASK_LINES && q.task[i][0] != '\0'; ++i)
        write_at(s.quiz_page, s.message_fg, s.message_bg, static_cast<int16_t>(MESSAGE_ROW + i), 1,
                 q.task[i]);
}

int16_t answer_column(const question_def& q) {
    // For "C:\>", 4 characters: columns 1 to 4 hold the prompt, 5 stays blank and input starts at
    // 6.
    return static_cast<int16_t>(std::strlen(q.prompt) + 2);
}

int16_t edit_answer(const question_def& q, int16_t answered) {
    return edit_command_line(answer_lines[answered], ANSWER_CELLS - 1, answer_column(q),
                             q.prompt_row, screen_scheme.quiz_page, q.line_type);
}

int16_t end_question() {
    const screen_scheme_record& s = screen_scheme;
    paint_strip(s.quiz_page, s.message_bg, STATUS_ROW, 1, 1, VIDEO_COLS);
    return press_any_key(s.quiz_page, s.message_fg, s.message_bg, STATUS_ROW, 1);
}

int16_t run_question(const question_def& q, question_hooks h, int16_t answered, int16_t left,
                     int16_t question) {
    pose_question(q, h, answered, left, question);
    char* line = answer_lines[answered];
    edit_answer(q, answered);
    // answer_lines[k] is question k + 1's. The judging works on a copy, so
    // the line kept is the line as typed.
    if (judge_answer(static_cast<int16_t>(answered + 1), line) == 1) {
        // Must precede the response lines: question 4's hook clears rows 1 to 18, which would wipe
        // its new prompt on row 2.
        if (h.respond)
            h.respond();
        for (const screen_line& l : q.response)
            if (l.text[0] != '\0')
                draw_lines({&l, 1});
        // A wrong answer leaves the flag as it was, so it must be 0 beforehand.
        pass_flags[answered] = 1;
    }
    return end_question();
}
