// The final score screen.
#include "report/final_score.h"

topic_row topic_table[20];

// Not built yet: the run goes straight on to the run-again prompt.
void show_final_score() {}
