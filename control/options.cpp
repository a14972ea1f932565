// The option and scheme records, and the choice of the colour scheme.
#include "control/options.h"

run_options_record run_options = {};
screen_scheme_record screen_scheme = {};

void choose_scheme(int16_t monochrome) {
    if (monochrome == 1)
        screen_scheme = {7, 7, 7, 0, 0, 0};
    else
        screen_scheme = {15, 11, 9, 1, 1, 2};
}
