// The class's results: one row per report read, the table for a terminal
// (test takers, questions from the most missed, totals) and the CSV form.
// Every text from a file goes out through shown_text, so no control character
// from a report ever reaches the terminal raw.
#pragma once

#include "questions/answers.h"
#include "results/cells.h"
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
};

class_row make_row(const std::string& file, const report_record& record, bool keep_answers);
// Sorted by the name shown (the file where there is no name), then number and
// file; rows with the same name and number (at least one of them given) are
// marked as duplicates.
void sort_and_mark(std::vector<class_row>& rows);

std::string class_table(const std::vector<class_row>& rows, bool utf8);
std::string class_csv(const std::vector<class_row>& rows);
