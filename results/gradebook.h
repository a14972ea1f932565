// The class as a gradebook to import into a learning platform: one CSV row
// per test taker on the roster or counted, keyed by account and number, with
// the points of the attempt counted out of 20.
#pragma once

#include "results/class_records.h"
#include "results/output_file.h"

#include <string>
#include <vector>

// What a gradebook row says of its test taker.
enum class grade_status { counted, missing, flagged };

// flagged: an edited report (by its verdicts, or against the submission
// log: marks H and L), or one saved by another account than the roster gives
// (nobody's attempt); missing: on the roster without a report.
grade_status grade_status_of(const taker_record& r);

// account,number,name,points,max_points,percent,status, a row for every
// record but a retake; a missing test taker's points and percent are empty,
// so that an import leaves no grade.
void write_gradebook(output_file& out, const std::vector<taker_record>& records);
