// The whole run that the benchmark types into the quiz, kept as a table
// (script.cpp) so that it can be adjusted when a screen or a key changes.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace bench {

enum class part { questions, report };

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
    // Plain text that the output of this row shows; the row waits for it (a
    // warning when it never comes).
    const char* expect;
};

// The two runs the benchmark types, both from question 1 (no title,
// instruction page or identification) to the end of one run: `saved` saves
// the report to a file at once, `unsaved` offers neither printing nor saving,
// so the final score is the last screen.
enum class run_kind { saved, unsaved };

// The quiz's options of a run.
std::vector<const char*> quiz_arguments(run_kind kind = run_kind::saved);

// What the first screen of both programs shows once it is complete.
extern const char* const first_screen_text;

std::span<const step> whole_run(run_kind kind = run_kind::saved);

} // namespace bench
