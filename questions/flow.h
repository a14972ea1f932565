// The quiz page of one question: counters, separator line and frame.
#pragma once

#include <cstdint>

struct quiz_counters_record {
    int16_t answered;
    int16_t left;
    int16_t question;
};

extern quiz_counters_record quiz_counters;
extern char separator_line[81];

void draw_question_frame(int16_t answered, int16_t left, int16_t question);
