// The layout of the report text, line by line and column by column. The
// report writer builds its lines from these definitions and the class-results
// reader matches files against them, so the two cannot drift apart.
//
// Line 1 the heading, line 2 empty, line 3 the column headings, line 4 the
// rule, line 5 empty; then three lines for each question: the question line,
// the answer line, an empty line. A saved report ends every line with CR LF;
// a printed one with LF alone and adds a form feed after the last line.
#pragma once

#include <cstddef>
#include <cstdint>

// The heading: the title, or the title, "FOR" and the identification as the
// identification mode asks for it.
constexpr int REPORT_HEADING_MAX = 81;
constexpr const char* REPORT_TITLE = "FINAL SCORE";
constexpr const char* REPORT_TITLE_FOR = "FINAL SCORE FOR ";
// The number in the heading: "123-45-6789".
constexpr int REPORT_NUMBER_LENGTH = 11;

constexpr const char* REPORT_HEADINGS =
    "QUES#  TOPIC                                                 COMMAND   CORRECT";
constexpr const char* REPORT_RULE =
    "-----  ----------------------------------------------------  --------  -------";

// The question line: the number in columns 3-4, the topic from column 8 in
// 52 columns, the command from column 62 in 8, the verdict from column 72.
constexpr int REPORT_TOPIC_WIDTH = 52;
constexpr int REPORT_COMMAND_WIDTH = 8;
constexpr int REPORT_VERDICT_COLUMN = 72;
constexpr const char* REPORT_PASSED = "YES";
constexpr const char* REPORT_FAILED = "NO ";
// The answer line: the label, then the line as typed (at most 70 characters)
// or REPORT_NO_ANSWER alone.
constexpr const char* REPORT_ANSWER_LABEL = "  ANSWER: ";
constexpr const char* REPORT_NO_ANSWER = "NONE GIVEN";

// The extension of a report file: the default name the quiz offers ends in
// it, and the class results read every file whose name ends in "." and it,
// in any case.
constexpr const char* REPORT_EXTENSION = "TK";

constexpr int REPORT_HEAD_LINES = 5;
constexpr int REPORT_LINES_PER_QUESTION = 3;
constexpr char REPORT_FORM_FEED = '\f';

// The heading before its blanks are squeezed: `name` (blank-padded) and the
// nine characters of `ssn` as `ident_mode` (0 to 3) asks; any other mode
// gives the title alone.
void format_report_heading(char* out, size_t size, int16_t ident_mode, const char* name,
                           const char* ssn);
// 1 when the first REPORT_NUMBER_LENGTH characters of `text` are a number
// as the heading shows it: three digits, '-', two digits, '-', four digits.
int16_t is_heading_number(const char* text);
// The question line up to its verdict (REPORT_VERDICT_COLUMN - 1 characters);
// `size` at least REPORT_VERDICT_COLUMN.
void format_question_line(char* out, size_t size, int question, const char* topic,
                          const char* command);
