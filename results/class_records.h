// One record per report read, and per test taker on the roster who has none:
// the answers judged again with the quiz's own judging, each test taker's
// attempts told apart (the one counted, the retakes), and the roster's marks.
// The table, the CSV and the item figures are all made from these records.
#pragma once

#include "questions/answers.h"
#include "report/report_reader.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

enum class attempt_rule : int16_t { first, last, best };

enum class record_status : int16_t {
    counted, // in the class figures
    retake,  // another attempt of a test taker counted by another report
    missing, // on the roster, no report
    // Saved by another account than the roster gives this name or number:
    // counted as nobody's attempt.
    other_account,
};

// What the class folder holds against a report (bits of taker_record::trust).
enum trust_mark : uint16_t {
    TRUST_OTHER_ACCOUNT = 1, // the roster gives its name or number another account
    TRUST_NOT_LOGGED = 2,    // the folder's submission log has no line for it
    TRUST_CHANGED = 4,       // its bytes differ from the digest its log line gives
};

struct taker_record {
    std::string name;   // as the report shows it; "" when not given
    std::string number; // "123-45-6789"; "" when not given
    std::string file;   // relative to the folder given, or as named; "" when missing
    // When it was taken: its submission log line's time where the folder has a
    // log, else the file's modification time; 0 when missing.
    std::time_t taken;
    char date[17];                  // taken_minute: "2026-12-24 09:15"; "" when missing
    int16_t passed[QUESTION_COUNT]; // judged again from the answers: 1 right, 0 wrong
    // Bit q - 1 set where the report's own verdict of question q disagrees
    // with its answer: the report was edited.
    uint32_t edited;
    int16_t total;
    int16_t basic;
    int16_t advanced;
    record_status status;
    int16_t on_roster; // -1 no roster given, 0 not on it, 1 on it
    // The twenty answers, trailing blanks removed, one after the other;
    // answer q ends at answer_end[q - 1] (see answer_of).
    std::string answers;
    uint16_t answer_end[QUESTION_COUNT];
    // The account that saved it: its log line's where the folder has a
    // submission log, else the file's owner; for a missing test taker the
    // roster's; "" when not known.
    std::string account;
    uint16_t trust; // trust_mark bits; 0 when nothing is held against it
};

// Answer q (1 to 20) of `r`; "" when none was given.
std::string_view answer_of(const taker_record& r, int q);

// The record of one report: its answers judged again.
taker_record make_record(const std::string& file, const report_record& report, std::time_t taken);
// `r` taken at `taken`: its time and the date shown.
void set_taken(taker_record& r, std::time_t taken);

// Name and number as the test taker is known by. The name as the quiz's name
// field would have stored it typed: the codes it does not take (32 to 126
// only) dropped, runs of blanks as one and none at either end, at most the
// field's 20 characters, letters in capitals; so "José Müller" is "JOS
// MLLER". The number's digits alone. Reports with
// the same key are one test taker's attempts; a report with neither name nor
// number is a test taker of its own.
std::string name_key(std::string_view name);
std::string number_digits(std::string_view number);

// Marks all but one attempt of each test taker as retakes (a report saved by
// another account is nobody's attempt): the earliest file
// (by modification time, then file name) counted, the latest with `last`, the
// highest total (the earliest of equal ones) with `best`.
void select_attempts(std::vector<taker_record>& records, attempt_rule rule);

// Sorted by the name shown (the file where there is no name), then number,
// date taken and file.
void sort_records(std::vector<taker_record>& records);
// The name column: the name, else the file.
const std::string& shown_name(const taker_record& r);
