// The twenty question handlers, called in order by the quiz loop with the
// answered count, the questions left and the question number.
#pragma once

#include <cstdint>

#include "questions/answers.h"

using question_handler = int16_t (*)(int16_t answered, int16_t left, int16_t question);

int16_t question_01(int16_t answered, int16_t left, int16_t question);
int16_t question_02(int16_t answered, int16_t left, int16_t question);
int16_t question_03(int16_t answered, int16_t left, int16_t question);
int16_t question_04(int16_t answered, int16_t left, int16_t question);
int16_t question_05(int16_t answered, int16_t left, int16_t question);
int16_t question_06(int16_t answered, int16_t left, int16_t question);
int16_t question_07(int16_t answered, int16_t left, int16_t question);
int16_t question_08(int16_t answered, int16_t left, int16_t question);
int16_t question_09(int16_t answered, int16_t left, int16_t question);
int16_t question_10(int16_t answered, int16_t left, int16_t question);
int16_t question_11(int16_t answered, int16_t left, int16_t question);
int16_t question_12(int16_t answered, int16_t left, int16_t question);
int16_t question_13(int16_t answered, int16_t left, int16_t question);
int16_t question_14(int16_t answered, int16_t left, int16_t question);
int16_t question_15(int16_t answered, int16_t left, int16_t question);
int16_t question_16(int16_t answered, int16_t left, int16_t question);
int16_t question_17(int16_t answered, int16_t left, int16_t question);
int16_t question_18(int16_t answered, int16_t left, int16_t question);
int16_t question_19(int16_t answered, int16_t left, int16_t question);
int16_t question_20(int16_t answered, int16_t left, int16_t question);

// The twenty in the order they are asked: QUESTION_HANDLERS[k] is question k + 1.
extern const question_handler QUESTION_HANDLERS[QUESTION_COUNT];
