// The class's totals from their distribution. Sums are kept in integers, so
// the mean, the median and the deviation in tenths are exact before their
// rounding; the skewness and the SEM are worked in long double.
#include "results/class_statistics.h"

#include <algorithm>
#include <cmath>

namespace {

struct power_sums {
    int64_t n = 0;
    int64_t s1 = 0; // the sum of the totals
    int64_t s2 = 0; // of their squares
    int64_t s3 = 0; // of their cubes
};

power_sums sums_of(const item_tally& tally) {
    power_sums p;
    for (int64_t t = 0; t <= QUESTION_COUNT; ++t) {
        const int64_t count = tally.distribution[t];
        p.n += count;
        p.s1 += t * count;
        p.s2 += t * t * count;
        p.s3 += t * t * t * count;
    }
    return p;
}

// The whole part of the square root of `v`.
int64_t whole_root(int64_t v) {
    auto root = static_cast<int64_t>(std::sqrt(static_cast<long double>(v)));
    while (root * root > v)
        --root;
    while ((root + 1) * (root + 1) <= v)
        ++root;
    return root;
}

// The total at place i (from 0) of the totals in order, found by counting up.
int64_t total_at(const item_tally& tally, int64_t i) {
    int t = 0;
    for (int64_t below = tally.distribution[0]; below <= i; below += tally.distribution[t])
        ++t;
    return t;
}

} // namespace

total_figures figure_totals(const item_tally& tally) {
    total_figures f{};
    const power_sums p = sums_of(tally);
    const int64_t n = p.n;
    f.takers = n;
    if (n == 0)
        return f;
    f.lowest = QUESTION_COUNT;
    for (int16_t t = 0; t <= QUESTION_COUNT; ++t) {
        if (tally.distribution[t] == 0)
            continue;
        f.lowest = std::min(f.lowest, t);
        f.highest = t;
    }
    // Half up: floor(mean * 10 + 1/2), in integers.
    f.mean_tenths = (20 * p.s1 + n) / (2 * n);
    f.median_tenths = n % 2 == 1 ? 10 * total_at(tally, n / 2)
                                 : 5 * (total_at(tally, n / 2 - 1) + total_at(tally, n / 2));
    // The deviation is sqrt(v) / n with v = n * s2 - s1^2; in tenths, half
    // up: floor((sqrt(400 v) + n) / (2 n)), which only needs the whole part
    // of the root.
    f.deviation_tenths = (whole_root(400 * (n * p.s2 - p.s1 * p.s1)) + n) / (2 * n);
    return f;
}

bool skewness_of(const item_tally& tally, double* skewness) {
    const power_sums p = sums_of(tally);
    const int64_t n = p.n;
    // n^2 times the mean squared deviation, in integers; the third moment
    // follows as (n^2 s3 - 3 n s1 s2 + 2 s1^3) / n^3.
    const int64_t spread = n * p.s2 - p.s1 * p.s1;
    if (n < SKEWNESS_MIN_TAKERS || spread <= 0)
        return false;
    const auto nl = static_cast<long double>(n);
    const long double m2 = static_cast<long double>(spread) / (nl * nl);
    const long double m3 =
        (nl * nl * static_cast<long double>(p.s3) -
         3.0L * nl * static_cast<long double>(p.s1) * static_cast<long double>(p.s2) +
         2.0L * std::pow(static_cast<long double>(p.s1), 3)) /
        (nl * nl * nl);
    const long double g1 = m3 / std::pow(m2, 1.5L);
    *skewness = static_cast<double>(g1 * std::sqrt(nl * (nl - 1)) / (nl - 2));
    return true;
}

bool sem_of(const item_tally& tally, double* sem) {
    double kr20 = 0;
    if (!kr20_of(tally, &kr20))
        return false;
    const power_sums p = sums_of(tally);
    const auto n = static_cast<long double>(p.n);
    const long double deviation = std::sqrt(static_cast<long double>(p.n * p.s2 - p.s1 * p.s1)) / n;
    *sem = static_cast<double>(deviation * std::sqrt(1.0L - static_cast<long double>(kr20)));
    return true;
}

std::string skewness_text(const item_tally& tally) {
    double skewness = 0;
    return skewness_of(tally, &skewness) ? two_decimals(skewness) : "n/a";
}

std::string sem_text(const item_tally& tally) {
    double sem = 0;
    return sem_of(tally, &sem) ? two_decimals(sem) : "n/a";
}

std::string tenths_text(int64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
