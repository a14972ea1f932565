// The command-line editor at the simulated DOS prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A line type is a base type of a form field (FIELD_UPPER, FIELD_DIGITS,
// FIELD_HIDDEN of console/field.h), or LINE_FUNCTION_KEY + n for a line that
// expects function key Fn.
constexpr int16_t LINE_FUNCTION_KEY = 10;

// Results.
constexpr int16_t LINE_OTHER_KEY = 0;
constexpr int16_t LINE_ENTER = 1;
constexpr int16_t LINE_EXPECTED_KEY = 9;

// The note a line that expects a function key holds after function key Fn
// (1 to 10) when that is not the key it expects; question 17 keeps the note
// for F3, its right answer.
inline void function_key_note(char* out, size_t size, int n) {
    std::snprintf(out, size, "FUNCTION KEY F%d WAS PRESSED", n);
}

int16_t edit_command_line(char* line, int16_t last, int16_t col, int16_t row, int16_t page,
                          int16_t line_type);
