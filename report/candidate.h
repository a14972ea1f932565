// The test taker's identification, as the identification form
// (control/identify.cpp) leaves it for the final score and the report, and
// the two text tests both use.
#pragma once

#include <cstdint>

struct candidate_record {
    char name[21]; // 20 characters, blank-padded, terminated
    char ssn[10];  // 9 digits once accepted, else 9 blanks; terminated
};

extern candidate_record candidate;

// 1 when any of the first `length` characters is not a blank; 0 = whole string.
int16_t has_text(const char* text, int16_t length);
// 1 when any of the first `length` characters is not a digit 0-9.
int16_t has_non_digit(const char* text, int16_t length);
