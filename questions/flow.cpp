// The quiz page frame and the common flow of a question.
#include "questions/flow.h"

quiz_counters_record quiz_counters = {0, 20, 1};
char separator_line[81];

void draw_question_frame(int16_t, int16_t, int16_t) {}
