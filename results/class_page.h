// The class on one HTML page for a browser or the printer: a heading naming
// the class folder and when the page was made, the class figures, the
// distribution of totals drawn in SVG, a bar per question with its item
// figures, its right answer, its flag and every answer given, and the table
// of test takers. The page stands alone: its style and
// pictures are inline, it runs no script, and its Content-Security-Policy
// forbids loading anything. Every text from a report is escaped.
#pragma once

#include "results/class_records.h"
#include "results/item_analysis.h"
#include "results/output_file.h"

#include <ctime>
#include <string>
#include <vector>

struct page_heading {
    std::string folder; // the class folder's name
    std::time_t made;   // when the page was made
};

// Written to `page` as it is made, the test takers row by row.
void write_class_page(output_file& page, const std::vector<taker_record>& records,
                      const item_tally& tally, const flag_thresholds& limits,
                      const page_heading& heading);

// Text as HTML character data or an attribute value: shown_text, then the
// five characters that mean markup as references.
std::string html_text(const std::string& raw);
