// The report menu on the last row of the final score: print the report, save
// it to a file, or end the quiz, as the output mode allows.
#pragma once

#include <cstdint>

// Runs until F3 ends the quiz; returns 1. `extension` is the three characters
// of the default file name's extension, `header` the report's first line.
int16_t report_menu(const char* extension, const char* header);
// 1 once F3 has ended a report menu of output mode 0 or 1 whose report was
// not written: the report the start asked for is missing. It stays 1 for
// the rest of the program run, for its exit code.
extern int16_t automatic_report_lost;
// Pads `text` in place with blanks to `width` characters and terminates it
// there; a text of `width` characters or more is left as it is. The buffer
// must hold `width` + 1 characters.
void pad_right(char* text, int16_t width);
