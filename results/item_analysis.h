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
#include <vector>

constexpr int WRONG_ANSWERS_SHOWN = 3;
// Below this many test takers the reliability says too little to be shown.
constexpr int KR20_MIN_TAKERS = 5;

// A test taker's answer to one question as the tally keeps it: none given,
// right, or the number of its grouped text among that question's wrong answers.
constexpr int32_t NO_ANSWER_CODE = 0;
constexpr int32_t RIGHT_ANSWER_CODE = -1;

struct item_tally {
    int32_t takers = 0;
    int32_t distribution[QUESTION_COUNT + 1] = {}; // test takers per total 0 to 20
    int32_t passed[QUESTION_COUNT] = {};
    int64_t total_of_passers[QUESTION_COUNT] = {}; // the sum of the totals of those who passed
    int32_t no_answer[QUESTION_COUNT] = {};
    // Each question's wrong answers as grouped (grouped_answer), each text
    // kept once: its code is its place in `texts` plus 1.
    std::unordered_map<std::string, int32_t> codes[QUESTION_COUNT];
    std::vector<std::string> texts[QUESTION_COUNT];
    std::vector<int32_t> wrong_counts[QUESTION_COUNT]; // by code - 1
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

// The code of an answer to `question` (1 to 20) as typed, given its verdict;
// a new wrong answer's text is kept. Nothing is counted yet.
int32_t answer_code(item_tally& tally, int question, bool passed, const std::string& typed);
// Counts one test taker: twenty verdicts (nonzero = passed) and the codes of
// the twenty answers. A class can so be coded as it is read and counted once
// it is known who counts, without keeping the answers.
void tally_codes(item_tally& tally, const int16_t* passed, const int32_t* codes);
// Both steps for one test taker with the twenty answers as typed ("" where
// none was given).
void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers);

item_figures item_figures_of(const item_tally& tally, int question);

// KR-20 over the totals (their variance divided by the number of test
// takers). False, and no figure, under KR20_MIN_TAKERS test takers or when
// every total is the same.
bool kr20_of(const item_tally& tally, double* kr20);

// Two decimals, "0.71"; never "-0.00".
std::string two_decimals(double value);
// As the table and the page show it: "0.45", or "n/a" where undefined.
std::string discrimination_text(const item_figures& f);
