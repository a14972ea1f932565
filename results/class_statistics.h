// The figures of the class's totals: lowest and highest, mean, median and
// standard deviation as the table and the page show them, the skewness, and
// the standard error of measurement built on KR-20. All follow from the
// distribution of totals that the item analysis keeps.
#pragma once

#include "results/item_analysis.h"

#include <cstdint>
#include <string>

struct total_figures {
    int64_t takers;
    int16_t lowest;
    int16_t highest;
    // In tenths, rounded half up: the mean and the standard deviation (of the
    // totals, over the test takers: the population's); the median is exact.
    int64_t mean_tenths;
    int64_t median_tenths;
    int64_t deviation_tenths;
};

total_figures figure_totals(const item_tally& tally);

// Below this many test takers the skewness is not shown.
constexpr int SKEWNESS_MIN_TAKERS = 3;

// The skewness of the totals, adjusted for the class's size as spreadsheets'
// SKEW is: n / ((n - 1)(n - 2)) times the sum of the cubed deviations over
// the cube of the sample's standard deviation. False under
// SKEWNESS_MIN_TAKERS test takers or when every total is the same.
bool skewness_of(const item_tally& tally, double* skewness);
// The standard error of measurement: the standard deviation of the totals
// times the root of 1 - KR-20. False wherever KR-20 is.
bool sem_of(const item_tally& tally, double* sem);

// "-0.41" or "n/a"; "1.72" or "n/a".
std::string skewness_text(const item_tally& tally);
std::string sem_text(const item_tally& tally);
// "12.3" from tenths.
std::string tenths_text(int64_t tenths);
