// The command-line editor at the simulated DOS prompt.
#pragma once

#include <cstdint>

// Results.
constexpr int16_t LINE_OTHER_KEY = 0;
constexpr int16_t LINE_ENTER = 1;
constexpr int16_t LINE_EXPECTED_KEY = 9;

int16_t edit_command_line(char* line, int16_t last, int16_t col, int16_t row, int16_t page,
                          int16_t line_type);
