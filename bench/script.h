// The whole run that the benchmark types into the quiz, kept as a table
// (script.cpp) so that it can be adjusted when a screen or a key changes.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace bench {

// The minimal program knows only the question screens: it runs the rows of
// `questions` and ends after the last pause key.
enum class part { identification, questions, report };

enum class typing {
    at_once,    // all keys in one write, then the output is awaited
    one_by_one, // each key on its own, its output awaited before the next
};

enum class counts_as {
    nothing,
    question_screen, // the output of this row is one question screen
    typed_line,      // the output per key of this row is the per-character figure
};

struct step {
    part in;
    const char* what;
    std::string_view keys;
    typing how;
    counts_as figure;
    // Plain text that the quiz's output of this row shows; the row waits for it
    // (a warning when it never comes). Only the quiz is checked this way.
    const char* expect;
};

// The quiz's options: identification by name only, no title or instruction
// page, the report saved to a file at once, one run.
std::vector<const char*> quiz_arguments();

// What the quiz's first screen shows once it is complete.
extern const char* const quiz_first_screen;
// What the minimal program's first screen shows once it is complete.
extern const char* const minimal_first_screen;

std::span<const step> whole_run();

} // namespace bench
