// What the class's answers say about each question and about the quiz: for
// every question how many passed, the facility, the discrimination, the
// upper-lower index, the answers left empty, every answer given with its
// count and the flag of a question to look at; for the quiz the KR-20
// reliability and the distribution of totals. The class is added one test
// taker at a time, so nothing but the sums, each test taker's verdicts (four
// bytes) and the answers given is kept.
#pragma once

#include "questions/answers.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int WRONG_ANSWERS_SHOWN = 3;
// Below this many test takers the reliability says too little to be shown.
constexpr int KR20_MIN_TAKERS = 5;
// The upper-lower index: the share of each group, upper and lower, of the
// class ranked by total, and the fewest test takers it is shown for.
constexpr int UPPER_LOWER_PERCENT = 27;
constexpr int UPPER_LOWER_MIN_TAKERS = 10;

// When a question is flagged, in hundredths: a facility under `facility_low`
// (too hard) or over `facility_high` (too easy), or a discrimination under
// `discrimination` (does not discriminate).
struct flag_thresholds {
    int facility_low = 20;
    int facility_high = 90;
    int discrimination = 20;
};

// "LOW,HIGH,DISCRIMINATION" as decimals of at most two places ("0.2,0.9,0.2"),
// the facilities from 0 to 1 with LOW not above HIGH, the discrimination from
// -1 to 1. False, `limits` untouched, for anything else.
bool parse_flag_thresholds(const char* text, flag_thresholds* limits);

struct item_tally {
    int32_t takers = 0;
    int32_t distribution[QUESTION_COUNT + 1] = {}; // test takers per total 0 to 20
    int32_t passed[QUESTION_COUNT] = {};
    int64_t total_of_passers[QUESTION_COUNT] = {}; // the sum of the totals of those who passed
    int32_t no_answer[QUESTION_COUNT] = {};
    // Each question's answers as grouped (grouped_answer), with how many gave
    // each: the wrong ones (the empty answer left out: no_answer counts it)
    // and the right ones.
    std::unordered_map<std::string, int32_t> wrong_counts[QUESTION_COUNT];
    std::unordered_map<std::string, int32_t> right_counts[QUESTION_COUNT];
    // Per total 0 to 20, the verdicts of each test taker with that total (bit
    // q - 1 for question q) in the order they were tallied.
    std::vector<uint32_t> verdicts_by_total[QUESTION_COUNT + 1];
};

struct wrong_answer {
    std::string text; // as grouped; "" where fewer wrong answers were given
    int32_t count;
};

struct item_figures {
    int32_t passed;
    int32_t takers;
    int32_t no_answer;
    double facility;         // the share that passed; 0 without test takers
    bool has_discrimination; // false where it is undefined
    double discrimination;
    bool has_upper_lower;                    // false under UPPER_LOWER_MIN_TAKERS test takers
    double upper_lower;                      // the upper group's share passed less the lower's
    wrong_answer wrong[WRONG_ANSWERS_SHOWN]; // by count, then by text
};

// The form by which wrong answers are counted together: ASCII letters in
// capitals, each run of blanks one blank, no blank at either end.
std::string grouped_answer(const std::string& typed);

// Counts one test taker: twenty verdicts (nonzero = passed) and the twenty
// answers as typed ("" where none was given). Of test takers with equal
// totals, the one tallied first is the earlier in the upper-lower groups.
void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers);

// The upper-lower index takes the upper and the lower 27 % of the class by
// total (rounded to the nearest test taker); where a group ends among equal
// totals, the test takers tallied first are in it.
item_figures item_figures_of(const item_tally& tally, int question);

struct response_count {
    std::string text; // as grouped; "" for the empty answer
    int32_t count;
    bool right;
};
// Every distinct answer of `question` as grouped, the empty one included:
// by count, most first, then by text, the right before the wrong.
std::vector<response_count> responses_of(const item_tally& tally, int question);

// Why a question should be looked at: "too easy", "too hard" and "does not
// discriminate", joined by "; "; "" when nothing is amiss. The facility is
// compared exactly on the counts; an undefined discrimination flags nothing.
std::string flag_of(const item_figures& f, const flag_thresholds& limits);

// KR-20 over the totals (their variance divided by the number of test
// takers). False, and no figure, under KR20_MIN_TAKERS test takers or when
// every total is the same.
bool kr20_of(const item_tally& tally, double* kr20);

// Two decimals, "0.71"; never "-0.00".
std::string two_decimals(double value);
// The facility in two decimals, worked out from the counts so that a half
// rounds up: "0.08" for 3 of 40, where the nearest double is just below.
std::string facility_decimals(const item_figures& f);
// As the table and the page show them: "0.45", or "n/a" where undefined.
std::string discrimination_text(const item_figures& f);
std::string kr20_text(const item_tally& tally);
std::string upper_lower_text(const item_figures& f);
