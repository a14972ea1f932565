// The command-line options of the program run. Read from the command line at
// start-up (control/options.cpp); the report reads them, and changes only
// output_mode, once the first report is written.
#pragma once

#include <cstdint>

struct run_options_record {
    int16_t options_enabled;
    int16_t run_once;
    int16_t skip_title;
    int16_t skip_instructions;
    int16_t ident_mode;
    int16_t overwrite_policy;
    int16_t output_mode;
};

extern run_options_record run_options;
