// The judging of the twenty questions: for each, how its stored answer is
// normalised and the rule that finds it right or wrong. One table for the quiz
// and the class results alike; nothing here draws or reads a key.
#pragma once

#include "questions/answers.h"

#include <cstdint>

struct answer_judging {
    // 1: the line is upper-cased (when `upcase`) and squeezed in `mode`
    // (squeeze_blanks) before the rule judges it; 0: the rule judges the
    // answer exactly as stored (question 17, whose answer is a key).
    int16_t normalised;
    int16_t upcase;
    int16_t mode;
    // 1 right, 0 wrong; may change the line it is given.
    int16_t (*rule)(char* line);
};

// ANSWER_JUDGING[k] judges question k + 1.
extern const answer_judging ANSWER_JUDGING[QUESTION_COUNT];

// A right answer of each question as a test taker would type it, for the
// class results to show; RIGHT_ANSWER_SHOWN[k] is question k + 1's. Question
// 17's is the key it asks for, named.
extern const char* const RIGHT_ANSWER_SHOWN[QUESTION_COUNT];

// 1 when `stored`, an answer of question `question` (1 to 20) as the quiz
// stores it (a typed line blank-padded to 70 characters, or question 17's
// note), is right; else 0. Works on its own copy; of the quiz's records only
// the judging's working values raw_copy and arg_count change.
int16_t judge_answer(int16_t question, const char* stored);
