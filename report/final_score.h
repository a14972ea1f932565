// The final score screen and the table of the twenty topics.
#pragma once

#include <cstdint>

#include "questions/answers.h"

constexpr int SCORE_HEADER_SIZE = 82;

struct topic_row {
    char topic_text[54];  // level word in 11 characters, then the topic
    char command_name[9]; // the command (or key) the question tests
};

extern topic_row topic_table[QUESTION_COUNT];
// The heading of the final score, also the first line of the report.
extern char score_header[SCORE_HEADER_SIZE];

// Shows the score on the quiz page and runs the report menu on its last row.
void show_final_score();
