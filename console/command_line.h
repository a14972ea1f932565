// The command-line editor at the simulated DOS prompt.
#pragma once

#include <cstdint>

// A line type is a base type of a form field (FIELD_UPPER, FIELD_DIGITS,
// FIELD_HIDDEN of console/field.h), or LINE_FUNCTION_KEY + n for a line that
// expects function key Fn.
constexpr int16_t LINE_FUNCTION_KEY = 10;

// Results.
constexpr int16_t LINE_OTHER_KEY = 0;
constexpr int16_t LINE_ENTER = 1;
constexpr int16_t LINE_EXPECTED_KEY = 9;

// A line that expects a function key holds function_key_note's text
// (platform/function_key_note.h) after any other function key, F1 to F10.

int16_t edit_command_line(char* line, int16_t last, int16_t col, int16_t row, int16_t page,
                          int16_t line_type);
