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

// Each total t contributes t once for every test taker who has it: two at 10 and one at 15 give 2
// * 10 + 15 = 35.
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

// How many of the `group` test takers with the highest totals (`from_top`)
// or the lowest passed question `q`, those tallied first taken among equals.
int32_t group_passes(const item_tally& tally, int q, int64_t group, bool from_top) {
    int32_t passes = 0;
    for (int i = 0; i <= QUESTION_COUNT && group > 0; ++i) {
        const std::vector<uint32_t>& bucket =
            tally.verdicts_by_total[from_top ? QUESTION_COUNT - i : i];
        // Buckets are taken whole until the last, which gives only what the group still lacks,
        // from its front. Buckets fill in tally order, so the earliest tallied win a tie.
        const size_t take = std::min<size_t>(bucket.size(), static_cast<size_t>(group));
        for (size_t k = 0; k < take; ++k)
            passes += (bucket[k] >> q) & 1u;
        group -= static_cast<int64_t>(take);
    }
    return passes;
}

void set_upper_lower(const item_tally& tally, int q, item_figures& f) {
    const int64_t n = tally.takers;
    f.has_upper_lower = n >= UPPER_LOWER_MIN_TAKERS;
    if (!f.has_upper_lower)
        return;
    // The added 50 rounds to the nearest: 10 test takers give 320 / 100 = 3, 40 give 1130 / 100 =
    // 11. With at least UPPER_LOWER_MIN_TAKERS the group is never 0, so the division below is
    // defined.
    const int64_t group = (UPPER_LOWER_PERCENT * n + 50) / 100;
    const int32_t upper = group_passes(tally, q, group, true);
    const int32_t lower = group_passes(tally, q, group, false);
    f.upper_lower = static_cast<double>(upper - lower) / static_cast<double>(group);
}

// A decimal of at most two places in hundredths, from `min` to `max`;
// advances `text` past it.
bool parse_hundredths(const char*& text, int min, int max, int* value) {
    const bool negative = *text == '-';
    text += negative ? 1 : 0;
    if (*text < '0' || *text > '9')
        return false;
    int whole = 0;
    // Stopping once `whole` exceeds `max` keeps a long run of digits from overflowing; the value
    // is by then out of range and fails the last check.
    for (; *text >= '0' && *text <= '9' && whole <= max; ++text)
        whole = whole * 10 + (*text - '0');
    int hundredths = whole * 100;
    if (*text == '.') {
        ++text;
        // A third decimal is left unread, so "0.205" stops at the 5 and fails the caller's test
        // for a comma or the end. "0.2" gives 2 * 10 = 20.
        for (int place = 10; place >= 1 && *text >= '0' && *text <= '9'; place /= 10, ++text)
            hundredths += (*text - '0') * place;
    }
    *value = negative ? -hundredths : hundredths;
    // The value is stored even when it is out of range, so callers pass a scratch variable.
    return *value >= min && *value <= max;
}

} // namespace

bool parse_flag_thresholds(const char* text, flag_thresholds* limits) {
    // Parsed into a local first, so that a failure in a later field leaves `limits` as it was.
    flag_thresholds read;
    if (!parse_hundredths(text, 0, 100, &read.facility_low) || *text++ != ',' ||
        !parse_hundredths(text, 0, 100, &read.facility_high) || *text++ != ',' ||
        !parse_hundredths(text, -100, 100, &read.discrimination) || *text != '\0' ||
        read.facility_low > read.facility_high)
        return false;
    *limits = read;
    return true;
}

std::string grouped_answer(const std::string& typed) {
    std::string text = typed;
    // Plain ASCII ranges make the grouping independent of the locale and leave the bytes of UTF-8
    // letters alone.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    squeeze_blanks(text.data(), 1); // the quiz's own squeezing; one leading blank stays
    // The squeezing works on the raw buffer, so the string's own length has to be cut back to the
    // new terminator.
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

void tally_taker(item_tally& tally, const int16_t* passed, const std::string* answers) {
    int total = 0;
    // The total has to be complete before the second loop, which adds it to the sum of every
    // question passed.
    for (int q = 0; q < QUESTION_COUNT; ++q)
        total += passed[q] != 0;
    ++tally.takers;
    ++tally.distribution[total];
    uint32_t verdicts = 0;
    for (int q = 0; q < QUESTION_COUNT; ++q) {
        if (passed[q] != 0) {
            ++tally.passed[q];
            tally.total_of_passers[q] += total;
            verdicts |= 1u << q;
        }
        std::string grouped = grouped_answer(answers[q]);
        // Counted whether or not the empty answer passed, and tested before the text is moved into
        // a map. responses_of later subtracts the empty answers that were right.
        if (grouped.empty())
            ++tally.no_answer[q];
        if (passed[q] != 0)
            ++tally.right_counts[q][std::move(grouped)];
        else if (!grouped.empty())
            ++tally.wrong_counts[q][std::move(grouped)];
    }
    tally.verdicts_by_total[total].push_back(verdicts);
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
    // The sums of y = T - x: its sum is s - p, and its squares sum to those of T less 2a plus p,
    // because x squared is x. Passes by the totals 4 and 6 but not 2 give p = 2, s = 12, a = 10,
    // hence rest_sum 10 and rest_squares 56 - 20 + 2 = 38.
    const int64_t rest_sum = s - p;
    const int64_t rest_squares = sum_of_squares(tally) - 2 * a + p;
    // For those who passed y is T - 1, so the sum of x times y is a - p. In the same example the
    // covariance is 3 * 8 - 2 * 10 = 4, the spreads are 2 and 14, and the correlation is 4 /
    // sqrt(28), about 0.76.
    const int64_t covariance = n * (a - p) - p * rest_sum;
    const int64_t item_spread = p * (n - p);
    const int64_t rest_spread = n * rest_squares - rest_sum * rest_sum;
    // A spread is zero when all or none passed, or when all the other totals are equal; the
    // division would then be by zero.
    f.has_discrimination = item_spread > 0 && rest_spread > 0;
    if (f.has_discrimination)
        f.discrimination =
            static_cast<double>(covariance) /
            std::sqrt(static_cast<double>(item_spread) * static_cast<double>(rest_spread));

    // The answers given, by count and then by text.
    using entry = std::pair<const std::string, int32_t>;
    // Pointers into the map spare copying every answer; they hold because the tally is not changed
    // here.
    std::vector<const entry*> ranked;
    for (const entry& e : tally.wrong_counts[q])
        ranked.push_back(&e);
    size_t shown = std::min<size_t>(WRONG_ANSWERS_SHOWN, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(shown),
                      ranked.end(), [](const entry* x, const entry* y) {
                          // The tie on text makes the result independent of the unordered map's
                          // iteration order.
                          return x->second != y->second ? x->second > y->second
                                                        : x->first < y->first;
                      });
    for (size_t i = 0; i < shown; ++i)
        f.wrong[i] = {ranked[i]->first, ranked[i]->second};
    set_upper_lower(tally, q, f);
    return f;
}

std::vector<response_count> responses_of(const item_tally& tally, int question) {
    const int q = question - 1;
    std::vector<response_count> out;
    // Starts from all the empty answers and loses those that were right: 5 empty with 2 right
    // gives a right row of 2 and a wrong row of 3.
    int32_t empty_wrong = tally.no_answer[q];
    for (const auto& [text, count] : tally.right_counts[q]) {
        out.push_back({text, count, true});
        if (text.empty())
            empty_wrong -= count;
    }
    for (const auto& [text, count] : tally.wrong_counts[q])
        out.push_back({text, count, false});
    if (empty_wrong > 0)
        out.push_back({"", empty_wrong, false});
    std::sort(out.begin(), out.end(), [](const response_count& a, const response_count& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.text != b.text ? a.text < b.text : a.right > b.right;
    });
    return out;
}

std::string flag_of(const item_figures& f, const flag_thresholds& limits) {
    // Comparing 100 * passed with limit * takers avoids a division: 9 of 10 against a limit of 90
    // is 900 against 900, so exactly the limit is not flagged.
    const int64_t hundred_p = 100 * int64_t{f.passed};
    const int64_t n = f.takers;
    std::string out;
    auto add = [&out](const char* reason) {
        out += (out.empty() ? "" : "; ") + std::string(reason);
    };
    if (n == 0)
        return out;
    if (hundred_p > limits.facility_high * n)
        add("too easy");
    if (hundred_p < limits.facility_low * n)
        add("too hard");
    // A hair's allowance, so that a correlation of exactly the limit passes.
    if (f.has_discrimination && f.discrimination * 100.0 < limits.discrimination - 1e-9)
        add("does not discriminate");
    return out;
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
    // Each term is p times q scaled by n squared, like `spread`, so the factor cancels in the
    // quotient.
    int64_t pq = 0;
    for (int q = 0; q < QUESTION_COUNT; ++q)
        pq += int64_t{tally.passed[q]} * (n - tally.passed[q]);
    // A double, since k / (k - 1) in integers would drop the fraction.
    const double k = QUESTION_COUNT;
    *kr20 = k / (k - 1) * (1.0 - static_cast<double>(pq) / static_cast<double>(spread));
    return true;
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    // A small negative such as -0.004 prints as "-0.00".
    return out == "-0.00" ? "0.00" : out;
}

std::string facility_decimals(const item_figures& f) {
    const int64_t n = f.takers;
    // Adding n before dividing by 2n rounds a half up: 3 of 40 is (600 + 40) / 80 = 8, printed as
    // "0.08".
    const int64_t hundredths = n == 0 ? 0 : (200 * int64_t{f.passed} + n) / (2 * n);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", static_cast<int>(hundredths / 100),
                  static_cast<int>(hundredths % 100));
    return text;
}

std::string discrimination_text(const item_figures& f) {
    return f.has_discrimination ? two_decimals(f.discrimination) : "n/a";
}

std::string upper_lower_text(const item_figures& f) {
    return f.has_upper_lower ? two_decimals(f.upper_lower) : "n/a";
}

std::string kr20_text(const item_tally& tally) {
    double kr20 = 0;
    return kr20_of(tally, &kr20) ? two_decimals(kr20) : "n/a";
}
