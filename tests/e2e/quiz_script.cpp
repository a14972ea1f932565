// Scripts for the quiz in a tmux pane: key batches, the texts of the quiz
// page and the twenty right answers, and the end of a run.
#include "tests/e2e/quiz_script.h"

#include <cstdlib>

namespace quiz_script {

// Empty text adds no step, so a batch never holds a send-keys command with nothing to type.
keys& keys::text(const std::string& typed) {
    if (!typed.empty())
        steps_.emplace_back(true, typed);
    return *this;
}

keys& keys::key(const std::string& name) {
    // The false flag makes tmux look the string up as a key name; "Enter" passed to text() would
    // be typed as five letters.
    steps_.emplace_back(false, name);
    return *this;
}

keys& keys::then(const keys& more) {
    steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
    return *this;
}

// One tmux process for the whole batch: its commands joined with ";".
void keys::send(tmux_pane& pane) const {
    // For text("dir").key("F3") the arguments become: send-keys -t t -l dir ; send-keys -t t F3.
    // The steps run in the order they were added.
    std::vector<std::string> args;
    for (const auto& [literal, what] : steps_) {
        if (!args.empty())
            args.push_back(";");
        // Each step needs its own send-keys, because -l applies to all arguments of its command
        // and would turn a key name after the text into letters.
        args.insert(args.end(), {"send-keys", "-t", "t"});
        if (literal)
            args.push_back("-l");
        args.push_back(what);
    }
    // An empty batch, such as answers() with `from` above `to`, starts no tmux process.
    if (!args.empty())
        pane.tmux(args);
}

// Each argument is quoted on its own, so blanks or backslashes inside one neither split it nor
// reach the shell as syntax.
std::string tarvik_command(const std::vector<std::string>& args) {
    std::string command = shell_quote(TARVIK_BINARY);
    for (const std::string& a : args)
        command += " " + shell_quote(a);
    return command;
}

pane_options quiz_terminal(std::vector<std::string> env) {
    pane_options options;
    options.term = "tmux-256color"; // 16 colours, so colour numbers are exact
    options.env = std::move(env);
    return options;
}

bool start_tarvik(tmux_pane& pane, const e2e_temp_dir& dir, const std::vector<std::string>& args,
                  std::vector<std::string> env) {
    std::vector<std::string> command = {TARVIK_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    pane_options options = quiz_terminal(std::move(env));
    options.cwd = dir.path;
    // An empty path is tested first, so without a working directory the program is not started and
    // the result is false.
    return !dir.path.empty() && pane.start_recorded(command, options);
}

std::string row(tmux_pane& pane, int n) {
    std::vector<std::string> rows = pane.lines();
    // Row 25 is rows[24]. Numbers below 1 also give "", and a pane that returns fewer rows is not
    // read past its end.
    return n >= 1 && n <= static_cast<int>(rows.size()) ? rows[n - 1] : "";
}

std::pair<int, int> cursor(tmux_pane& pane) {
    // tmux counts from 0 and the callers from 1, so "24 0" becomes {25, 1}.
    std::string at = pane.query("#{cursor_y} #{cursor_x}");
    size_t blank = at.find(' ');
    // A reply without a blank gives {0, 0}, which equals no real 1-based position, so a wait for a
    // cursor position goes on.
    if (blank == std::string::npos)
        return {0, 0};
    return {std::atoi(at.c_str()) + 1, std::atoi(at.c_str() + blank + 1) + 1};
}

std::vector<std::string> screen_of(const std::map<int, std::string>& rows) {
    std::vector<std::string> screen(25);
    for (const auto& [r, text] : rows) {
        std::string trimmed = text;
        // For a row that is empty or all blanks, find_last_not_of gives npos, and npos + 1 wraps
        // to 0, which erases everything. "ab  " gives 1 + 1 and keeps two characters.
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        // at() throws for a row outside 1 to 25, so a mistyped row number fails the test instead
        // of writing out of bounds.
        screen.at(r - 1) = trimmed;
    }
    return screen;
}

// `rows` is a copy, so the caller's map stays unchanged; where both maps hold a row, the text from
// `more` wins.
std::map<int, std::string> with(std::map<int, std::string> rows,
                                const std::map<int, std::string>& more) {
    for (const auto& [r, text] : more)
        rows[r] = text;
    return rows;
}

bool wait_screen(tmux_pane& pane, const std::vector<std::string>& rows, std::pair<int, int> at) {
    // Comparing the vectors also compares their lengths, so a pane of another height never
    // matches. The cursor is queried only once the rows match, which saves a tmux call on the
    // other tries.
    return pane.wait_for(
        [&] { return pane.lines() == rows && (at.first == 0 || cursor(pane) == at); }, WAIT);
}

bool wait_row(tmux_pane& pane, int n, const std::string& text) {
    return pane.wait_for([&] { return row(pane, n) == text; }, WAIT);
}

// PAUSE has 26 characters, so it starts in column 40 - 13 = 27; 27 characters would start there
// too. size() counts bytes, so this holds for ASCII text only.
int centred_column(const std::string& text) {
    return 40 - static_cast<int>(text.size()) / 2;
}

std::string centred(const std::string& text) {
    // Text may have at most 79 bytes: at 80 the column is 0 and the count of blanks would wrap to
    // a huge number.
    return std::string(centred_column(text) - 1, ' ') + text;
}

const std::string PAUSE = "Press Any Key to Continue.";

// U+2550 takes three bytes in UTF-8, so the 80 columns are 240 bytes; don't measure this string
// with size() to get its width.
const std::string SEPARATOR = [] {
    std::string line;
    for (int i = 0; i < 80; ++i)
        line += "\xE2\x95\x90";
    return line;
}();

// `left` includes the question on the screen: question 4 shows 3 answered and 17 left, which add
// up to 20.
std::string status_line(int answered, int left, int question) {
    return "Questions answered: " + std::to_string(answered) +
           "   Questions Left: " + std::to_string(left) +
           "   This is Question: " + std::to_string(question);
}

namespace {

// Question number, then screen row, then text. Rows start under the separator on row 20 and must
// stop at 24, since row 25 holds the status line. Whole screens are compared, so double blanks
// count.
const std::map<int, std::map<int, std::string>> TASKS = {
    {1,
     {{21, "Assume you have just booted your computer on Drive A and that there is a"},
      {22, "hard drive installed as Drive C.  Log onto Drive C."}}},
    {2,
     {{21, "This C prompt is not very informative.  Set the prompt so that it shows the"},
      {22, "current drive and path, and then a greater than ( > ) sign."}}},
    {3,
     {{21, "Type the command that will show you all the files in the current directory."},
      {22, "You want to see a full directory listing.  Do not use any special switches."}}},
    {4,
     {{21, "Your screen is pretty cluttered.  Enter the command that will clear"},
      {22, "the screen."}}},
    {5,
     {{21, "Type in the command that shows you and allows you to change the system date."},
      {22, "Note: You will not be actually changing the date."}}},
    {6, {{21, "Type in the command that will show you which version of DOS you are using."}}},
    {7,
     {{21, "You are currently in the root directory.  Create a new directory directly"},
      {22, "underneath the root directory.  Call the new directory \"QUIZ\"."}}},
    {8,
     {{21, "You are currently in the root directory.  Change your current directory"},
      {22, "to QUIZ, which is directly underneath the root directory."}}},
    {9,
     {{21, "Copy the file called TEST.DOC from the \\DOC directory into your current"},
      {22, "directory.  The name of the copied file should also be TEST.DOC.  Perform"},
      {23, "the copy without leaving your current directory."}}},
    {10,
     {{21, "Rename the file TEST.DOC in the current directory to QUIZ.DOC.  Do NOT use"},
      {22, "the copy command."}}},
    {11,
     {{21, "Using a common DOS command, print out the contents of the file QUIZ.DOC to"},
      {22, "the screen.  The file is in the current directory."}}},
    {12, {{21, "Delete the file QUIZ.DOC from the current directory."}}},
    {13,
     {{21, "You are currently in the QUIZ directory.  Change your current directory"},
      {22, "to the root (top) directory."}}},
    {14,
     {{21, "You are currently in the root directory.  The directory QUIZ is no longer"},
      {22, "needed.  Issue the DOS command to delete the QUIZ directory."}}},
    {15,
     {{21, "Enter the command to format a diskette in drive A.  Do not enter any special"},
      {22, "switches - you wish to format the diskette at the default level.  Assume"},
      {23, "that DOS can find the command file in your PATH."}}},
    {16,
     {{21, "Now that the diskette is formatted, enter the command to check the diskette"},
      {22, "in drive A to make sure that there are no problems with it.  Assume that DOS"},
      {23, "can find the command file in your PATH."}}},
    {17,
     {{21, "You wish to repeat the command you just typed in.  Press the DOS key that"},
      {22, "will repeat the last command typed."}}},
    {18,
     {{21, "Assume that you have two floppy diskette drives, and they are both of the same"},
      {22, "type.  Type in the command to copy an image of the diskette in drive A to"},
      {23, "the diskette in drive B.  Though not required by DOS, for quiz purposes, be"},
      {24, "sure to specify both drives on the command line."}}},
    {19,
     {{21, "Type in the command that will show you all of your DOS environment"},
      {22, "variables (such as PATH and COMSPEC)."}}},
    {20, {{21, "Type in the command to set the DOS environment variable WP to C:\\WP."}}},
};

// Right answers as a user might type them, small letters and extra blanks
// included; question 17 types a command and then presses F3.
const std::map<int, std::string> RIGHT = {
    {1, "c:"},
    {2, "prompt   $p$g"},
    {3, "DIR"},
    {4, "c l s"},
    {5, "Date"},
    {6, "ver"},
    {7, "md quiz"},
    {8, "CD \\QUIZ"},
    {9, "copy c:\\doc\\test.doc ."},
    {10, "ren test.doc quiz.doc"},
    {11, "type quiz.doc"},
    {12, "del quiz.doc"},
    {13, "cd\\"},
    {14, "rd quiz"},
    {15, "format a:"},
    {16, "chkdsk a:"},
    {17, "dir"},
    {18, "diskcopy a: b:"},
    {19, "set"},
    {20, "set wp=c:\\wp"},
};

} // namespace

// A question outside 1 to 20 throws std::out_of_range.
const std::map<int, std::string>& task_lines(int question) {
    return TASKS.at(question);
}

std::map<int, std::string> question_screen(int question) {
    // Layers go from the bottom up, later ones replacing earlier ones. Questions 4 and 17 still
    // show the output of the command before them, so their row 2 holds the prompt with that
    // command typed; other questions have only their prompt there.
    std::map<int, std::string> rows = {{20, SEPARATOR},
                                       {25, status_line(question - 1, 21 - question, question)}};
    if (question == 4)
        rows = with(with(rows, LISTING), {{2, "C:\\> DIR"}});
    else if (question == 17)
        rows = with(with(rows, DISK_CHECK), {{2, "C:\\> CHKDSK A:"}});
    else
        rows[2] = prompt_of(question);
    return with(rows, task_lines(question));
}

std::string right_text(int question) {
    return RIGHT.at(question);
}

keys right_answer(int question) {
    keys k;
    k.text(RIGHT.at(question));
    // In question 17 F3 takes the place of Enter. Both calls return a reference to the local `k`,
    // so the return copies the batch.
    return question == 17 ? k.key("F3") : k.enter();
}

keys wrong_answer(int) {
    return keys().enter();
}

keys answers(int from, int to, bool (*right)(int)) {
    keys k;
    // With only question 1 right, answers(1, 2, right) sends c:, Enter, Space, Enter, Space.
    // Nothing waits for the screen between questions, so the program must take the keys from its
    // input as it gets to them.
    for (int q = from; q <= to; ++q)
        k.then(right(q) ? right_answer(q) : wrong_answer(q)).key("Space");
    return k;
}

after_questions wait_after_questions(tmux_pane& pane) {
    after_questions seen = after_questions::nothing;
    pane.wait_for(
        [&] {
            std::vector<std::string> rows = pane.lines();
            // Padding to 25 rows keeps the fixed indexes below valid when the pane returns fewer
            // lines.
            rows.resize(25);
            // The exit status comes first, because text of the last page may still be on the
            // screen after the program has ended. The final score counts only once row 25 has text
            // too, as finish_run reads the menu there.
            if (pane.recorded_status())
                seen = after_questions::ended;
            else if (rows[6].rfind("Do you want to run Tarvik again (Y/N)?", 0) == 0)
                seen = after_questions::run_again;
            else if (rows[0].find("FINAL SCORE") != std::string::npos &&
                     rows[23].find("Correct:") != std::string::npos && !rows[24].empty())
                seen = after_questions::final_score;
            return seen != after_questions::nothing;
        },
        WAIT);
    // Still `nothing` if the deadline passed without a known page.
    return seen;
}

std::optional<int> finish_run(tmux_pane& pane) {
    // Each pass handles one page: the final score sends a key and goes round again, while the
    // other cases return. Every wait inside has the WAIT deadline.
    for (;;) {
        switch (wait_after_questions(pane)) {
        case after_questions::nothing:
            return std::nullopt;
        case after_questions::ended:
            return pane.recorded_status();
        case after_questions::run_again: {
            keys().enter().send(pane);
            std::optional<int> code;
            // The assignment inside the condition keeps the status that ended the wait; after a
            // timeout `code` is still empty and the caller gets nullopt.
            pane.wait_for([&] { return (code = pane.recorded_status()).has_value(); }, WAIT);
            return code;
        }
        case after_questions::final_score: {
            // The report menu: F3 ends it; a job's message waits for a key.
            std::string menu;
            // `menu` keeps the row that ended this wait, so the key chosen below and the test for
            // a change both use the same text.
            if (!pane.wait_for(
                    [&] {
                        menu = row(pane, 25);
                        return menu.find("F3=End Quiz") != std::string::npos ||
                               menu.find(PAUSE) != std::string::npos;
                    },
                    WAIT))
                return std::nullopt;
            keys().key(menu.find(PAUSE) != std::string::npos ? "Space" : "F3").send(pane);
            // Row 25 must change before the next pass; otherwise the same final score page would
            // be seen again and get a second key, which could answer the page after it.
            if (!pane.wait_for([&] { return row(pane, 25) != menu; }, WAIT))
                return std::nullopt;
        }
        }
    }
}

} // namespace quiz_script
