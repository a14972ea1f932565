// What the class results hold against a report, and how they read names and
// times: the submission log's checks (a report not logged, one changed since
// it was saved, a logged one gone), the log's time and account, files that
// are not regular files, one file under two names, a roster's accounts
// against reports owned by other accounts, roster names compared as the quiz
// stores them typed, UTF-8 shown as letters, and the system calls spent on
// each file.
#include "report/submission_log.h"
#include "results/cells.h"
#include "results/collect.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

command_result run_results(const std::string& cwd, const std::string& args,
                           const char* lang = "C") {
    return run_command("cd '" + cwd + "' && TZ=UTC LC_ALL=" + lang +
                       " '" TARVIK_RESULTS_BINARY "' " + args + " </dev/null");
}

// A report whose verdicts agree with its answers, in `name`'s heading.
std::string report_for(const std::string& heading) {
    std::string text = slurp(std::string(TARVIK_FIXTURES) + "/report_no_answers.txt");
    EXPECT_FALSE(text.empty());
    return text.replace(0, text.find('\r'), "FINAL SCORE FOR " + heading);
}

// 2027-01-02 at `hour`:`minute` universal time.
std::time_t at(int hour, int minute) {
    std::tm t{};
    t.tm_year = 127;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// The log line the submission program writes for `file` in `dir`, as saved.
std::string log_line(const std::string& dir, const std::string& file, const std::string& account,
                     std::time_t when) {
    submission_line entry{when, account, 1000, file, 0, sha256_hex(slurp(dir + "/" + file))};
    std::string line = format_submission_line(entry);
    EXPECT_FALSE(line.empty());
    return line;
}

class class_folder : public ::testing::Test {
  protected:
    temp_dir dir;
};

// The instructor's group may write the folder: a report changed after it was
// saved is named by its digest, a report slipped in beside the program by its
// missing line, a logged report removed by its line; each report is dated and
// owned by its log line.
TEST_F(class_folder, the_log_names_changed_unlogged_and_gone_reports) {
    put(dir / "ANN.TK", report_for("ANN LEE (555-44-3333)"));
    put(dir / "BOB.TK", report_for("BOB KAY (111-22-3333)"));
    put(dir / "GONE.TK", report_for("CAL DOE"));
    std::string log = log_line(dir.path(), "ANN.TK", "ann", at(9, 15)) +
                      log_line(dir.path(), "BOB.TK", "bob", at(9, 20)) +
                      log_line(dir.path(), "GONE.TK", "cal", at(9, 25));
    put(dir / SUBMISSION_LOG_NAME, log);
    fs::remove(dir / "GONE.TK");
    // Changed afterwards, still a report of the same length.
    std::string bob = slurp(dir / "BOB.TK");
    bob[bob.find("BOB")] = 'R';
    put(dir / "BOB.TK", bob);
    put(dir / "DAN.TK", report_for("DAN ROE"));

    command_result f = run_results(dir.path(), "");
    EXPECT_EQ(f.code, 0) << f.err;
    for (const char* row : {
             "ANN LEE               555-44-3333  0 (0%)     2027-01-02 09:15        ann\n",
             "ROB KAY               111-22-3333  0 (0%)     2027-01-02 09:20  H     bob\n",
             "  L     ",
             "Not logged (L): 1 report without a line in the folder's submission log\n",
             "Changed (H): 1 report whose bytes differ from the digest in the submission log\n",
             "Gone: 1 report in the submission log no longer in the folder",
         })
        EXPECT_TRUE(contains(f.out, row)) << row << "in:\n" << f.out;
    for (const char* line : {
             "tarvik-results: BOB.TK: changed after it was saved: its bytes differ from the "
             "digest in the submission log\n",
             "tarvik-results: DAN.TK: not in the submission log: not saved through tarvik-submit\n",
             "tarvik-results: GONE.TK: gone: the submission log has it saved by cal, but it is "
             "not in the folder\n",
         })
        EXPECT_TRUE(contains(f.err, line)) << line << "in:\n" << f.err;
    EXPECT_FALSE(contains(f.err, "ANN.TK")) << f.err;

    // The CSV: the log's time in full with its offset, and its account.
    f = run_results(dir.path(), "--csv ANN.TK");
    EXPECT_TRUE(contains(f.out, ",2027-01-02T09:15:00+00:00,counted,,,ann\r\n")) << f.out;
    f = run_command("cd '" + dir.path() + "' && TZ=CET-1 '" TARVIK_RESULTS_BINARY "' --csv .");
    EXPECT_TRUE(contains(f.out, ",2027-01-02T10:15:00+01:00,")) << f.out;

    // A log line that is no line is named; the others still count.
    put(dir / SUBMISSION_LOG_NAME, log + "garbage\n");
    f = run_results(dir.path(), "");
    EXPECT_EQ(f.code, 1);
    EXPECT_TRUE(contains(f.err, "tarvik-results: .tarvik-log: line 4: not a submission log line\n"))
        << f.err;
    EXPECT_TRUE(contains(f.out, "09:15        ann\n")) << f.out;
}

// Only regular files are reports, in a folder or named themselves: a link is
// never followed (here to another's report), a FIFO never waited on; one
// file under two names is counted once.
TEST_F(class_folder, links_devices_and_second_names_are_not_counted) {
    fs::create_directory(dir / "class");
    const std::string cls = dir / "class";
    put(cls + "/ANN.TK", report_for("ANN LEE (555-44-3333)"));
    put(dir / "OUTSIDE.TK", report_for("EVE (999-99-9999)"));
    fs::create_symlink(dir / "OUTSIDE.TK", cls + "/EVE.TK");
    fs::create_symlink(cls + "/ANN.TK", cls + "/ANN2.TK");
    fs::create_hard_link(cls + "/ANN.TK", cls + "/COPY.TK");
    ASSERT_EQ(mkfifo((cls + "/PIPE.TK").c_str(), 0600), 0);

    for (const std::string& args : {std::string("class"), std::string("class/*.TK")}) {
        command_result f = run_results(dir.path(), args);
        EXPECT_EQ(f.code, 1) << args;
        EXPECT_TRUE(contains(f.out, "Test takers: 1 ")) << args << "\n" << f.out;
        EXPECT_FALSE(contains(f.out, "EVE")) << args << "\n" << f.out;
        EXPECT_FALSE(contains(f.out, "Retakes")) << args << "\n" << f.out;
        for (const char* line :
             {"EVE.TK: a symbolic link, not followed\n", "ANN2.TK: a symbolic link, not followed\n",
              "COPY.TK: the same file as class/ANN.TK, counted once\n",
              "PIPE.TK: not a regular file\n"})
            EXPECT_TRUE(contains(f.err, line)) << args << ": " << line << "in:\n" << f.err;
    }
}

// The system calls spent on one report: open, fstat, read, close, and
// nothing else names it or its descriptor. (The leak check cannot run
// under a tracer.)
TEST_F(class_folder, four_system_calls_per_report) {
    if (run_command("command -v strace").code != 0)
        GTEST_SKIP() << "strace is not installed";
    for (const char* name : {"A.TK", "B.TK", "C.TK"})
        put(dir / name, report_for("ANN LEE (555-44-3333)"));
    command_result f = run_command("cd '" + dir.path() +
                                   "' && ASAN_OPTIONS=detect_leaks=0 strace -f -y -o trace '" +
                                   TARVIK_RESULTS_BINARY + "' . >/dev/null 2>&1");
    ASSERT_EQ(f.code, 0);
    std::string trace = slurp(dir / "trace");
    std::vector<std::string> calls;
    for (size_t start = 0; start < trace.size();) {
        size_t end = trace.find('\n', start);
        std::string line = trace.substr(start, end - start);
        start = end + 1;
        if (!contains(line, "B.TK"))
            continue;
        // "PID  name(arguments) = result"; fstat is fstatat on the descriptor itself.
        size_t name = line.find_first_not_of(' ', line.find(' '));
        std::string call = line.substr(name, line.find('(') - name);
        if (call == "newfstatat" && contains(line, "\"\", ") && contains(line, "AT_EMPTY_PATH"))
            call = "fstat";
        calls.push_back(call);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"openat", "fstat", "read", "close"})) << trace;
}

// A folder large enough to be read on several threads: every run reads
// every report, whichever thread is the first to read one (each run is a
// fresh process, so the first reads race afresh).
TEST_F(class_folder, reports_read_on_several_threads_are_all_read) {
    const std::string report = report_for("ANN LEE (555-44-3333)");
    for (int i = 0; i < 512; ++i)
        put(dir / ("R" + std::to_string(i) + ".TK"), report);
    for (int run = 0; run < 40; ++run) {
        command_result f = run_results(dir.path(), "--items");
        ASSERT_EQ(f.code, 0) << "run " << run << ": " << f.err;
    }
}

// Names, as cells show them: valid UTF-8 as letters where letters are shown,
// every other byte that is not plain text as \xNN.
TEST(result_cells, utf8_shown_as_letters_and_the_rest_escaped) {
    struct {
        const char* raw;
        const char* letters;
        const char* bytes;
    } cases[] = {
        {"Jos\xC3\xA9", "Jos\xC3\xA9", "Jos\\xC3\\xA9"},
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80",
         "\\xE6\\x97\\xA5\\xF0\\x9F\\x98\\x80"},
        {"a\x1b[2J", "a\\x1B[2J", "a\\x1B[2J"},                       // a control byte
        {"\xC3", "\\xC3", "\\xC3"},                                   // cut short
        {"\xC0\xA9", "\\xC0\\xA9", "\\xC0\\xA9"},                     // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},       // a surrogate
        {"\xC2\x85", "\\xC2\\x85", "\\xC2\\x85"},                     // a C1 control
        {"x\xE2\x80\xAEy", "x\\xE2\\x80\\xAEy", "x\\xE2\\x80\\xAEy"}, // turns text around
    };
    for (auto& c : cases) {
        EXPECT_EQ(utf8_text(c.raw), c.letters) << c.bytes;
        show_utf8_letters(true);
        EXPECT_EQ(shown_text(c.raw), c.letters) << c.bytes;
        show_utf8_letters(false);
        EXPECT_EQ(shown_text(c.raw), c.bytes) << c.bytes;
    }
    EXPECT_EQ(page_text("<M\xC3\xBCller & \"O'Neil\">"),
              "&lt;M\xC3\xBCller &amp; &quot;O&#39;Neil&quot;&gt;");
    // Cut to columns, never inside a letter.
    EXPECT_EQ(fitted("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4), "\xC3\xA9...");
    EXPECT_EQ(fitted("abc\xC3\xA9\xC3\xA9", 4, true), "...\xC3\xA9");
    EXPECT_EQ(text_columns("M\xC3\xBCller"), 6u);
}

TEST(result_cells, times_to_the_minute_and_in_iso_8601) {
    const char* saved = std::getenv("TZ");
    std::string before = saved == nullptr ? "" : saved;
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(taken_minute(at(23, 59) + 59), "2027-01-03 00:59");
    EXPECT_EQ(taken_iso(at(23, 59) + 59), "2027-01-03T00:59:59+01:00");
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(taken_minute(at(9, 5)), "2027-01-02 09:05");
    EXPECT_EQ(taken_iso(at(9, 5)), "2027-01-02T09:05:00+00:00");
    EXPECT_EQ(taken_iso(0), ""); // no report
    if (saved == nullptr)
        unsetenv("TZ");
    else
        setenv("TZ", before.c_str(), 1);
    tzset();
}

// A roster name is matched as the quiz would have stored it typed; roster
// names are shown as written, in letters where the locale shows them.
TEST_F(class_folder, roster_names_match_as_the_quiz_stores_them) {
    put(dir / "JOSE.TK", report_for("JOS MLLER (123-45-6789)"));
    put(dir / "LONG.TK", report_for("MARIA-LUISA VON DER (222-33-4444)"));
    put(dir / "ROSTER", "Jos\xC3\xA9 M\xC3\xBCller\t123456789\n"
                        "Maria-Luisa von der Heide\t222334444\n"
                        "Zo\xC3\xAB Ng\n");
    command_result f = run_results(dir.path(), "--roster ROSTER", "C.UTF-8");
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_FALSE(contains(f.out, "Not on the roster")) << f.out;
    EXPECT_TRUE(contains(f.out, "\nZo\xC3\xAB Ng ")) << f.out;
    EXPECT_EQ(f.err, "tarvik-results: ROSTER: line 3: no report for Zo\xC3\xAB Ng\n");
    f = run_results(dir.path(), "--roster ROSTER");
    EXPECT_TRUE(contains(f.out, "\nZo\\xC3\\xAB Ng ")) << f.out;
}

// Throwaway accounts that own the reports of a class; removed at the end.
class other_accounts : public class_folder {
  protected:
    std::string ann = "rtann" + std::to_string(getpid());
    std::string bob = "rtbob" + std::to_string(getpid());
    bool made = false;

    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make throwaway accounts";
        made = run_command("useradd -M -N -s /usr/sbin/nologin " + ann +
                           " && useradd -M -N -s /usr/sbin/nologin " + bob)
                   .code == 0;
        ASSERT_TRUE(made);
        chmod(dir.path().c_str(), 0755);
    }
    void TearDown() override {
        if (made)
            run_command("userdel " + ann + "; userdel " + bob);
    }

    void put_as(const std::string& account, const std::string& file, const std::string& heading,
                std::time_t when) {
        put(dir / file, report_for(heading));
        passwd* pw = getpwnam(account.c_str());
        ASSERT_NE(pw, nullptr) << account;
        ASSERT_EQ(chown((dir / file).c_str(), pw->pw_uid, pw->pw_gid), 0);
        timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / file).c_str(), times, 0), 0);
    }
};

// Bob takes the quiz first under Ann's name and number: his report is marked
// and counted as nobody's attempt, and Ann's own report is hers, counted;
// by the files' owners and, the same, by the log's accounts.
TEST_F(other_accounts, a_report_in_a_rostered_name_saved_by_another_account_is_marked) {
    put_as(bob, "FAKE.TK", "ANN LEE (555-44-3333)", at(8, 0));
    put_as(ann, "ANN.TK", "ANN LEE (555-44-3333)", at(9, 0));
    put_as(bob, "BOB.TK", "BOB KAY (111-22-3333)", at(9, 30));
    put(dir / "ROSTER", "Ann Lee\t555443333\t" + ann + "\nBob Kay\t111223333\t" + bob + "\n");
    for (bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "with a log" : "by the owners");
        if (logged)
            put(dir / SUBMISSION_LOG_NAME, log_line(dir.path(), "FAKE.TK", bob, at(8, 0)) +
                                               log_line(dir.path(), "ANN.TK", ann, at(9, 0)) +
                                               log_line(dir.path(), "BOB.TK", bob, at(9, 30)));
        command_result f = run_results(dir.path(), "--roster ROSTER");
        EXPECT_EQ(f.code, 0) << f.err;
        for (const std::string& row : {
                 "ANN LEE               555-44-3333  0 (0%)     2027-01-02 08:00  O     " + bob +
                     "\n    FAKE.TK\n",
                 "ANN LEE               555-44-3333  0 (0%)     2027-01-02 09:00        " + ann +
                     "\n    ANN.TK\n",
                 "Test takers: 2 "s,
                 "Other account (O): 1 report in a rostered name or number saved by another "
                 "account than the roster gives, counted as nobody's attempt\n"s,
             })
            EXPECT_TRUE(contains(f.out, row)) << row << "in:\n" << f.out;
        EXPECT_FALSE(contains(f.out, "Retakes")) << f.out;
        EXPECT_TRUE(contains(f.err, "tarvik-results: ROSTER: line 1: FAKE.TK: ANN LEE "
                                    "(555-44-3333) saved by account " +
                                        bob + ", where the roster gives " + ann +
                                        "; counted as nobody's attempt\n"))
            << f.err;
        f = run_results(dir.path(), "--roster ROSTER --csv");
        EXPECT_TRUE(contains(f.out, ",other-account,,listed," + bob + "\r\n")) << f.out;
    }
}

} // namespace
