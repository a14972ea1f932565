// The final score screen and the table of the twenty topics.
#pragma once

#include <cstdint>

#include "questions/answers.h"
#include "report/topics.h"

constexpr int SCORE_HEADER_SIZE = 82;
// The heading of the final score, also the first line of the report.
extern char score_header[SCORE_HEADER_SIZE];

// Shows the score on the quiz page and runs the report menu on its last row.
void show_final_score();
