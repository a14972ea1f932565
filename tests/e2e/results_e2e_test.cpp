// A class in the lab: two test takers take the quiz one after the other in a
// terminal, each report saved at once onto the same drive directory, and then
// tarvik-results on that directory shows both with their scores.
#include "tests/e2e/quiz_script.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quiz_script;

bool all(int) {
    return true;
}
bool odd(int q) {
    return q % 2 == 1;
}

TEST(class_results, two_test_takers_then_the_class_table) {
    e2e_temp_dir drive;
    struct {
        const char* name;
        const char* number;
        bool (*right)(int);
    } takers[] = {{"john smith", "123456789", all}, {"ann lee", "987654321", odd}};
    for (auto& t : takers) {
        SCOPED_TRACE(t.name);
        tmux_pane pane;
        // Saved at once, one run; drive C: is the shared directory.
        ASSERT_TRUE(start_tarvik(pane, drive, {"/q", "/s0", "/a1"}));
        ASSERT_TRUE(pane.wait_for_text("TARVIK Ver 2.2", WAIT)) << pane.screen();
        keys().key("x").text(t.name).enter().text(t.number).enter().enter().send(pane);
        ASSERT_TRUE(pane.wait_for_text("Instructions", WAIT)) << pane.screen();
        keys().key("Space").then(answers(1, 20, t.right)).send(pane);
        ASSERT_TRUE(pane.wait_for_text("File Saved.", WAIT)) << pane.screen();
        EXPECT_EQ(finish_run(pane), 0) << pane.screen();
    }
    EXPECT_FALSE(slurp(drive.file("JOHN_SMI.TK")).empty());
    EXPECT_FALSE(slurp(drive.file("ANN_LEE_.TK")).empty());

    tmux_pane pane;
    pane_options options;
    options.cwd = drive.path;
    options.height = 100; // the whole table in view
    ASSERT_TRUE(pane.start_recorded({TARVIK_RESULTS_BINARY}, options));
    ASSERT_EQ(pane.wait_recorded(WAIT), 0) << pane.screen();
    std::string shown = pane.screen();
    // Re-marked, both agree with the quiz's own verdicts: nothing is edited.
    for (const char* row : {
             "ANN LEE               987-65-4321  10 (50%)   ",
             "JOHN SMITH            123-45-6789  20 (100%)  ",
             "Test takers: 2   Mean total: 15.0   Lowest: 10   Highest: 20",
             "Median: 15.0   Standard deviation: 5.0",
             // Question 2, missed by Ann with no answer given: the two apart.
             " 2  PROMPT         50%    1.00    n/a          1\n",
         })
        EXPECT_NE(shown.find(row), std::string::npos) << row << "\nin:\n" << shown;
    EXPECT_EQ(shown.find("Edited"), std::string::npos) << shown;
    // In the pane's UTF-8 locale the bars are blocks: question 2, passed by one of two.
    EXPECT_NE(shown.find("PROMPT         1    50%  \u2588\u2588\u2588\u2588\n"), std::string::npos)
        << shown;
}

} // namespace
