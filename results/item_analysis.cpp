// The item analysis from running sums. With x a question's 0/1 and y the
// total of the other nineteen (T - x), every sum the correlation needs
// follows from the number who passed, the sum of their totals and the sum of
// the totals and of their squares over the class, all kept as integers so
// that the figures are exact up to the last division.
#include "results/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

int32_t answer_code(item_tally& tally, int question, bool passed, const std::string& typed) {
    const int q = question - 1;
    std::string grouped = grouped_answer(typed);
    if (grouped.empty())
        return NO_ANSWER_CODE;
    if (passed)
        return RIGHT_ANSWER_CODE;
    auto [at, added] = tally.codes[q].try_emplace(std::move(grouped), 0);
    if (added) {
        tally.texts[q].push_back(at->first);
        tally.wrong_counts[q].push_back(0);
        at->second = static_cast<int32_t>(tally.texts[q].size());
    }
    return at->second;
}

void tally_codes(item_tally& tally, const int16_t* passed, const int32_t* codes) {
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
        if (codes[q] == NO_ANSWER_CODE)
            ++tally.no_answer[q];
        else if (codes[q] > 0)
            ++tally.wrong_counts[q][static_cast<size_t>(codes[q] - 1)];
    }
}

void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers) {
    int32_t codes[QUESTION_COUNT];
    for (int q = 0; q < QUESTION_COUNT; ++q)
        codes[q] = answer_code(tally, q + 1, passed[q] != 0, answers[q]);
    tally_codes(tally, passed, codes);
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

    // Codes of the answers given, by count and then by text.
    std::vector<int32_t> ranked;
    const std::vector<int32_t>& counts = tally.wrong_counts[q];
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            ranked.push_back(static_cast<int32_t>(i));
    size_t shown = std::min<size_t>(WRONG_ANSWERS_SHOWN, ranked.size());
    const std::vector<std::string>& texts = tally.texts[q];
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown),
                      ranked.end(), [&](int32_t x, int32_t y) {
                          if (counts[static_cast<size_t>(x)] != counts[static_cast<size_t>(y)])
                              return counts[static_cast<size_t>(x)] >
                                     counts[static_cast<size_t>(y)];
                          return texts[static_cast<size_t>(x)] < texts[static_cast<size_t>(y)];
                      });
    for (size_t i = 0; i < shown; ++i) {
        auto at = static_cast<size_t>(ranked[i]);
        f.wrong[i] = {texts[at], counts[at]};
    }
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

std::string discrimination_text(const item_figures& f) {
    return f.has_discrimination ? two_decimals(f.discrimination) : "n/a";
}
