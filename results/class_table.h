// The class's results: one row per report read, the table for a terminal
// (test takers, questions from the most missed, totals) and the CSV form.
// Every text from a file goes out through shown_text, so no control character
// from a report ever reaches the terminal raw.
#pragma once

#include "questions/answers.h"
#include "results/cells.h"
#include "results/item_analysis.h"
#include "results/report_reader.h"

#include <cstdint>
#include <string>
#include <vector>

struct class_row {
    std::string file;   // the path as named or found
    std::string name;   // "" when the report names nobody
    std::string number; // "" when the report shows no number
    int16_t passed[QUESTION_COUNT];
    int16_t total;
    int16_t basic;
    int16_t advanced;
    bool duplicate; // another row has the same name and number
    // Only kept for the CSV form: the answers, trailing blanks removed.
    std::vector<std::string> answers;
    // The answers as the item analysis counts them (code_answers).
    int32_t answer_codes[QUESTION_COUNT] = {};
};

class_row make_row(const std::string& file, const report_record& record, bool keep_answers);
// Sorted by the name shown (the file where there is no name), then number and
// file; rows with the same name and number (at least one of them given) are
// marked as duplicates.
void sort_and_mark(std::vector<class_row>& rows);
// A count of passes and its percentage: "12 (92%)".
std::string count_and_percent(int16_t passed, int16_t count);

// The row's answers coded in `tally` by the row's verdicts; `tally` keeps
// each wrong answer's text once, so the row need not keep its answers.
void code_answers(item_tally& tally, class_row& row, const report_record& record);
// Counts the rows in `tally`, where their answers were coded.
void tally_class(item_tally& tally, const std::vector<class_row>& rows);

// Test takers, questions from the most missed, the item analysis, the
// distribution of totals and the class figures.
std::string class_table(const std::vector<class_row>& rows, const item_tally& tally, bool utf8);
std::string class_csv(const std::vector<class_row>& rows);
// One CSV row per question: the item analysis with facility and
// discrimination in two decimals, the discrimination empty where undefined.
std::string class_items_csv(const item_tally& tally);
