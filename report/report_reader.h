// Reading one report back: its bytes matched line by line against the report
// layout, in either form the quiz writes (saved: CR LF; printed: LF and a
// closing form feed). What the heading identifies, every verdict and every
// answer come out; a file that stops matching is refused with its line.
#pragma once

#include "questions/answers.h"
#include "report/report_layout.h"

#include <cstddef>
#include <cstdint>

// Larger files are not reports; a whole report is under 6 KB.
constexpr size_t REPORT_FILE_MAX = 64 * 1024;

struct report_record {
    char name[REPORT_HEADING_MAX + 1];     // as the heading shows it; "" when not given
    char number[REPORT_NUMBER_LENGTH + 1]; // "123-45-6789"; "" when not given
    int16_t passed[QUESTION_COUNT];        // 1 YES, 0 NO
    // As stored: a typed line with its blanks (the quiz pads it to 70), a note
    // such as question 17's without; "" when none was given.
    char answers[QUESTION_COUNT][ANSWER_CELLS + 1];
    int16_t printed; // 1 printed form, 0 saved form
};

struct read_failure {
    int16_t line; // 0 when the file as a whole was refused
    char reason[96];
};

// 1 and `out` filled when `bytes` hold one whole report; 0 and `why` otherwise.
int16_t parse_report(const char* bytes, size_t size, report_record* out, read_failure* why);
