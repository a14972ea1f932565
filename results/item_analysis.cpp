// The item analysis from running sums. With x a question's 0/1 and y the
// total of the other nineteen (T - x), every sum the correlation needs
// follows from the number who passed, the sum of their totals and the sum of
// the totals and of their squares over the class, all kept as integers so
// that the figures are exact up to the last division.
#include "results/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

int64_t sum_of_totals(const item_tally& tally) {
    int64_t sum = 0;
    for (int t = 0; t <= QUESTION_COUNT; ++t)
        sum += int64_t{t} * tally.distribution[t];
    return sum;
}

int64_t sum_of_squares(const item_tally& tally) {
    int64_t sum = 0;
    for (int t = 0; t <= QUESTION_COUNT; ++t)
        sum += int64_t{t} * t * tally.distribution[t];
    return sum;
}

} // namespace

std::string grouped_answer(const std::string& typed) {
    std::string text = typed;
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    squeeze_blanks(text.data(), 1); // the quiz's own squeezing; one leading blank stays
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers) {
    int total = 0;
    for (int q = 0; q < QUESTION_COUNT; ++q)
        total += passed[q] != 0;
    ++tally.takers;
    ++tally.distribution[total];
    for (int q = 0; q < QUESTION_COUNT; ++q) {
        if (passed[q] != 0) {
            ++tally.passed[q];
            tally.total_of_passers[q] += total;
        }
        std::string grouped = grouped_answer(answers[q]);
        if (grouped.empty())
            ++tally.no_answer[q];
        else if (passed[q] == 0)
            ++tally.wrong_counts[q][std::move(grouped)];
    }
}

item_figures item_figures_of(const item_tally& tally, int question) {
    const int q = question - 1;
    const int64_t n = tally.takers;
    const int64_t p = tally.passed[q];
    item_figures f{};
    f.passed = tally.passed[q];
    f.takers = tally.takers;
    f.no_answer = tally.no_answer[q];
    f.facility = n == 0 ? 0.0 : static_cast<double>(p) / static_cast<double>(n);

    const int64_t s = sum_of_totals(tally);
    const int64_t a = tally.total_of_passers[q];
    const int64_t rest_sum = s - p;
    const int64_t rest_squares = sum_of_squares(tally) - 2 * a + p;
    const int64_t covariance = n * (a - p) - p * rest_sum;
    const int64_t item_spread = p * (n - p);
    const int64_t rest_spread = n * rest_squares - rest_sum * rest_sum;
    f.has_discrimination = item_spread > 0 && rest_spread > 0;
    if (f.has_discrimination)
        f.discrimination =
            static_cast<double>(covariance) /
            std::sqrt(static_cast<double>(item_spread) * static_cast<double>(rest_spread));

    // The answers given, by count and then by text.
    using entry = std::pair<const std::string, int32_t>;
    std::vector<const entry*> ranked;
    for (const entry& e : tally.wrong_counts[q])
        ranked.push_back(&e);
    size_t shown = std::min<size_t>(WRONG_ANSWERS_SHOWN, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown),
                      ranked.end(), [](const entry* x, const entry* y) {
                          return x->second != y->second ? x->second > y->second
                                                        : x->first < y->first;
                      });
    for (size_t i = 0; i < shown; ++i)
        f.wrong[i] = {ranked[i]->first, ranked[i]->second};
    return f;
}

bool kr20_of(const item_tally& tally, double* kr20) {
    const int64_t n = tally.takers;
    if (n < KR20_MIN_TAKERS)
        return false;
    const int64_t s = sum_of_totals(tally);
    // Both sums times n squared: the variance and the sum of p times q.
    const int64_t spread = n * sum_of_squares(tally) - s * s;
    if (spread <= 0)
        return false;
    int64_t pq = 0;
    for (int q = 0; q < QUESTION_COUNT; ++q)
        pq += int64_t{tally.passed[q]} * (n - tally.passed[q]);
    const double k = QUESTION_COUNT;
    *kr20 = k / (k - 1) * (1.0 - static_cast<double>(pq) / static_cast<double>(spread));
    return true;
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    return out == "-0.00" ? "0.00" : out;
}

std::string facility_decimals(const item_figures& f) {
    const int64_t n = f.takers;
    const int64_t hundredths = n == 0 ? 0 : (200 * int64_t{f.passed} + n) / (2 * n);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(hundredths / 100),
                  static_cast<int>(hundredths % 100));
    return text;
}

std::string discrimination_text(const item_figures& f) {
    return f.has_discrimination ? two_decimals(f.discrimination) : "n/a";
}

std::string kr20_text(const item_tally& tally) {
    double kr20 = 0;
    return kr20_of(tally, &kr20) ? two_decimals(kr20) : "n/a";
}
