// The keys of one whole run of the quiz: twenty questions answered right, the
// final score (saved to a file at once, or not), then F3. Keys are the bytes an
// xterm-256color terminal sends.
#include "bench/script.h"

#include <iterator>

namespace bench {

namespace {

// Supplies the typed input of a benchmark run as rows, each with its keys, the way to send them,
// what its output counts as and any text to wait for. The saved run is one constant table; the
// unsaved run takes its question rows from that table and adds an ending of its own, so a change
// to a question's keys reaches both. Rows must be played in order, because each starts from the
// screen the row before leaves: Esc has to wipe the sixty characters before C: is typed. The
// options and the rows belong together, so ask for both with the same run_kind.
constexpr std::string_view ESC = "\x1b";
// Three bytes: Esc, the letter O and the letter R. The hex escape ends at the O because that is no
// hex digit; a letter from A to F there would be taken into the number. Rows with this key use
// at_once, since its first byte alone is the same as ESC.
constexpr std::string_view F3 = "\x1bOR"; // kf3 of xterm-256color
// A blank reaches the quiz as one plain code, so a pause that reads a single key takes all of it
// and leaves nothing over for the next question's line.
constexpr std::string_view ANY_KEY = " ";

// Sixty characters for the per-character figure, typed at question 1 and then
// wiped with Esc. No blanks: a blank typed on a blank cell changes nothing.
constexpr std::string_view LINE_60 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX";

using enum part;
using enum typing;
using enum counts_as;

// clang-format off
const step saved_run[] = {
//   part            what                               keys                        typed       counts as        quiz shows
    {questions,      "Q1: 60 characters",               LINE_60,                    one_by_one, typed_line,      nullptr},
    {questions,      "Q1: Esc blanks the line",         ESC,                        at_once,    nothing,         nullptr},
    {questions,      "Q1: C: Enter",                    "C:\r",                     one_by_one, nothing,         nullptr},
    {questions,      "Q1: pause key, Q2 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q2: PROMPT $P$G Enter",           "PROMPT $P$G\r",            one_by_one, nothing,         nullptr},
    {questions,      "Q2: pause key, Q3 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q3: DIR Enter",                   "DIR\r",                    one_by_one, nothing,         nullptr},
    {questions,      "Q3: pause key, Q4 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q4: CLS Enter",                   "CLS\r",                    one_by_one, nothing,         nullptr},
    {questions,      "Q4: pause key, Q5 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q5: DATE Enter",                  "DATE\r",                   one_by_one, nothing,         nullptr},
    {questions,      "Q5: pause key, Q6 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q6: VER Enter",                   "VER\r",                    one_by_one, nothing,         nullptr},
    {questions,      "Q6: pause key, Q7 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q7: MD QUIZ Enter",               "MD QUIZ\r",                one_by_one, nothing,         nullptr},
    {questions,      "Q7: pause key, Q8 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q8: CD QUIZ Enter",               "CD QUIZ\r",                one_by_one, nothing,         nullptr},
    {questions,      "Q8: pause key, Q9 appears",       ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q9: COPY \\DOC\\TEST.DOC Enter",  "COPY \\DOC\\TEST.DOC\r",   one_by_one, nothing,         nullptr},
    {questions,      "Q9: pause key, Q10 appears",      ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q10: REN TEST.DOC QUIZ.DOC Enter", "REN TEST.DOC QUIZ.DOC\r", one_by_one, nothing,         nullptr},
    {questions,      "Q10: pause key, Q11 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q11: TYPE QUIZ.DOC Enter",        "TYPE QUIZ.DOC\r",          one_by_one, nothing,         nullptr},
    {questions,      "Q11: pause key, Q12 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q12: DEL QUIZ.DOC Enter",         "DEL QUIZ.DOC\r",           one_by_one, nothing,         nullptr},
    {questions,      "Q12: pause key, Q13 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q13: CD\\ Enter",                 "CD\\\r",                   one_by_one, nothing,         nullptr},
    {questions,      "Q13: pause key, Q14 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q14: RD QUIZ Enter",              "RD QUIZ\r",                one_by_one, nothing,         nullptr},
    {questions,      "Q14: pause key, Q15 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q15: FORMAT A: Enter",            "FORMAT A:\r",              one_by_one, nothing,         nullptr},
    {questions,      "Q15: pause key, Q16 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q16: CHKDSK A: Enter",            "CHKDSK A:\r",              one_by_one, nothing,         nullptr},
    {questions,      "Q16: pause key, Q17 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q17: F3",                         F3,                         at_once,    nothing,         nullptr},
    {questions,      "Q17: pause key, Q18 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q18: DISKCOPY A: B: Enter",       "DISKCOPY A: B:\r",         one_by_one, nothing,         nullptr},
    {questions,      "Q18: pause key, Q19 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q19: SET Enter",                  "SET\r",                    one_by_one, nothing,         nullptr},
    {questions,      "Q19: pause key, Q20 appears",     ANY_KEY,                    at_once,    question_screen, nullptr},
    {questions,      "Q20: SET WP=C:\\WP Enter",        "SET WP=C:\\WP\r",          one_by_one, nothing,         nullptr},
    {questions,      "Q20: pause key, score and save",  ANY_KEY,                    at_once,    nothing,         "File Saved."},

    {report,         "File Saved: any key",             ANY_KEY,                    at_once,    nothing,         "F3=End Quiz"},
    {report,         "F3 ends the quiz",                F3,                         at_once,    nothing,         nullptr},
};

// The same questions; the final score offers only the end of the quiz.
const step unsaved_end[] = {
    {questions,      "Q20: pause key, final score",     ANY_KEY,                    at_once,    nothing,         "F3=End Quiz"},
    {report,         "F3 ends the quiz",                F3,                         at_once,    nothing,         nullptr},
};
// clang-format on

// The rows of the saved run before its final score.
constexpr size_t QUESTION_ROWS = std::size(saved_run) - 3;

// Joins the shared question rows to the other ending. Copying a step copies only pointers and
// views, which stay good because they refer to string literals.
std::vector<step> unsaved_rows() {
    // The end pointer is one past the last row taken. With 44 rows in the saved run the count is
    // 41, so the copy stops after Q20's Enter and leaves out the pause key that waits for "File
    // Saved." and the two report rows.
    std::vector<step> rows(saved_run, saved_run + QUESTION_ROWS);
    // The ending brings its own Q20 pause key, which waits for "F3=End Quiz" instead: 41 + 2 = 43
    // rows.
    rows.insert(rows.end(), std::begin(unsaved_end), std::end(unsaved_end));
    return rows;
}

} // namespace

// The list holds options only, with neither a program name in front nor a null pointer at the end.
// Its pointers are to string literals, so they outlive the vector.
std::vector<const char*> quiz_arguments(run_kind kind) {
    if (kind == run_kind::unsaved)
        return {"/q", "/c", "/i", "/n3", "/s3", "/a"};
    // Reached for every kind but unsaved, which includes the default argument. These options go
    // with the table whose Q20 pause row expects "File Saved.".
    return {"/q", "/a1", "/c1", "/i1", "/n3", "/s0"};
}

// A const pointer at namespace scope would be private to this source; the extern declaration in
// the header gives it external linkage.
const char* const first_screen_text = "This is Question: 1";

// Returns a view, not a copy: the caller owns nothing and cannot change the rows through it.
std::span<const step> whole_run(run_kind kind) {
    if (kind == run_kind::unsaved) {
        // Built at the first unsaved request and kept for later ones. It has to be static, as the
        // span returned below would otherwise point into a vector destroyed on return.
        static const std::vector<step> rows = unsaved_rows();
        return rows;
    }
    // The array converts to a span that takes its length from the array type, so rows added to the
    // table are included without a count to update here.
    return saved_run;
}

} // namespace bench
