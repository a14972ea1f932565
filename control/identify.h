// The test taker's identification and the two small text tests it uses.
#pragma once

#include <cstdint>

struct candidate_record {
    char name[21]; // 20 characters, blank-padded, terminated
    char ssn[10];  // 9 digits once accepted, else 9 blanks; terminated
};

extern candidate_record candidate;

int16_t identify_candidate();
// 1 when any of the first `length` characters is not a blank; 0 = whole string.
int16_t has_text(const char* text, int16_t length);
// 1 when any of the first `length` characters is not a digit 0-9.
int16_t has_non_digit(const char* text, int16_t length);
