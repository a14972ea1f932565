// The README's class workflow, as a lab runs it: the instructor makes the
// class folder (install -d -m 2733 -g GROUP), two test takers on accounts of
// their own, whose names share their first eight letters, save at once with
// /s0 /o1 into it, and the instructor's tarvik-results reads both reports.
// Accounts need root to be taken on; elsewhere the test is skipped.
#include "tests/e2e/quiz_script.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quiz_script;

constexpr int INSTRUCTOR = 64300, GROUP = 64400;
constexpr int TAKERS[] = {64301, 64302};

bool all(int) {
    return true;
}

std::vector<std::string> as_account(int uid, const std::string& groups) {
    return {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
            groups.empty() ? "--clear-groups" : "--groups=" + groups};
}

TEST(class_folder, two_test_takers_with_one_stem_keep_both_reports_for_the_instructor) {
    if (geteuid() != 0)
        GTEST_SKIP() << "taking on the accounts of a class needs root";
    e2e_temp_dir top;
    std::string srv = top.file("srv"), folder = top.file("srv/quiz");
    ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(srv.c_str(), 0755), 0);
    ASSERT_EQ(chown(srv.c_str(), INSTRUCTOR, INSTRUCTOR), 0);
    std::vector<std::string> make = as_account(INSTRUCTOR, std::to_string(GROUP));
    for (const char* word : {"install", "-d", "-m", "2733", "-g"})
        make.push_back(word);
    make.push_back(std::to_string(GROUP));
    make.push_back(folder);
    int status = -1;
    run_program(make, &status);
    ASSERT_EQ(status, 0) << "install -d -m 2733 -g GROUP failed";

    struct {
        const char* name;
        const char* file;
    } takers[] = {{"anderson anna", "ANDERSON.TK"}, {"anderson ben", "BEN.TK"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(takers[i].name);
        tmux_pane pane;
        std::vector<std::string> command = as_account(TAKERS[i], "");
        for (const char* word : {TARVIK_BINARY, "/q", "/a", "/c", "/i", "/n1", "/s0", "/o1"})
            command.push_back(word);
        pane_options options = quiz_terminal();
        options.cwd = folder;
        ASSERT_TRUE(pane.start_recorded(command, options));
        ASSERT_TRUE(pane.wait_for_text("Please Enter your Name:", WAIT)) << pane.screen();
        keys().text(takers[i].name).enter().enter().then(answers(1, 20, all)).send(pane);
        if (i == 1) {
            // The same eight letters: the first report is kept, another name asked for.
            ASSERT_TRUE(pane.wait_for_text("File Exists.  Overwrite Permission Denied.", WAIT))
                << pane.screen();
            keys().key("Space").send(pane);
            ASSERT_TRUE(pane.wait_for_text("Enter filename (F8=Cancel): ANDERSON.TK", WAIT))
                << pane.screen();
            keys k;
            for (int cell = 0; cell < 50; ++cell)
                k.key("DC");
            k.text(takers[i].file).enter().send(pane);
        }
        ASSERT_TRUE(pane.wait_for_text("File Saved.", WAIT)) << pane.screen();
        EXPECT_EQ(finish_run(pane), 0) << pane.screen();
    }

    // Each report its test taker's, readable by the folder's group alone.
    for (int i = 0; i < 2; ++i) {
        struct stat st;
        ASSERT_EQ(stat((folder + "/" + takers[i].file).c_str(), &st), 0) << takers[i].file;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << takers[i].file;
        EXPECT_EQ(static_cast<int>(st.st_uid), TAKERS[i]);
        EXPECT_EQ(static_cast<int>(st.st_gid), GROUP);
    }
    // A test taker can neither list the folder nor read the other's report.
    for (const std::string& look :
         {"ls " + shell_quote(folder), "cat " + shell_quote(folder + "/ANDERSON.TK")}) {
        std::vector<std::string> peek = as_account(TAKERS[1], "");
        peek.insert(peek.end(), {"sh", "-c", look + " 2>/dev/null"});
        run_program(peek, &status);
        EXPECT_NE(status, 0) << "a test taker could: " << look;
    }

    std::vector<std::string> results = as_account(INSTRUCTOR, std::to_string(GROUP));
    results.insert(results.end(), {TARVIK_RESULTS_BINARY, folder});
    std::string table = run_program(results, &status);
    EXPECT_EQ(status, 0) << table;
    for (const char* row : {"ANDERSON ANNA", "ANDERSON BEN", "Test takers: 2"})
        EXPECT_NE(table.find(row), std::string::npos) << row << "\nin:\n" << table;
}

} // namespace
