// The item analysis against a class of five worked by hand: facility,
// discrimination (the correlation of a question with the rest of the quiz),
// KR-20, the distribution of totals, and the grouping and ranking of wrong
// answers with their ties; then where a figure is undefined. A class of
// twelve with ties, worked by hand, for the upper-lower index, the flags, the
// skewness and the SEM; every answer given, right or wrong.
#include "results/class_statistics.h"
#include "results/item_analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Five test takers A to E. Question 1 is passed by all, 2 by A B C, 3 by A D,
// 4-7 by A B C D, 8-11 by A B C, 12-15 by A B, 16-20 by A alone: the totals
// are A 20, B 14, C 10, D 6, E 1.
//
// Question 3 by hand: x = 1 0 0 1 0, the rest y = T - x = 19 14 10 5 1.
// Sxy = (19 + 5) - 5 * 0.4 * 9.8 = 4.4; Sxx = 5 * 0.4 * 0.6 = 1.2;
// Syy = 683 - 5 * 9.8^2 = 202.8; r = 4.4 / sqrt(1.2 * 202.8) = 4.4 / 15.6 = 0.28.
//
// KR-20: the variance of the totals is 146.6 - 10.2^2 = 42.56; the sum of p*q
// is 0 + .24 + .24 + 4 * .16 + 4 * .24 + 4 * .24 + 5 * .16 = 3.84;
// 20/19 * (1 - 3.84 / 42.56) = 0.9577.
struct taker {
    std::string passed;                 // "1" or "0" for questions 1 to 20
    std::map<int, std::string> answers; // the rest typed right or left empty
};

const taker CLASS[] = {
    {"11111111111111111111", {}},
    {"11011111111111100000",
     {{16, "CHKDSK A:"}, {17, "FUNCTION KEY F1 WAS PRESSED"}, {20, "set wp=c:\\wp"}, {13, "CD.."}}},
    {"11011111111000000000",
     {{16, "chkdsk b:"},
      {17, "FUNCTION KEY F1 WAS PRESSED"},
      {20, "  SET   WP=C:\\WP  "},
      {13, "cd/"}}},
    {"10111110000000000000",
     {{2, "prompt"}, {16, "DIR A:"}, {17, "dir"}, {20, "SET WP C:\\WP"}, {13, "cd .."}}},
    {"10000000000000000000",
     {{2, "PROMPT"}, {16, "CHKDSK"}, {17, ""}, {20, "     "}, {13, "  CD  ..  "}}},
};

item_tally tally_of(const taker* takers, size_t count) {
    item_tally tally;
    for (size_t t = 0; t < count; ++t) {
        int16_t passed[QUESTION_COUNT];
        std::string answers[QUESTION_COUNT];
        for (int q = 0; q < QUESTION_COUNT; ++q) {
            passed[q] = takers[t].passed[static_cast<size_t>(q)] == '1';
            auto a = takers[t].answers.find(q + 1);
            // A right answer as the quiz might store it.
            answers[q] = a != takers[t].answers.end() ? a->second : passed[q] ? "RIGHT" : "";
        }
        tally_taker(tally, passed, answers);
    }
    return tally;
}

TEST(item_analysis, class_of_five_worked_by_hand) {
    item_tally tally = tally_of(CLASS, 5);
    EXPECT_EQ(tally.takers, 5);
    int32_t distribution[QUESTION_COUNT + 1] = {};
    for (int t : {20, 14, 10, 6, 1})
        distribution[t] = 1;
    for (int t = 0; t <= QUESTION_COUNT; ++t)
        EXPECT_EQ(tally.distribution[t], distribution[t]) << "total " << t;

    struct {
        int question;
        int passed;
        const char* facility;
        const char* discrimination; // "" undefined
        int no_answer;
    } items[] = {
        {1, 5, "1.00", "", 0},      {2, 3, "0.60", "0.81", 0},  {3, 2, "0.40", "0.28", 3},
        {4, 4, "0.80", "0.67", 1},  {8, 3, "0.60", "0.81", 2},  {12, 2, "0.40", "0.83", 3},
        {13, 2, "0.40", "0.83", 0}, {16, 1, "0.20", "0.72", 0}, {17, 1, "0.20", "0.72", 1},
        {20, 1, "0.20", "0.72", 1},
    };
    for (auto& item : items) {
        SCOPED_TRACE("question " + std::to_string(item.question));
        item_figures f = item_figures_of(tally, item.question);
        EXPECT_EQ(f.passed, item.passed);
        EXPECT_EQ(f.takers, 5);
        EXPECT_EQ(two_decimals(f.facility), item.facility);
        EXPECT_EQ(f.has_discrimination ? two_decimals(f.discrimination) : "", item.discrimination);
        EXPECT_EQ(f.no_answer, item.no_answer);
    }
    EXPECT_NEAR(item_figures_of(tally, 3).discrimination, 4.4 / 15.6, 1e-12);

    double kr20 = 0;
    ASSERT_TRUE(kr20_of(tally, &kr20));
    EXPECT_NEAR(kr20, 20.0 / 19.0 * (1 - 3.84 / 42.56), 1e-12);
    EXPECT_EQ(two_decimals(kr20), "0.96");
}

TEST(item_analysis, wrong_answers_grouped_and_ranked) {
    item_tally tally = tally_of(CLASS, 5);
    struct {
        int question;
        wrong_answer wrong[WRONG_ANSWERS_SHOWN];
    } items[] = {
        // Letter case and blanks do not part two answers; the blank-only one is no answer.
        {20, {{"SET WP=C:\\WP", 2}, {"SET WP C:\\WP", 1}, {"", 0}}},
        // Four answers once each: by text, the fourth left out.
        {16, {{"CHKDSK", 1}, {"CHKDSK A:", 1}, {"CHKDSK B:", 1}}},
        // The note of another key is a wrong answer like any other.
        {17, {{"FUNCTION KEY F1 WAS PRESSED", 2}, {"DIR", 1}, {"", 0}}},
        // The count ranks first; B's "CD.." was right there and is not listed.
        {13, {{"CD ..", 2}, {"CD/", 1}, {"", 0}}},
        {2, {{"PROMPT", 2}, {"", 0}, {"", 0}}},
        // Only empty answers: nothing listed.
        {12, {{"", 0}, {"", 0}, {"", 0}}},
    };
    for (auto& item : items) {
        item_figures f = item_figures_of(tally, item.question);
        for (int i = 0; i < WRONG_ANSWERS_SHOWN; ++i) {
            EXPECT_EQ(f.wrong[i].text, item.wrong[i].text) << item.question << " #" << i;
            EXPECT_EQ(f.wrong[i].count, item.wrong[i].count) << item.question << " #" << i;
        }
    }
    // A right answer is never listed as wrong, whatever it looks like.
    EXPECT_EQ(item_figures_of(tally, 1).wrong[0].text, "");

    struct {
        const char* typed;
        const char* grouped;
    } forms[] = {
        {"  dir   /w  ", "DIR /W"},
        {"", ""},
        {"   ", ""},
        {"set x=\xe9t\xe9", "SET X=\xe9T\xe9"},
    };
    for (auto& form : forms)
        EXPECT_EQ(grouped_answer(form.typed), form.grouped) << form.typed;
}

TEST(item_analysis, facility_in_two_decimals_rounds_a_half_up) {
    struct {
        int32_t passed;
        int32_t takers;
        const char* shown;
    } cases[] = {
        {3, 40, "0.08"}, // 0.075: the double is just below it
        {1, 40, "0.03"}, {1, 8, "0.13"}, {5, 8, "0.63"}, {2, 3, "0.67"},
        {1, 3, "0.33"},  {5, 5, "1.00"}, {0, 7, "0.00"}, {0, 0, "0.00"},
    };
    for (auto& c : cases) {
        item_figures f{};
        f.passed = c.passed;
        f.takers = c.takers;
        EXPECT_EQ(facility_decimals(f), c.shown) << c.passed << " of " << c.takers;
    }
}

TEST(item_analysis, figures_left_undefined) {
    // Four test takers: too few for KR-20, whatever their totals.
    item_tally four = tally_of(CLASS, 4);
    double kr20 = -7;
    EXPECT_FALSE(kr20_of(four, &kr20));
    EXPECT_EQ(kr20, -7);

    // Five with the same total: no variance, no KR-20; every question is
    // passed by all or by none, so no discrimination either.
    taker same[5];
    for (taker& t : same)
        t.passed = "11111111110000000000";
    item_tally flat = tally_of(same, 5);
    EXPECT_FALSE(kr20_of(flat, &kr20));
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        EXPECT_FALSE(item_figures_of(flat, q).has_discrimination) << q;

    // The rest of the quiz the same for both: question 1 has a spread, the
    // rest has none.
    const taker two[] = {{"10000000000000000000", {}}, {"00000000000000000000", {}}};
    item_figures f = item_figures_of(tally_of(two, 2), 1);
    EXPECT_EQ(two_decimals(f.facility), "0.50");
    EXPECT_FALSE(f.has_discrimination);
    // Question 1 and question 2 against each other: a perfect negative.
    const taker crossed[] = {{"10000000000000000000", {}}, {"01000000000000000000", {}}};
    f = item_figures_of(tally_of(crossed, 2), 1);
    ASSERT_TRUE(f.has_discrimination);
    EXPECT_EQ(two_decimals(f.discrimination), "-1.00");

    // No test takers at all.
    item_tally none;
    f = item_figures_of(none, 1);
    EXPECT_EQ(f.takers, 0);
    EXPECT_EQ(f.facility, 0.0);
    EXPECT_FALSE(f.has_discrimination);
    EXPECT_EQ(two_decimals(-0.001), "0.00");
}

} // namespace

namespace {

// Twelve test takers in the order tallied (the earliest file first), totals
// 18 15 15 15 12 10 10 8 5 5 5 3: ties at both ends of the upper-lower
// groups. 27 % of 12 is 3.24, three test takers a group: the upper group is
// T1 and, of the three with 15, the two tallied first (T2 T3); the lower is
// T12 and, of the three with 5, T9 T10.
//
// By hand: question 2, passed by T1 T2 T5: upper 2, lower 0, (2 - 0) / 3 =
// 0.67 (0.33 had the groups taken the later T4 and T11). Question 3, passed
// by T6 T7 T11: 0 and 0, 0.00 (-0.33 the other way). Question 1, passed by
// all but T12: 3 and 2, 0.33. Question 16, passed by all: 3 and 3, 0.00.
//
// The totals: mean 121 / 12 = 10.083, population variance 22.576, SD 4.7515;
// skewness with the sample's SD s = 4.9627: 12 / (11 * 10) * sum(((t -
// mean) / s)^3) = 0.0904. Sum of p q = 2.2650, KR-20 = 20/19 * (1 - 2.2650 /
// 22.576) = 0.8995, SEM = 4.7515 * sqrt(1 - 0.8995) = 1.5064.
const char* const TWELVE[] = {
    "11011111111111111110", "11000111111111111100", "10000011111111111111", "10001001111111111111",
    "11000000111111111100", "10100000011111111000", "10100000001111111100", "10000000000111111100",
    "10000000000011110000", "10000000000001111000", "10100000000000111000", "00010000000000011000",
};

item_tally twelve() {
    std::vector<taker> takers;
    for (const char* verdicts : TWELVE)
        takers.push_back({verdicts, {}});
    return tally_of(takers.data(), takers.size());
}

} // namespace

TEST(item_analysis, class_of_twelve_worked_by_hand) {
    const item_tally tally = twelve();
    struct {
        int question;
        const char* upper_lower;
        const char* discrimination;
        const char* flag;
    } items[] = {
        {1, "0.33", "0.40", "too easy"},
        {2, "0.67", "0.53", ""},
        {3, "0.00", "-0.30", "does not discriminate"},
        {4, "0.00", "-0.04", "too hard; does not discriminate"},
        {5, "0.33", "0.55", "too hard"},
        {7, "1.00", "0.67", ""},
        {13, "0.67", "0.65", ""},
        {16, "0.00", "n/a", "too easy"}, // passed by all: no discrimination to fault
        {17, "0.33", "0.27", "too easy"},
        {20, "0.33", "0.40", "too hard"},
    };
    for (auto& item : items) {
        SCOPED_TRACE("question " + std::to_string(item.question));
        item_figures f = item_figures_of(tally, item.question);
        EXPECT_EQ(upper_lower_text(f), item.upper_lower);
        EXPECT_EQ(discrimination_text(f), item.discrimination);
        EXPECT_EQ(flag_of(f, flag_thresholds{}), item.flag);
    }
    // A facility on the limit is not beyond it: 3 of 12 is 0.25.
    flag_thresholds limits;
    ASSERT_TRUE(parse_flag_thresholds("0.25,0.95,-1", &limits));
    EXPECT_EQ(flag_of(item_figures_of(tally, 2), limits), "");
    EXPECT_EQ(flag_of(item_figures_of(tally, 1), limits), "");
    ASSERT_TRUE(parse_flag_thresholds("0.26,0.9,0.55", &limits));
    EXPECT_EQ(flag_of(item_figures_of(tally, 2), limits), "too hard; does not discriminate");

    double value = 0;
    ASSERT_TRUE(skewness_of(tally, &value));
    EXPECT_NEAR(value, 0.0904, 5e-5);
    ASSERT_TRUE(sem_of(tally, &value));
    EXPECT_NEAR(value, 1.5064, 5e-5);
    EXPECT_EQ(sem_text(tally), "1.51");
    EXPECT_EQ(kr20_text(tally), "0.90");

    // Nine test takers: too few for the index.
    std::vector<taker> nine;
    for (int t = 0; t < 9; ++t)
        nine.push_back({TWELVE[t], {}});
    EXPECT_EQ(upper_lower_text(item_figures_of(tally_of(nine.data(), 9), 2)), "n/a");
}

TEST(item_analysis, skewness_and_sem_left_undefined) {
    // Two test takers: too few for the skewness; four: too few for KR-20 and
    // so for the SEM, whose skewness is shown.
    const taker two[] = {{TWELVE[0], {}}, {TWELVE[11], {}}};
    std::vector<taker> four = {{TWELVE[0], {}}, {TWELVE[1], {}}, {TWELVE[5], {}}, {TWELVE[11], {}}};
    double value = -7;
    EXPECT_FALSE(skewness_of(tally_of(two, 2), &value));
    EXPECT_EQ(skewness_text(tally_of(two, 2)), "n/a");
    EXPECT_TRUE(skewness_of(tally_of(four.data(), 4), &value));
    EXPECT_EQ(sem_text(tally_of(four.data(), 4)), "n/a");
    // Every total the same: neither.
    std::vector<taker> same(6, {TWELVE[1], {}});
    EXPECT_EQ(skewness_text(tally_of(same.data(), 6)), "n/a");
    EXPECT_EQ(sem_text(tally_of(same.data(), 6)), "n/a");
}

TEST(item_analysis, every_answer_counted_right_or_wrong) {
    // Question 17 of the class of five: the note of F1 twice, "dir", A's
    // right answer and E's empty one; by count, then text.
    std::vector<response_count> got = responses_of(tally_of(CLASS, 5), 17);
    std::vector<response_count> want = {{"FUNCTION KEY F1 WAS PRESSED", 2, false},
                                        {"", 1, false},
                                        {"DIR", 1, false},
                                        {"RIGHT", 1, true}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].count, want[i].count) << i;
        EXPECT_EQ(got[i].right, want[i].right) << i;
    }
    // One text both right and wrong (the key's note, and the same words
    // typed) stays two rows, the right one first; forms of one right answer
    // group as the wrong ones do.
    const taker three[] = {
        {"00000000000000001000", {{17, "FUNCTION KEY F3 WAS PRESSED"}, {4, "c l s"}}},
        {"00010000000000000000", {{17, "function key f3 was pressed"}, {4, " C  L S"}}},
        {"00010000000000000000", {{4, "CLS"}}},
    };
    struct row {
        const char* text;
        bool right;
    };
    struct {
        int question;
        row rows[3];
    } cases[] = {
        {17,
         {{"", false},
          {"FUNCTION KEY F3 WAS PRESSED", true},
          {"FUNCTION KEY F3 WAS PRESSED", false}}},
        {4, {{"C L S", true}, {"C L S", false}, {"CLS", true}}},
    };
    for (auto& c : cases) {
        got = responses_of(tally_of(three, 3), c.question);
        ASSERT_EQ(got.size(), 3u) << c.question;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].text, c.rows[i].text) << c.question << " #" << i;
            EXPECT_EQ(got[i].right, c.rows[i].right) << c.question << " #" << i;
            EXPECT_EQ(got[i].count, 1) << c.question << " #" << i;
        }
    }
}

TEST(item_analysis, flag_thresholds_read_from_their_option) {
    struct {
        const char* text;
        bool read;
        flag_thresholds limits;
    } cases[] = {
        {"0.2,0.9,0.2", true, {20, 90, 20}},
        {"0,1,-1", true, {0, 100, -100}},
        {".25,0.75,0.05", false, {}}, // a decimal begins with its digit
        {"0.30,0.30,0", true, {30, 30, 0}},
        {"0.5,0.4,0.2", false, {}}, // low above high
        {"0.2,1.01,0.2", false, {}},
        {"-0.1,0.9,0.2", false, {}},
        {"0.2,0.9,-1.5", false, {}},
        {"0.205,0.9,0.2", false, {}}, // three places
        {"0.2,0.9", false, {}},
        {"0.2,0.9,0.2,", false, {}},
        {"0.2;0.9;0.2", false, {}},
        {"", false, {}},
    };
    for (auto& c : cases) {
        flag_thresholds limits{1, 2, 3};
        EXPECT_EQ(parse_flag_thresholds(c.text, &limits), c.read) << c.text;
        flag_thresholds want = c.read ? c.limits : flag_thresholds{1, 2, 3};
        EXPECT_EQ(limits.facility_low, want.facility_low) << c.text;
        EXPECT_EQ(limits.facility_high, want.facility_high) << c.text;
        EXPECT_EQ(limits.discrimination, want.discrimination) << c.text;
    }
}
