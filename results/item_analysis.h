// What the class's answers say about each question and about the quiz: for
// every question how many passed, the facility, the discrimination, the
// answers left empty and the most common wrong answers; for the quiz the
// KR-20 reliability and the distribution of totals. The class is added one
// test taker at a time, so nothing but the sums and the wrong answers is kept.
#pragma once

#include "questions/answers.h"

#include <cstdint>
#include <string>
#include <unordered_map>

constexpr int WRONG_ANSWERS_SHOWN = 3;
// Below this many test takers the reliability says too little to be shown.
constexpr int KR20_MIN_TAKERS = 5;

struct item_tally {
    int32_t takers = 0;
    int32_t distribution[QUESTION_COUNT + 1] = {}; // test takers per total 0 to 20
    int32_t passed[QUESTION_COUNT] = {};
    int64_t total_of_passers[QUESTION_COUNT] = {}; // the sum of the totals of those who passed
    int32_t no_answer[QUESTION_COUNT] = {};
    // Each question's wrong answers as grouped (grouped_answer), with how
    // many gave each.
    std::unordered_map<std::string, int32_t> wrong_counts[QUESTION_COUNT];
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
    wrong_answer wrong[WRONG_ANSWERS_SHOWN]; // by count, then by text
};

// The form by which wrong answers are counted together: ASCII letters in
// capitals, each run of blanks one blank, no blank at either end.
std::string grouped_answer(const std::string& typed);

// Counts one test taker: twenty verdicts (nonzero = passed) and the twenty
// answers as typed ("" where none was given).
void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers);

item_figures item_figures_of(const item_tally& tally, int question);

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
