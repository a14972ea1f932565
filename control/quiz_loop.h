// The loop over runs of the quiz: title screen, identification, instruction
// page, the twenty questions, the final score and the run-again prompt.
#pragma once

#include <cstdint>

#include "questions/questions.h"

// The steps of a run that other folders own, in the order the loop takes
// them. Tests put recorders in their place to watch what the loop hands over.
struct run_steps {
    question_handler questions[QUESTION_COUNT];
    void (*final_score)();
};

extern run_steps quiz_steps;

// Runs the quiz until no further run is wanted.
void quiz_loop();
// Start values of everything a run of the quiz changes.
void reset_run();
// "Do you want to run <name> again (Y/N)?": 1 for Y, 0 for N.
int16_t ask_run_again(const char* name);
