// Program-wide settings fixed at start-up: the command-line options and the
// colour scheme of the display.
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

struct screen_scheme_record {
    int16_t message_fg;
    int16_t title_fg;
    int16_t accent_fg;
    int16_t message_bg;
    int16_t quiz_page;
    int16_t title_page;
};

extern run_options_record run_options;
extern screen_scheme_record screen_scheme;

// Reads every argument after the program's path into run_options and
// *monochrome. On the first argument it does not know it writes the
// "Invalid option" message to standard output and returns 0; else 1.
int16_t parse_options(int argc, const char* const* argv, int16_t* monochrome);
// Without /Q the options on the command line do not count: the fixed
// defaults replace them (the monochrome request stands).
void apply_option_defaults();
void choose_scheme(int16_t monochrome);
