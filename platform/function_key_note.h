// The note a command line holds after a function key: written by the
// command-line editor, and read by the judging of question 17 in the quiz and
// in the class results alike. It lives down here, below both, so that the
// library the class results link includes nothing of the screen's folders.
#pragma once

#include <cstddef>
#include <cstdio>

// The note after function key Fn (1 to 10); question 17 keeps the note for
// F3, its right answer.
inline void function_key_note(char* out, size_t size, int n) {
    std::snprintf(out, size, "FUNCTION KEY F%d WAS PRESSED", n);
}
