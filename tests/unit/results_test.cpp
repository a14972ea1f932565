// The class-results program: reports written by the quiz's own report code
// (saved and printed) read back to the same identification, verdicts and
// answers; a class with a retake and a report edited by hand, its table
// against a fixture, each attempt rule and a roster; CSV quoting and the
// spreadsheet guard read back by Python; damaged files refused with their line
// while the rest are counted; 80 columns whatever the paths; walks deeper
// than the path limit; and the output file, which is never written through.
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "questions/answers.h"
#include "questions/judging.h"
#include "report/final_score.h"
#include "report/report_reader.h"
#include "results/cells.h"
#include "results/class_records.h"
#include "results/collect.h"
#include "results/gradebook.h"
#include "tests/support/harness.h"
#include "tests/support/print_server.h"
#include "tests/support/quiz_page.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace keys;

std::string fixture(const char* name) {
    std::string text = slurp(std::string(TARVIK_FIXTURES) + "/" + name);
    EXPECT_FALSE(text.empty()) << "fixture " << name << " missing";
    return text;
}

// tarvik-results with `args` (shell words) in directory `cwd` and the locale
// `lang`, dates in universal time; standard output and standard error apart.
command_result run_results(const std::string& cwd, const std::string& args,
                           const char* lang = "C") {
    return run_command("cd '" + cwd + "' && TZ=UTC LC_ALL=" + lang +
                       " '" TARVIK_RESULTS_BINARY "' " + args + " </dev/null");
}

// Noon (universal time) of 2026-12-`day`, as a file's modification time.
void set_taken(const std::string& path, int day) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = day;
    t.tm_hour = 12;
    timespec times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One test taker as the quiz holds them at the final score.
struct taker {
    const char* file; // where the class keeps the saved report
    int16_t mode;
    const char* name;
    const char* ssn;
    std::vector<int> passed;
    std::map<int, std::string> answers; // the rest are left blank
    // What the report shows.
    const char* shown_name;
    const char* shown_number;
};

const std::string LONG_ANSWER =
    "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\BIN;D:\\TOOLS;D:\\GAMES;E:\\WAB,\"X\"";

std::vector<int> up_to(int last) {
    std::vector<int> out;
    for (int q = 1; q <= last; ++q)
        out.push_back(q);
    return out;
}

// The passed questions get their right answers; `answers` gives the others'
// (blank when not given). JOHN SMITH took the quiz three times: 14, then 20,
// then 16 (printed).
const taker CLASS[] = {
    {"T1-OLD.TK",
     0,
     "JOHN SMITH",
     "123456789",
     up_to(14),
     {{15, "format a"}},
     "JOHN SMITH",
     "123-45-6789"},
    {"T1.TK",
     0,
     "JOHN SMITH",
     "123456789",
     up_to(20),
     {{9, "copy \\doc\\test.doc"}},
     "JOHN SMITH",
     "123-45-6789"},
    {"T1-PRN.TK", 0, "JOHN SMITH", "123456789", up_to(16), {}, "JOHN SMITH", "123-45-6789"},
    {"T2.TK",
     1,
     "MARY-JO  O'NEIL, JR",
     "         ",
     {1, 3, 5, 7, 9, 11, 13, 15, 17, 19},
     {{2, LONG_ANSWER}, {4, "NONE GIVEN"}, {6, "\"DATE\""}, {8, "   dir"}},
     "MARY-JO O'NEIL, JR",
     ""},
    {"T3.TK", 2, "                    ", "987654321", {}, {}, "", "987-65-4321"},
    {"T4.TK", 3, "                    ", "         ", {16, 17}, {{12, "say \"hi\", ok"}}, "", ""},
    {"T5.TK",
     0,
     "  ANN   LEE",
     "555443333",
     {1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {{2, "del *.*"}},
     "ANN LEE",
     "555-44-3333"},
};

// The quiz's final score and report menu for one test taker, on drive C:.
class quiz_reports : public scripted, protected drive_dirs {
  protected:
    void SetUp() override {
        ASSERT_TRUE(made);
        scripted::SetUp();
        choose_scheme(0);
        show_page(1);
    }

    static void hold(const taker& t, int16_t output_mode) {
        run_options = {1, 1, 1, 1, t.mode, 0, output_mode};
        fill_chars(candidate.name, 20, ' ');
        std::memcpy(candidate.name, t.name, std::strlen(t.name));
        std::snprintf(candidate.ssn, sizeof candidate.ssn, "%s", t.ssn);
        std::memset(pass_flags, 0, sizeof pass_flags);
        for (int q : t.passed)
            pass_flags[q - 1] = 1;
        for (int q = 1; q <= QUESTION_COUNT; ++q) {
            fill_chars(answer_lines[q - 1], ANSWER_CELLS, ' ');
            std::string a = answer(t, q);
            if (a.empty())
                continue;
            if (a.starts_with("FUNCTION KEY")) // stored unpadded, as its question does
                std::snprintf(answer_lines[q - 1], sizeof answer_lines[q - 1], "%s", a.c_str());
            else
                std::memcpy(answer_lines[q - 1], a.data(), a.size());
        }
    }

    // What the test taker typed for question q.
    static std::string answer(const taker& t, int q) {
        auto a = t.answers.find(q);
        if (a != t.answers.end())
            return a->second;
        bool passed = std::find(t.passed.begin(), t.passed.end(), q) != t.passed.end();
        if (!passed)
            return "";
        return q == 17 ? "FUNCTION KEY F3 WAS PRESSED" : RIGHT_ANSWERS[q - 1];
    }

    // Output mode 0: saved at once, then F3. The one file the save made.
    std::string save(const taker& t) {
        hold(t, 0);
        run(std::string("x") + f(3), [] { show_final_score(); });
        std::vector<fs::path> made_files;
        for (auto& e : fs::directory_iterator(c))
            made_files.push_back(e.path());
        EXPECT_EQ(made_files.size(), 1u) << t.file;
        if (made_files.size() != 1)
            return "";
        std::string text = slurp(made_files[0].string());
        fs::remove(made_files[0]);
        return text;
    }
};

class results_round_trip : public with_print_server<quiz_reports> {
  protected:
    void SetUp() override {
        ASSERT_NE(server, nullptr) << failure;
        quiz_reports::SetUp();
    }

    // Output mode 1: printed at once, then F3. The job the printer got.
    std::string print(const taker& t) {
        size_t before = server->jobs().size();
        hold(t, 1);
        run(std::string("x") + f(3), [] { show_final_score(); });
        auto jobs = server->wait_for_jobs(before + 1, 30);
        EXPECT_EQ(jobs.size(), before + 1) << t.file;
        return jobs.size() == before + 1 ? jobs.back() : "";
    }

    static void expect_read_back(const taker& t, const std::string& bytes, int16_t printed) {
        SCOPED_TRACE(std::string(t.file) + (printed ? " printed" : " saved"));
        report_record r{};
        read_failure why{};
        ASSERT_EQ(parse_report(bytes.data(), bytes.size(), &r, &why), 1)
            << "line " << why.line << ": " << why.reason;
        EXPECT_EQ(r.printed, printed);
        EXPECT_STREQ(r.name, t.shown_name);
        EXPECT_STREQ(r.number, t.shown_number);
        for (int q = 1; q <= QUESTION_COUNT; ++q) {
            bool passed = std::find(t.passed.begin(), t.passed.end(), q) != t.passed.end();
            EXPECT_EQ(r.passed[q - 1], passed ? 1 : 0) << "question " << q;
            // A typed line keeps its 70 cells, question 17's note is unpadded.
            std::string a = answer(t, q);
            if (!a.empty() && !a.starts_with("FUNCTION KEY"))
                a.resize(ANSWER_CELLS, ' ');
            EXPECT_EQ(r.answers[q - 1], a) << "question " << q;
            EXPECT_EQ(judge_answer(static_cast<int16_t>(q), r.answers[q - 1]), passed ? 1 : 0)
                << "question " << q;
        }
    }
};

TEST_F(results_round_trip, saved_and_printed_reports_read_back_as_written) {
    temp_dir class_dir;
    std::string ann_saved;
    for (const taker& t : CLASS) {
        std::string saved = save(t);
        expect_read_back(t, saved, 0);
        std::string printed = print(t);
        expect_read_back(t, printed, 1);
        bool print_kept = std::string(t.file) == "T1-PRN.TK";
        put(class_dir / t.file, print_kept ? printed : saved);
        if (std::string(t.file) == "T5.TK")
            ann_saved = saved;
    }
    // Edited by hand: another name, and question 2's NO made YES with the
    // wrong answer left.
    std::string edited = ann_saved;
    edited.replace(0, edited.find('\r'), "FINAL SCORE FOR BOB KAY (111-22-3333)");
    size_t q2 = edited.find("Change the DOS Prompt");
    edited.replace(edited.find("NO ", q2), 3, "YES");
    put(class_dir / "T6.TK", edited);
    const std::pair<const char*, int> days[] = {{"T1-OLD.TK", 1}, {"T1.TK", 2}, {"T1-PRN.TK", 3},
                                                {"T2.TK", 4},     {"T3.TK", 4}, {"T4.TK", 4},
                                                {"T5.TK", 4},     {"T6.TK", 5}};
    for (auto [file, day] : days)
        set_taken(class_dir / file, day);

    // The first attempt counted: totals 14, 10, 0, 2, 13 and 13, a mean of
    // 8.67 (8.6 if it were cut), a median of 11.5 and a deviation of 5.59.
    command_result f = run_results(class_dir.path(), "");
    EXPECT_EQ(f.code, 0) << f.err;
    // The fixture's account is whoever runs the test.
    std::string table = fixture("results_class.txt");
    for (size_t at; (at = table.find("ACCOUNT\n")) != std::string::npos;)
        table.replace(at, 7, account_name(geteuid()));
    EXPECT_EQ(f.out, table);
    EXPECT_EQ(f.err, "tarvik-results: T6.TK: edited: the verdicts of question 2 disagree with the "
                     "answers; re-marked\n");

    // Each attempt rule counts another of JOHN SMITH's three reports.
    struct {
        const char* args;
        const char* counted;
        const char* figures;
    } attempts[] = {
        {"--attempt first", "T1-OLD.TK", "Mean total: 8.7 "},
        {"--attempt last", "T1-PRN.TK", "Mean total: 9.0 "},
        {"--attempt best", "T1.TK", "Mean total: 9.7 "},
    };
    for (auto& a : attempts) {
        command_result r = run_results(class_dir.path(), a.args);
        EXPECT_EQ(r.code, 0) << a.args << "\n" << r.err;
        EXPECT_TRUE(contains(r.out, a.figures)) << a.args << "\n" << r.out;
        for (const char* file : {"T1-OLD.TK", "T1.TK", "T1-PRN.TK"}) {
            bool counted = std::string(file) == a.counted;
            EXPECT_EQ(contains(r.out, std::string(counted ? "        " : "R     ") +
                                          account_name(geteuid()) + "\n    " + file + "\n"),
                      true)
                << a.args << " " << file << "\n"
                << r.out;
        }
    }

    // The roster: by name (case and blanks ignored), by number with and
    // without dashes, by both; one taker with no report, one line matching
    // the same test taker as another, one line that is no entry.
    put(class_dir / "ROSTER", "john  Smith\n987-65-4321\nANN LEE\t555443333\n\nJane Doe\n"
                              "123456789\nMARY-JO\t12345\n");
    command_result r = run_results(class_dir.path(), "--roster ROSTER");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string me = account_name(geteuid());
    for (const std::string& row : std::vector<std::string>{
             "\nJane Doe" + std::string(56, ' ') + "M\n",
             "MARY-JO O'NEIL, JR                 10 (50%)   2026-12-04 12:00  U     " + me +
                 "\n    T2.TK\n",
             "BOB KAY               111-22-3333  13 (65%)   2026-12-05 12:00  EU    " + me +
                 "\n    T6.TK\n",
             "T4.TK                              2 (10%)    2026-12-04 12:00  U     " + me +
                 "\n    T4.TK\n",
             "T3.TK                 987-65-4321  0 (0%)     2026-12-04 12:00        " + me +
                 "\n    T3.TK\n",
             "Not on the roster (U): 3 reports\n",
             "Missing (M): 1 test taker on the roster without a report\n",
         })
        EXPECT_TRUE(contains(r.out, row)) << row << "in:\n" << r.out;
    for (const char* line : {
             "tarvik-results: ROSTER: line 5: no report for Jane Doe\n",
             "tarvik-results: ROSTER: line 6: the same test taker as line 1: JOHN SMITH "
             "(123-45-6789)\n",
             "tarvik-results: ROSTER: line 7: not a number after the tab: 12345\n",
         })
        EXPECT_TRUE(contains(r.err, line)) << line << "in:\n" << r.err;
    EXPECT_TRUE(contains(run_results(class_dir.path(), "--roster ROSTER --csv").out,
                         "\r\n,Jane Doe" + std::string(46, ',') + "missing,,listed,\r\n"));
    command_result unread = run_results(class_dir.path(), "--roster NOWHERE");
    EXPECT_EQ(unread.code, 2);
    EXPECT_EQ(unread.err, "tarvik-results: NOWHERE: No such file or directory\n");

    // The same class as CSV: the answers as typed, trailing blanks removed;
    // the verdicts as re-marked, the stored ones that disagreed named.
    f = run_results(class_dir.path(), "--csv T2.TK T4.TK T6.TK");
    EXPECT_EQ(f.code, 0) << f.err;
    std::string header = "file,name,number,total,basic,advanced";
    for (int q = 1; q <= 20; ++q)
        header += ",q" + std::to_string(q);
    for (int q = 1; q <= 20; ++q)
        header += ",answer" + std::to_string(q);
    header += ",taken,status,edited,roster,account";
    EXPECT_EQ(f.out,
              header + "\r\n" +
                  "T6.TK,BOB KAY,111-22-3333,13,13,0,1,0,1,1,1,0,1,1,1,1,1,1,1,1,1,0,0,0,0,0,"
                  "C:,del *.*,DIR,CLS,DATE,,MD QUIZ,CD QUIZ,COPY \\DOC\\TEST.DOC,REN TEST.DOC "
                  "QUIZ.DOC,TYPE QUIZ.DOC,DEL QUIZ.DOC,CD\\,RD QUIZ,FORMAT A:,,,,,,"
                  "2026-12-05T12:00:00+00:00,counted,2,," +
                  me + "\r\n" +
                  "T2.TK,\"MARY-JO O'NEIL, JR\",,10,8,2,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,"
                  "C:,\"SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\BIN;D:\\TOOLS;D:\\GAMES;"
                  "E:\\WAB,\"\"X\"\"\",DIR,NONE GIVEN,DATE,\"\"\"DATE\"\"\",MD QUIZ,\"   dir\","
                  "COPY \\DOC\\TEST.DOC,,TYPE QUIZ.DOC,,CD\\,,FORMAT A:,,"
                  "FUNCTION KEY F3 WAS PRESSED,,SET,,2026-12-04T12:00:00+00:00,counted,,," +
                  me + "\r\n" + "T4.TK,,,2,0,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0" +
                  std::string(12, ',') + "\"say \"\"hi\"\", ok\"" + std::string(4, ',') +
                  "CHKDSK A:,FUNCTION KEY F3 WAS PRESSED,,,,2026-12-04T12:00:00+00:00,counted,,," +
                  me + "\r\n");
}

// A valid saved report, damaged in one way at a time: refused with the line
// where it stops matching.
TEST(results_reader, damaged_reports_are_refused_with_their_line) {
    const std::string good = fixture("report_file.txt");
    const std::string printed = fixture("report_printer.txt");
    // Line n (1-based) with its line end replaced by `to`.
    auto line_replaced = [](const std::string& text, int n, const std::string& to) {
        size_t start = 0;
        for (int i = 1; i < n; ++i)
            start = text.find('\n', start) + 1;
        size_t end = text.find('\n', start) + 1;
        return text.substr(0, start) + to + text.substr(end);
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct {
        const char* what;
        std::string bytes;
        int line;
    } cases[] = {
        {"empty", "", 1},
        {"another text", "Dear class,\r\nsee you on Monday.\r\n", 1},
        {"a binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\n\0\0",
                     14),
         1},
        {"cut inside line 31", good.substr(0, good.find("  ANSWER: COPY") + 5), 31},
        {"cut after line 50", good.substr(0, good.find("  16   ")), 51},
        {"cut before the last empty line", good.substr(0, good.size() - 2), 65},
        {"a verdict that is not one", replaced(good, "YES\r\n", "yes\r\n"), 6},
        {"another topic", replaced(good, "Rename a file", "Rename a fish"), 33},
        {"a line end of another form", line_replaced(good, 13, "  ANSWER: DIR\n"), 13},
        {"an answer of 71 characters", replaced(good, "  ANSWER: C:  ", "  ANSWER: C:   "), 7},
        {"no empty line after an answer", line_replaced(good, 14, "x\r\n"), 14},
        {"no headings", replaced(good, "QUES#", "QUES "), 3},
        {"not a heading", replaced(good, "FINAL SCORE FOR", "FINAL SCORES FOR"), 1},
        {"a NUL in an answer", replaced(good, "  ANSWER: C:", std::string("  ANSWER: \0:", 12)), 7},
        {"text after the end", good + "PS\r\n", 66},
        {"a printed report without its form feed", printed.substr(0, printed.size() - 1), 66},
        {"a printed report with more after it", printed + "\f", 66},
    };
    for (auto& c : cases) {
        report_record r{};
        read_failure why{};
        EXPECT_EQ(parse_report(c.bytes.data(), c.bytes.size(), &r, &why), 0) << c.what;
        EXPECT_EQ(why.line, c.line) << c.what << ": " << why.reason;
        EXPECT_NE(why.reason[0], '\0') << c.what;
    }
}

TEST(results_reader, headings_of_every_identification) {
    const std::string good = fixture("report_file.txt");
    const std::string old_heading = "FINAL SCORE FOR JOHN SMITH (123-45-6789)";
    struct {
        std::string heading;
        const char* name;
        const char* number;
    } cases[] = {
        {"FINAL SCORE", "", ""},
        {"FINAL SCORE FOR 123-45-6789", "", "123-45-6789"},
        {"FINAL SCORE FOR ANN (B) (123-45-6789)", "ANN (B)", "123-45-6789"},
        {"FINAL SCORE FOR ANN (12-345-6789)", "ANN (12-345-6789)", ""},
        {"FINAL SCORE FOR 12345-6789", "12345-6789", ""},
    };
    for (auto& c : cases) {
        std::string text = c.heading + good.substr(old_heading.size());
        report_record r{};
        read_failure why{};
        ASSERT_EQ(parse_report(text.data(), text.size(), &r, &why), 1) << c.heading;
        EXPECT_STREQ(r.name, c.name) << c.heading;
        EXPECT_STREQ(r.number, c.number) << c.heading;
    }
}

// Names and answers a test taker typed, written by the quiz itself: in CSV,
// read back by Python's csv module, every cell is the text as typed, a
// spreadsheet formula's first character guarded by a "'", and a control byte
// shown as \xNN; the table sends no control byte to the terminal either.
TEST_F(quiz_reports, csv_cells_are_text_for_a_spreadsheet) {
    temp_dir class_dir;
    const char* names[] = {"=HYPERLINK(X)", "+1",           "-1",
                           "@SUM",          "PLAIN, \"Q\"", "EVIL\x1b]0;owned\x07"};
    const std::map<int, std::string> answers = {
        {1, "\tTAB"}, {2, "\rCR"}, {3, "=1+2"},      {4, "-2"},     {5, "+3"},
        {6, "@A1"},   {7, "a,b"},  {8, "say \"x\""}, {9, "  lead"}, {10, "\xc3\xa9"}};
    // Saved by the quiz under a plain name, then given each name in turn (a
    // name the quiz may refuse to build a file name from).
    std::string report = save({"", 1, "PLAIN", "         ", {}, answers, "", ""});
    int n = 0;
    for (const char* name : names) {
        std::string text = report;
        text.replace(0, text.find('\r'), std::string("FINAL SCORE FOR ") + name);
        put(class_dir / ("R" + std::to_string(++n) + ".TK"), text);
    }
    command_result f = run_results(class_dir.path(), "--csv -o class.csv");
    ASSERT_EQ(f.code, 0) << f.err;
    // One line per row: the name, then answers 1 to 10, as Python reads them.
    command_result py = run_command(
        "python3 -c 'import csv,sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=\"\")))\n"
        "h = rows[0]\n"
        "for r in rows[1:]:\n"
        "    print(repr([r[h.index(\"name\")]] + [r[h.index(\"answer%d\" % q)] for q in "
        "range(1, 11)]))\n' '" +
        class_dir / "class.csv" + "'");
    ASSERT_EQ(py.code, 0) << py.err;
    const std::string cells = R"c(, "'\\x09TAB", "'\\x0DCR", "'=1+2", "'-2", "'+3", "'@A1", )c"
                              R"c('a,b', 'say "x"', '  lead', '\\xC3\\xA9'])c";
    EXPECT_EQ(py.out, R"c(["'+1")c" + cells + "\n" + R"c(["'-1")c" + cells + "\n" +
                          R"c(["'=HYPERLINK(X)")c" + cells + "\n" + R"c(["'@SUM")c" + cells + "\n" +
                          R"c(['EVIL\\x1B]0;owned\\x07')c" + cells + "\n" + R"c(['PLAIN, "Q"')c" +
                          cells + "\n");

    std::string table = run_results(class_dir.path(), "", "C.UTF-8").out;
    for (char ch : table)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32) << table;
    EXPECT_TRUE(contains(table, "EVIL\\x1B]0;owned\\x07")) << table;
}

class results_program : public ::testing::Test {
  protected:
    temp_dir dir;
    const std::string saved = fixture("report_file.txt");
    const std::string printed = fixture("report_printer.txt");
};

TEST_F(results_program, damaged_files_are_named_and_the_rest_counted) {
    put(dir / "GOOD.TK", saved);
    put(dir / "PRINTED.tk", printed);
    put(dir / "SHORT.TK", saved.substr(0, 1000));
    put(dir / "LETTER.TK", "Dear class,\r\n");
    put(dir / "HUGE.TK", std::string(64 * 1024 + 1, 'x'));
    put(dir / "EVIL\x1b[2J.TK", "\x1b[2J\x1b]0;x\x07\n");
    put(dir / "NOTES.TXT", "not looked at\n");
    fs::create_directory(dir / "FOLDER.TK");
    mkfifo((dir / "PIPE.TK").c_str(), 0600);
    put(dir / "LOCKED.TK", saved);
    chmod((dir / "LOCKED.TK").c_str(), 0);
    bool root = geteuid() == 0; // root reads the locked file all the same

    command_result f = run_results(dir.path(), ". MISSING.TK");
    EXPECT_EQ(f.code, 1);
    // The three readable copies of one test taker's report: one counted.
    EXPECT_TRUE(contains(f.out, "Test takers: 1 ")) << f.out;
    EXPECT_TRUE(contains(f.out, root ? "Retakes (R): 2 reports" : "Retakes (R): 1 report,"))
        << f.out;
    EXPECT_TRUE(contains(f.out, root ? "Not read: 7 files or folders, named on standard error\n"
                                     : "Not read: 8 files or folders, named on standard error\n"))
        << f.out;
    for (const char* line : {
             "tarvik-results: MISSING.TK: No such file or directory\n",
             "tarvik-results: SHORT.TK: line 19: the report ends early, inside the line\n",
             "tarvik-results: LETTER.TK: line 1: expected the heading of a report\n",
             "tarvik-results: HUGE.TK: larger than 64 KB, not a report\n",
             "tarvik-results: EVIL\\x1B[2J.TK: line 1: expected the heading of a report\n",
             "tarvik-results: FOLDER.TK: a directory, not a report file\n",
             "tarvik-results: PIPE.TK: not a regular file\n",
         })
        EXPECT_NE(f.err.find(line), std::string::npos) << line << "in:\n" << f.err;
    if (!root) {
        EXPECT_NE(f.err.find("tarvik-results: LOCKED.TK: Permission denied\n"), std::string::npos)
            << f.err;
    }
    EXPECT_EQ(f.err.find("NOTES"), std::string::npos);
    for (char ch : f.out + f.err)
        ASSERT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32) << f.err;
}

TEST_F(results_program, directories_subdirectories_and_exit_codes) {
    put(dir / "A.TK", saved);
    fs::create_directory(dir / "sub");
    put(dir / "sub/B.TK", fixture("report_no_answers.txt"));
    fs::create_directory(dir / "empty");
    struct {
        std::string args;
        int code;
        const char* out; // expected in standard output
    } cases[] = {
        {"", 0, "Test takers: 1 "},
        {"-r", 0, "Test takers: 2 "},
        {". sub/B.TK", 0, "Test takers: 2 "},
        {"empty", 2, ""},
        {"--bogus", 2, ""},
        {"A.TK -o", 2, ""},
        {"A.TK --attempt=second", 2, ""},
        {"A.TK --roster", 2, ""},
        {"A.TK -o -", 0, "Test takers: 1 "},
        {"--help", 0, "Usage: tarvik-results"},
        {"--version", 0, "tarvik-results 2.2\n"},
    };
    for (auto& c : cases) {
        command_result f = run_results(dir.path(), c.args);
        EXPECT_EQ(f.code, c.code) << c.args << "\n" << f.err;
        EXPECT_NE(f.out.find(c.out), std::string::npos) << c.args << "\n" << f.out;
    }
    EXPECT_EQ(run_results(dir.path(), "empty").err, "tarvik-results: no report found\n");
}

TEST_F(results_program, output_file_is_for_its_owner_only) {
    put(dir / "A.TK", saved);
    put(dir / "old.csv", "earlier\n");
    chmod((dir / "old.csv").c_str(), 0644);
    for (const char* name : {"new.csv", "old.csv"}) {
        command_result f = run_results(dir.path(), std::string("--csv -o ") + name + " A.TK");
        EXPECT_EQ(f.code, 0) << f.err;
        EXPECT_EQ(f.out, "");
        struct stat st {};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_TRUE(slurp(dir / name).starts_with("file,name,number")) << name;
    }
    EXPECT_EQ(run_results(dir.path(), "-o missing/x.csv A.TK").code, 2);
}

// The names of the files in `dir` that a run may have left behind.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".tarvik-results"))
            out.push_back(e.path().filename());
    return out;
}

// -o replaces what stands at the name, never writes through it.
TEST_F(results_program, output_never_written_through_a_link_or_into_a_device) {
    put(dir / "A.TK", saved);
    put(dir / "target", "the instructor's other file\n");
    fs::create_symlink(dir / "target", dir / "link.csv");
    put(dir / "first.csv", "earlier\n");
    fs::create_hard_link(dir / "first.csv", dir / "second.csv");

    command_result f = run_results(dir.path(), "--csv -o link.csv A.TK");
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(slurp(dir / "target"), "the instructor's other file\n");
    EXPECT_FALSE(fs::is_symlink(dir / "link.csv"));
    EXPECT_TRUE(slurp(dir / "link.csv").starts_with("file,name,number"));

    f = run_results(dir.path(), "--csv -o first.csv A.TK");
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_TRUE(slurp(dir / "first.csv").starts_with("file,name,number"));
    EXPECT_EQ(slurp(dir / "second.csv"), "earlier\n");

    // A device node (as root, a copy of /dev/null), a FIFO and a directory
    // are refused before anything is read.
    std::vector<std::string> refused = {"fifo", "folder"};
    mkfifo((dir / "fifo").c_str(), 0600);
    fs::create_directory(dir / "folder");
    if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused.push_back("null");
    for (const std::string& name : refused) {
        f = run_results(dir.path(), "-o " + name + " A.TK");
        EXPECT_EQ(f.code, 2) << name;
        EXPECT_TRUE(contains(f.err, "tarvik-results: " + name + ": ")) << f.err;
        EXPECT_EQ(f.out, "");
    }
    struct stat st {};
    if (lstat((dir / "null").c_str(), &st) == 0) {
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// On a full file system the write fails: the earlier output stays whole, no
// temporary file is left, and the exit code says so.
TEST_F(results_program, a_full_disk_keeps_the_earlier_output) {
    put(dir / "A.TK", saved);
    const std::string disk = dir / "disk";
    fs::create_directory(disk);
    const std::string reports = dir.path();
    RUN_ISOLATED([&] {
        ASSERT_TRUE(mount_tmpfs(disk, "size=64k"));
        put(disk + "/class.csv", "earlier\n");
        // Fill what is left, so the CSV cannot be written.
        put(disk + "/filler", std::string(60 * 1024, 'x'));
        std::string more(4096, 'y');
        for (int i = 0; i < 16; ++i)
            put(disk + "/filler" + std::to_string(i), more);
        command_result f =
            run_command("cd '" + reports + "' && '" TARVIK_RESULTS_BINARY "' --csv -o '" + disk +
                        "/class.csv' A.TK A.TK A.TK");
        EXPECT_EQ(f.code, 2) << f.out;
        EXPECT_TRUE(contains(f.err, "class.csv: No space left on device")) << f.err;
        EXPECT_EQ(slurp(disk + "/class.csv"), "earlier\n");
        EXPECT_TRUE(temporaries(disk).empty());
    });
}

// A termination while the output is made leaves the earlier output (and the
// earlier page) and no temporary file. Each report is named on standard error,
// as edited or as damaged, and nothing reads that pipe: the program stops
// there, the temporary file made, until the signal comes.
TEST_F(results_program, a_termination_keeps_the_earlier_output) {
    for (const std::string& report : {saved, saved.substr(0, 1000)}) {
        SCOPED_TRACE(report.size() == saved.size() ? "edited reports" : "damaged reports");
        fs::remove_all(dir / "class");
        fs::create_directory(dir / "class");
        put(dir / "class/R0.TK", report);
        for (int i = 1; i < 2000; ++i)
            fs::create_hard_link(dir / "class/R0.TK",
                                 dir / ("class/R" + std::to_string(i) + ".TK"));
        put(dir / "class.csv", "earlier\n");
        put(dir / "class.html", "earlier page\n");
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDIN_FILENO);
            if (chdir(dir.path().c_str()) == 0)
                execl(TARVIK_RESULTS_BINARY, TARVIK_RESULTS_BINARY, "--csv", "-o", "class.csv",
                      "--html", "class.html", "class", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(err[1]);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (temporaries(dir.path()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(temporaries(dir.path()).empty());
        kill(child, SIGTERM);
        int status = 0;
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "still running after the termination";
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(err[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(slurp(dir / "class.csv"), "earlier\n");
        EXPECT_EQ(slurp(dir / "class.html"), "earlier page\n");
        EXPECT_TRUE(temporaries(dir.path()).empty());
        for (const std::string& name : temporaries(dir.path())) // for the next case
            fs::remove(dir / name);
    }
}

// Every line fits 80 columns, whatever the folder's path and the name: the
// file name relative to the folder given, cut at its start with "...".
TEST_F(results_program, every_line_fits_80_columns) {
    const std::string deep =
        std::string(60, 'F') + "/" + std::string(50, 'G') + "/" + std::string(40, 'H');
    fs::create_directories(dir / deep);
    std::string named = saved;
    named.replace(0, named.find('\r'), "FINAL SCORE FOR " + std::string(65, 'N'));
    put(dir / deep + "/LONG_NAM.TK", named);
    put(dir / deep + "/JOHN_SMI.TK", saved);
    put(dir / std::string(60, 'F') + "/TOP.TK", fixture("report_no_answers.txt"));
    for (const char* lang : {"C", "C.UTF-8"}) {
        command_result f = run_results(dir.path(), "-r '" + dir.path() + "'", lang);
        ASSERT_EQ(f.code, 0) << f.err;
        size_t start = 0;
        while (start < f.out.size()) {
            size_t end = f.out.find('\n', start);
            std::string line = f.out.substr(start, end - start);
            size_t columns = 0; // UTF-8: every byte but a continuation byte
            for (unsigned char c : line)
                columns += (c & 0xC0) != 0x80;
            EXPECT_LE(columns, 80u) << lang << ": " << line;
            start = end + 1;
        }
        EXPECT_TRUE(contains(f.out, "NNNNNNNNNNNNNNNNN...               9 (45%)")) << f.out;
        EXPECT_TRUE(contains(f.out, "\n    ..." + std::string(20, 'G') + "/" +
                                        std::string(40, 'H') + "/JOHN_SMI.TK\n"))
            << f.out;
        EXPECT_TRUE(contains(f.out, "\n    " + std::string(60, 'F') + "/TOP.TK\n")) << f.out;
    }
    // The CSV keeps the whole relative path.
    EXPECT_TRUE(
        contains(run_results(dir.path(), "-r --csv " + std::string(60, 'F')).out,
                 "\r\n" + std::string(50, 'G') + "/" + std::string(40, 'H') + "/JOHN_SMI.TK,"));
}

// A report in a folder deeper than the system's path limit is read like any
// other, and a folder that cannot be read is named.
TEST_F(results_program, walks_deeper_than_the_path_limit) {
    const std::string top = dir / "deep";
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string part(200, 'd');
    size_t depth = 0;
    for (; depth * (part.size() + 1) <= PATH_MAX + 200; ++depth) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0700), 0) << depth;
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0) << depth;
        fd = next;
    }
    int file = openat(fd, "DEEP.TK", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, saved.data(), saved.size()), static_cast<ssize_t>(saved.size()));
    close(file);
    close(fd);

    fs::create_directory(top + "/locked");
    put(top + "/locked/X.TK", saved);
    chmod((top + "/locked").c_str(), 0);
    bool root = geteuid() == 0; // root reads the locked folder all the same

    command_result f = run_results(dir.path(), "-r deep");
    EXPECT_TRUE(contains(f.out, "Test takers: 1 ")) << f.err;
    EXPECT_TRUE(contains(f.out, root ? "Retakes (R): 1 report" : "Not read: 1 file or folder,"))
        << f.out;
    EXPECT_EQ(f.code, root ? 0 : 1) << f.err;
    if (!root) {
        EXPECT_TRUE(contains(f.err, "tarvik-results: deep/locked: Permission denied\n")) << f.err;
    }
    std::string csv = run_results(dir.path(), "-r --csv deep").out;
    EXPECT_TRUE(contains(csv, part + "/DEEP.TK,JOHN SMITH,")) << csv.substr(0, 400);
    EXPECT_GT(csv.find("/DEEP.TK,"), static_cast<size_t>(PATH_MAX));
    chmod((top + "/locked").c_str(), 0700);
    // The tree is deeper than a path can name: removed by a walk that can.
    EXPECT_EQ(run_command("rm -rf '" + top + "'").code, 0);
}

TEST_F(results_program, bars_in_blocks_or_hashes) {
    put(dir / "A.TK", saved);
    put(dir / "B.TK", fixture("report_no_answers.txt"));
    put(dir / "C.TK", fixture("report_no_answers.txt"));
    // Question 1: passed by one of three, a third of the 8-cell bar: two
    // cells, and in blocks the 5/8 cell that the 2/3 of a cell rounds down to.
    std::string ascii = run_results(dir.path(), "").out;
    EXPECT_TRUE(contains(ascii, "C:             1    33%  ##\n")) << ascii;
    std::string utf8 = run_results(dir.path(), "", "C.UTF-8").out;
    EXPECT_TRUE(contains(utf8, "C:             1    33%  \u2588\u2588\u258b\n")) << utf8;
}

// The saved fixture report of test taker `who` with question q's answer
// typed as `typed` and its verdict set to `passed`.
std::string with_answer(std::string report, const std::string& who, int q, const std::string& typed,
                        bool passed) {
    report.replace(0, report.find('\r'), "FINAL SCORE FOR " + who);
    size_t at = 0;
    for (int line = 1; line < 3 * q + 3; ++line)
        at = report.find("\r\n", at) + 2;
    size_t verdict = report.find("\r\n", at) - 3;
    report.replace(verdict, 3, passed ? "YES" : "NO ");
    size_t answer = report.find("\r\n", at) + 2 + std::strlen("  ANSWER: ");
    std::string cells = typed;
    cells.resize(ANSWER_CELLS, ' ');
    return report.replace(answer, report.find("\r\n", answer) - answer, cells);
}

TEST_F(results_program, item_analysis_as_csv_read_back_by_python) {
    // Question 20's wrong answers: two alike but for case and blanks, one a
    // formula, one with a comma and quotes, one cut in the table.
    const std::string long_answer =
        "SET WP=C:\\WORDPERFECT\\PROGRAMS\\VERSION5\\DOCUMENTS\\LETTERS, \"OLD\"";
    const char* q20[] = {"set wp c:\\wp", "  SET  WP C:\\WP ", "=HYPERLINK(\"x\")",
                         long_answer.c_str(), "-1"};
    int i = 0;
    for (const char* typed : q20) {
        ++i;
        put(dir / ("T" + std::to_string(i) + ".TK"),
            with_answer(saved, "TAKER " + std::to_string(i), 20, typed, false));
    }

    command_result f = run_results(dir.path(), "--items -o items.csv");
    ASSERT_EQ(f.code, 0) << f.err;
    std::string csv = slurp(dir / "items.csv");
    // Every line ends in CR LF, nowhere a bare LF.
    size_t lines = 0;
    for (size_t at = csv.find('\n'); at != std::string::npos; at = csv.find('\n', at + 1), ++lines)
        ASSERT_TRUE(at > 0 && csv[at - 1] == '\r') << at;
    EXPECT_EQ(lines, 21u);
    EXPECT_TRUE(csv.ends_with("\r\n"));

    command_result py = run_command(
        "python3 -c 'import csv,sys\n"
        "for row in csv.reader(open(sys.argv[1], newline=\"\")): print(\"|\".join(row))' '" +
        dir / "items.csv" + "'");
    ASSERT_EQ(py.code, 0) << py.err;
    std::vector<std::string> rows;
    for (size_t start = 0; start < py.out.size();) {
        size_t end = py.out.find('\n', start);
        rows.push_back(py.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(rows.size(), 21u) << py.out;
    EXPECT_EQ(rows[0], "question|topic|command|passed|takers|facility|discrimination|no_answer|"
                       "wrong_answer_1|count_1|wrong_answer_2|count_2|wrong_answer_3|count_3|"
                       "upper_lower|flag");
    // All five have the same answers elsewhere: question 1 passed by all, no
    // discrimination; question 20 failed by all, its answers grouped and guarded.
    // Too few test takers for the upper-lower index.
    EXPECT_EQ(rows[1], "1|Log onto a drive|C:|5|5|1.00||0||||||||too easy");
    EXPECT_EQ(rows[20], "20|Set a DOS environment variable|SET|0|5|0.00||0|SET WP C:\\WP|2|'-1|1|'="
                        "HYPERLINK(\"X\")|1||too hard");
    // The report's YES for question 9 is re-marked: its answer is wrong, and
    // counted among the wrong answers.
    EXPECT_EQ(rows[9],
              "9|Copy a file from one directory to another|COPY|0|5|0.00||0|COPY A:\\FILE.TXT "
              "C:\\DOS|5||||||too hard");

    // The table's item rows fit 80 columns, the long answer cut with a mark.
    std::string table = run_results(dir.path(), "").out;
    size_t items = table.find("\nQ#  Command   Facility");
    ASSERT_NE(items, std::string::npos) << table;
    for (size_t start = items + 1, end; (end = table.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 80u) << table.substr(start, end - start);
    EXPECT_NE(table.find("\n20  SET             0%     n/a    n/a          0  SET WP C:\\WP (2)\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\nKR-20: n/a   SEM: n/a\n"), std::string::npos) << table;

    put(dir / "T6.TK", with_answer(saved, "TAKER 6", 20, long_answer, false));
    put(dir / "T7.TK", with_answer(saved, "TAKER 7", 20, long_answer, false));
    table = run_results(dir.path(), "").out;
    EXPECT_NE(table.find(
                  "\n20  SET             0%     n/a    n/a          0  SET WP=C:\\WORDPERFECT\\P..."
                  " (3)\n"),
              std::string::npos)
        << table;
    EXPECT_EQ(run_results(dir.path(), "--items --csv").code, 2);

    // Limits of one's own: none flagged, or everything easier than 0.95
    // hard; a limit that is no limit is refused before anything is read.
    std::string unflagged = run_results(dir.path(), "--items --flags 0,1,-1").out;
    EXPECT_TRUE(unflagged.find("too ") == std::string::npos) << unflagged;
    EXPECT_EQ(run_results(dir.path(), "").out.find("To look at") != std::string::npos, true);
    EXPECT_EQ(run_results(dir.path(), "--flags 0,1,-1").out.find("To look at"), std::string::npos);
    for (const char* bad : {"--flags 0.5,0.4,0.2", "--flags 20,90,20", "--flags"}) {
        command_result refused = run_results(dir.path(), std::string(bad) + " -o never.txt");
        EXPECT_EQ(refused.code, 2) << bad;
        EXPECT_TRUE(contains(refused.err, "--flags")) << bad << ": " << refused.err;
        EXPECT_FALSE(fs::exists(dir / "never.txt")) << bad;
    }
}

TEST_F(results_program, page_written_as_the_output_is) {
    put(dir / "A.TK", saved);
    put(dir / "old.html", "earlier\n");
    chmod((dir / "old.html").c_str(), 0644);
    fs::create_symlink(dir / "elsewhere.txt", dir / "link.html");
    put(dir / "elsewhere.txt", "keep\n");
    for (const char* name : {"old.html", "link.html"}) {
        command_result f = run_results(dir.path(), std::string("--html ") + name + " A.TK");
        EXPECT_EQ(f.code, 0) << f.err;
        EXPECT_TRUE(f.out.starts_with("Name ")) << f.out; // the table still on standard output
        struct stat st {};
        ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        EXPECT_TRUE(slurp(dir / name).starts_with("<!DOCTYPE html>")) << name;
    }
    EXPECT_EQ(slurp(dir / "elsewhere.txt"), "keep\n");
    // Refused before anything is read: a device, and standard output twice.
    EXPECT_EQ(run_results(dir.path(), "--html /dev/null A.TK").code, 2);
    command_result both = run_results(dir.path(), "--html - A.TK");
    EXPECT_EQ(both.code, 2);
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(run_results(dir.path(), "--html - -o table.txt A.TK").out.find("<!DOCTYPE html>"),
              0u);
    // The other outputs are refused alike: onto a device, or the second on
    // standard output.
    for (const char* names : {"--responses /dev/null", "--gradebook - --html -",
                              "--gradebook - --responses - -o t.txt"}) {
        command_result refused = run_results(dir.path(), std::string(names) + " A.TK");
        EXPECT_EQ(refused.code, 2) << names;
        EXPECT_EQ(refused.out, "") << names;
    }
    // One file named twice, however spelled: refused, the earlier file kept.
    put(dir / "same.txt", "earlier\n");
    for (const char* names :
         {"--html same.txt -o same.txt", "--html ./same.txt -o same.txt",
          "--responses same.txt --html ./same.txt", "--gradebook same.txt --responses same.txt",
          "--gradebook same.txt -o ./same.txt"}) {
        command_result twice = run_results(dir.path(), std::string(names) + " A.TK");
        EXPECT_EQ(twice.code, 2) << names;
        EXPECT_TRUE(contains(twice.err, "one file")) << twice.err;
        EXPECT_EQ(slurp(dir / "same.txt"), "earlier\n") << names;
        EXPECT_EQ(run_command("ls -a '" + dir.path() + "' | grep -c '^\\.'").out, "2\n")
            << "a temporary file left behind";
    }

    // With a roster: the missing test taker counted in the figures and shown in the table.
    put(dir / "class.txt", "John Smith\nAnn Lee\n");
    command_result f = run_results(dir.path(), "--roster class.txt --html - -o table.txt A.TK");
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_TRUE(contains(f.out, "<dd id=\"missing\">1</dd>")) << f.out;
    EXPECT_TRUE(contains(f.out, "<tr><td class=\"name\"><span class=\"w\">Ann</span> "
                                "<span class=\"w\">Lee</span></td>"))
        << f.out;
    EXPECT_TRUE(contains(f.out, "<td><span class=\"w\">missing</span></td>")) << f.out;
    EXPECT_FALSE(contains(run_results(dir.path(), "--html - -o table.txt A.TK").out, "missing"));
}

// Every answer of the class as CSV, and the gradebook: what a spreadsheet
// and a learning platform's grade import read.
TEST_F(results_program, responses_and_gradebook_as_csv) {
    // The saved report with every verdict its answer's, so that nothing is
    // edited but what is meant to be; T questions right.
    std::string base = saved;
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        size_t at = 0;
        for (int line = 1; line < 3 * q + 3; ++line)
            at = base.find("\r\n", at) + 2;
        size_t answer = base.find("\r\n", at) + 2 + std::strlen("  ANSWER: ");
        std::string stored = base.substr(answer, base.find("\r\n", answer) - answer);
        if (stored == "NONE GIVEN")
            stored.clear();
        bool right = judge_answer(static_cast<int16_t>(q), stored.c_str()) == 1;
        base.replace(base.find("\r\n", at) - 3, 3, right ? "YES" : "NO ");
    }
    int right = 0;
    for (size_t at = base.find("YES\r\n"); at != std::string::npos;
         at = base.find("YES\r\n", at + 1))
        ++right;
    ASSERT_GT(right, 2);
    // A: question 4 typed "c l s", right, a form of its own. B: question 17
    // typed as the note's words, wrong beside the key's note itself; a later
    // retake of B. C: a formula, wrong, not on the roster. E: a right answer
    // the report calls wrong: edited.
    put(dir / "A.TK", with_answer(base, "ANN LEE (111-11-1111)", 4, "c l s", true));
    put(dir / "B.TK",
        with_answer(base, "BOB KAY (222-22-2222)", 17, "function key f3 was pressed", false));
    put(dir / "D.TK", with_answer(base, "BOB KAY (222-22-2222)", 1, "", false));
    put(dir / "C.TK", with_answer(base, "CY DOE", 3, "=1+1", false));
    put(dir / "E.TK", with_answer(base, "ED NOLAN (333-33-3333)", 3, "DIR", false));
    const std::pair<const char*, int> days[] = {
        {"A.TK", 1}, {"B.TK", 1}, {"C.TK", 1}, {"D.TK", 2}, {"E.TK", 1}};
    for (auto [file, day] : days)
        set_taken(dir / file, day);
    put(dir / "roster.txt", "Ann Lee\nBob Kay\nEd Nolan\nZed Ames\t444-44-4444\n");
    command_result f = run_results(dir.path(), "--roster roster.txt --responses responses.csv "
                                               "--gradebook grades.csv -o table.txt");
    ASSERT_EQ(f.code, 0) << f.err;

    auto lines_of = [](const std::string& csv) {
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = csv.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(csv.substr(start, end - start));
        return lines;
    };
    const std::string responses = slurp(dir / "responses.csv");
    EXPECT_EQ(responses.find('\n'), responses.find("\r\n") + 1) << "lines end in CR LF";
    std::vector<std::string> rows = lines_of(responses);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "question,response,count,right");
    // The four counted (B's retake left out), question by question.
    auto of_question = [&rows](int q) {
        std::string out;
        for (const std::string& row : rows)
            if (row.starts_with(std::to_string(q) + ","))
                out += row + "\n";
        return out;
    };
    EXPECT_EQ(of_question(3), "3,DIR,3,1\n3,'=1+1,1,0\n");
    EXPECT_EQ(of_question(4), "4,CLS,3,1\n4,C L S,1,1\n");
    EXPECT_EQ(of_question(6), "6,,4,0\n"); // no answer given by any
    EXPECT_EQ(of_question(17), "17,FUNCTION KEY F3 WAS PRESSED,3,1\n"
                               "17,FUNCTION KEY F3 WAS PRESSED,1,0\n");
    size_t total = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        total += std::stoul(rows[i].substr(rows[i].find_last_of(',', rows[i].size() - 3) + 1));
    EXPECT_EQ(total, 4u * QUESTION_COUNT) << "every answer of every counted report once";

    // The gradebook, after its account: a row for each on the roster or
    // counted, the retake none; the missing one without points.
    rows = lines_of(slurp(dir / "grades.csv"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "account,number,name,points,max_points,percent,status");
    auto points = [](int n) { return std::to_string(n) + ",20," + std::to_string(n * 5); };
    const std::string want[] = {
        "111-11-1111,ANN LEE," + points(right) + ",counted",
        "222-22-2222,BOB KAY," + points(right - 1) + ",counted",
        ",CY DOE," + points(right - 1) + ",counted",
        "333-33-3333,ED NOLAN," + points(right) + ",flagged",
        "444-44-4444,Zed Ames,,20,,missing",
    };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(rows[i + 1].substr(rows[i + 1].find(',') + 1), want[i]) << rows[i + 1];
}

TEST(gradebook, status_of_each_record) {
    struct {
        record_status status;
        uint32_t edited;
        uint16_t trust;
        grade_status want;
    } cases[] = {
        {record_status::counted, 0, 0, grade_status::counted},
        {record_status::counted, 0, TRUST_NOT_LOGGED, grade_status::flagged},
        {record_status::counted, 0, TRUST_CHANGED, grade_status::flagged},
        {record_status::counted, 1u << 4, 0, grade_status::flagged},
        {record_status::counted, 0, TRUST_OTHER_ACCOUNT, grade_status::flagged},
        {record_status::other_account, 0, 0, grade_status::flagged},
        {record_status::missing, 0, 0, grade_status::missing},
    };
    for (auto& c : cases) {
        taker_record r{};
        r.status = c.status;
        r.edited = c.edited;
        r.trust = c.trust;
        EXPECT_EQ(grade_status_of(r), c.want) << static_cast<int>(c.status) << " " << c.trust;
    }
}

} // namespace
