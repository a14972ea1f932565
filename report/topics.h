// The twenty questions as the score and the report list them: level, topic and
// command, which of them are advanced, and how a count of passes becomes a
// percentage. Shared by the final score, the report text and the class results.
#pragma once

#include <cstdint>

#include "questions/answers.h"

constexpr int BASIC_QUESTION_COUNT = 13;
constexpr int ADVANCED_QUESTION_COUNT = 7;
// The topic words start here in topic_text, after the level word.
constexpr int TOPIC_WORDS_OFFSET = 11;

struct topic_row {
    char topic_text[54];  // level word in 11 characters, then the topic
    char command_name[9]; // the command (or key) the question tests
};

extern topic_row topic_table[QUESTION_COUNT];

void fill_topic_table();
// Decided by the question number (1 to 20) alone; it agrees with the level words.
bool is_advanced_question(int question);
// Passes out of `count` in whole percent, truncated, in 16-bit arithmetic.
int16_t pass_percentage(int16_t passed, int16_t count);
