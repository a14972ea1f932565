// The item analysis against a class of five worked by hand: facility,
// discrimination (the correlation of a question with the rest of the quiz),
// KR-20, the distribution of totals, and the grouping and ranking of wrong
// answers with their ties; then where a figure is undefined.
#include "results/item_analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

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
