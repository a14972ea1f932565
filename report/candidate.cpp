// The two text tests on blank-padded fields.
#include "report/candidate.h"

#include <cstring>

int16_t has_text(const char* text, int16_t length) {
    size_t n = length == 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The terminator also ends the scan, so a longer length reads nothing past it.
    for (size_t i = 0; i < n && text[i] != '\0'; ++i)
        if (text[i] != ' ')
            return 1;
    return 0;
}

int16_t has_non_digit(const char* text, int16_t length) {
    // Blanks and an early terminator count as non-digits; length 0 tests nothing and gives 0.
    for (int16_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return 1;
    return 0;
}
