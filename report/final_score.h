// The final score screen and the table of the twenty topics.
#pragma once

#include <cstdint>

constexpr int BASIC_QUESTION_COUNT = 13;
constexpr int ADVANCED_QUESTION_COUNT = 7;

struct topic_row {
    char topic_text[54];
    char command_name[9];
};

extern topic_row topic_table[20];

void show_final_score();
