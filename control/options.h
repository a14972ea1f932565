// Reading the command line into run_options and choosing the colour scheme:
// both records are set here, once, at start-up.
#pragma once

#include "questions/screen_scheme.h"
#include "report/run_options.h"

#include <cstdint>

// Reads every argument after the program's path into run_options and
// *monochrome. On the first argument it does not know it writes the
// "Invalid option" message to standard output and returns 0; else 1.
int16_t parse_options(int argc, const char* const* argv, int16_t* monochrome);
// Without /Q the options on the command line do not count: the fixed
// defaults replace them (the monochrome request stands).
void apply_option_defaults();
void choose_scheme(int16_t monochrome);
