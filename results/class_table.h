// The class's figures and the forms they are written in: the table for a
// terminal (every line within 80 columns), the CSV of the test takers and the
// CSV of the item analysis for a spreadsheet. All are written row by row to
// the output as they are made. Every text from a file goes out through
// shown_text or csv_cell.
#pragma once

#include "questions/answers.h"
#include "results/class_records.h"
#include "results/class_statistics.h"
#include "results/item_analysis.h"
#include "results/output_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The figures of the test takers counted (retakes and missing ones left out)
// and what the footer counts.
struct class_figures {
    total_figures totals;
    int64_t retakes;
    int64_t missing;
    int64_t not_on_roster;
    int64_t edited;
};

// The totals' figures from the distribution in `tally`; the footer's counts
// from `records`.
class_figures figure_class(const std::vector<taker_record>& records, const item_tally& tally);
// "12 (60%)": a count of passes and its percentage, as the final score shows it.
std::string count_and_percent(int64_t passed, int64_t count);
// A question's facility as the table and the page show it: "66%".
std::string facility_text(const item_figures& f);
// The item analysis of the test takers counted.
void tally_class(item_tally& tally, const std::vector<taker_record>& records);

// `refused`: the files refused, and `gone`: the submission log's reports no
// longer in their folder, which the footer counts; `rule` names the attempt
// counted; `tally` the item analysis of the same records; `limits` when a
// question is flagged.
void write_class_table(output_file& out, const std::vector<taker_record>& records,
                       const item_tally& tally, int64_t refused, int64_t gone, attempt_rule rule,
                       bool utf8, const flag_thresholds& limits);
void write_class_csv(output_file& out, const std::vector<taker_record>& records);
// One row per question: the item analysis with facility, discrimination and
// the upper-lower index in two decimals (empty where undefined), and the flag.
void write_class_items(output_file& out, const item_tally& tally, const flag_thresholds& limits);
// Every distinct answer of every question: question, response, count, right.
void write_class_responses(output_file& out, const item_tally& tally);
