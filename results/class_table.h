// The class's figures and the forms they are written in: the table for a
// terminal (every line within 80 columns), the CSV of the test takers and the
// CSV of the item analysis for a spreadsheet. All are written row by row to
// the output as they are made. Every text from a file goes out through
// shown_text or csv_cell.
#pragma once

#include "questions/answers.h"
#include "results/class_records.h"
#include "results/item_analysis.h"
#include "results/output_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The figures of the test takers counted (retakes and missing ones left out).
struct class_figures {
    int64_t takers;
    int16_t lowest;
    int16_t highest;
    // In tenths, rounded half up: the mean and the standard deviation (of the
    // totals, over the test takers: the population's); the median is exact.
    int64_t mean_tenths;
    int64_t median_tenths;
    int64_t deviation_tenths;
    // What the footer counts.
    int64_t retakes;
    int64_t missing;
    int64_t not_on_roster;
    int64_t edited;
};

// The totals' figures from the distribution in `tally`; the footer's counts
// from `records`.
class_figures figure_class(const std::vector<taker_record>& records, const item_tally& tally);
// Passes out of `takers` in whole percent, truncated as the final score's are.
int64_t percent_of(int64_t passes, int64_t takers);

// "12 (60%)": a count of passes and its percentage, as the final score shows it.
std::string count_and_percent(int64_t passed, int64_t count);
// A question's facility as the table and the page show it: "66%".
std::string facility_text(const item_figures& f);
// "12.3" from tenths.
std::string tenths_text(int64_t tenths);

// The item analysis of the test takers counted.
void tally_class(item_tally& tally, const std::vector<taker_record>& records);

// `refused`: the files refused, and `gone`: the submission log's reports no
// longer in their folder, which the footer counts; `rule` names the attempt
// counted; `tally` the item analysis of the same records.
void write_class_table(output_file& out, const std::vector<taker_record>& records,
                       const item_tally& tally, int64_t refused, int64_t gone, attempt_rule rule,
                       bool utf8);
void write_class_csv(output_file& out, const std::vector<taker_record>& records);
// One row per question: the item analysis with facility and discrimination
// in two decimals, the discrimination empty where it is undefined.
void write_class_items(output_file& out, const item_tally& tally);
