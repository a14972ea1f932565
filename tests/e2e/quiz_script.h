// Driving the real program in a tmux pane as a user does: batches of typed
// text and keys sent in one tmux call, the right answer of every question,
// the texts a run shows, and waits on whole screens with their deadlines.
#pragma once

#include "tests/support/dos_screens.h"

#include "tests/e2e/tmux_harness.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiz_script {

using namespace std::chrono_literals;

// Whole runs take a while under the sanitizers, so waits are generous.
constexpr std::chrono::milliseconds WAIT = 15s;

// A batch of typed text and tmux key names, sent to the pane in one call.
class keys {
  public:
    keys& text(const std::string& typed); // sent literally
    keys& key(const std::string& name);   // "Enter", "F3", "Space"...
    keys& enter() { return key("Enter"); }
    keys& then(const keys& more);
    void send(tmux_pane& pane) const;

  private:
    std::vector<std::pair<bool, std::string>> steps_; // literal?, text or key name
};

// The program with these arguments as a shell command line.
std::string tarvik_command(const std::vector<std::string>& args);
// Starts the program with this working directory (the report may be saved
// there) in a 16-colour terminal, from a shell that records its exit status.
bool start_tarvik(tmux_pane& pane, const e2e_temp_dir& dir, const std::vector<std::string>& args,
                  std::vector<std::string> env = {});
pane_options quiz_terminal(std::vector<std::string> env = {});

// Row `n` (1-based) as shown, trailing blanks cut; "" below the last row.
std::string row(tmux_pane& pane, int n);
// Cursor position, 1-based (row, column).
std::pair<int, int> cursor(tmux_pane& pane);
// The 25 rows of a screen holding these rows of text and blank rows elsewhere.
std::vector<std::string> screen_of(const std::map<int, std::string>& rows);
std::map<int, std::string> with(std::map<int, std::string> rows,
                                const std::map<int, std::string>& more);
// Waits until the pane shows exactly these 25 rows (and, when given, the
// cursor at this 1-based position).
bool wait_screen(tmux_pane& pane, const std::vector<std::string>& rows,
                 std::pair<int, int> at = {0, 0});
bool wait_row(tmux_pane& pane, int n, const std::string& text);

// The column (1-based) where `text` starts when centred on the 80-column
// row, and the row holding it so.
int centred_column(const std::string& text);
std::string centred(const std::string& text);

// Texts of the quiz page.
extern const std::string PAUSE;     // "Press Any Key to Continue."
extern const std::string SEPARATOR; // row 20 in a UTF-8 locale: 80 x U+2550
std::string status_line(int answered, int left, int question);
const std::map<int, std::string>& task_lines(int question); // rows 21 to 24
std::string prompt_of(int question);
// The screen of a question waiting for its answer.
std::map<int, std::string> question_screen(int question);

// The keys of a right answer as a user might type it (question 17: a command,
// then F3).
keys right_answer(int question);
std::string right_text(int question); // the line typed (question 17: before F3)
keys wrong_answer(int question);      // Enter alone
// Answers for questions `from` to `to` with the pause key after each;
// `right(q)` chooses the right or the wrong answer.
keys answers(int from, int to, bool (*right)(int));

// What follows question 20, once it is on the screen.
enum class after_questions { nothing, final_score, run_again, ended };
after_questions wait_after_questions(tmux_pane& pane);
// After question 20: the final score with its report menu, where the build
// has them (F3 ends the menu), then the run-again prompt (Enter: no) or the
// end of a single run. The program's exit status.
std::optional<int> finish_run(tmux_pane& pane);

} // namespace quiz_script
