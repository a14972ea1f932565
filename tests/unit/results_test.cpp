// The class-results program: reports written by the quiz's own report code
// (saved and printed) read back to the same identification, verdicts and
// answers; the class table against a fixture; CSV quoting; damaged files
// refused with their line while the rest are counted; and the program's
// options, exit codes and output file.
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "questions/answers.h"
#include "report/final_score.h"
#include "results/class_table.h"
#include "results/collect.h"
#include "results/report_reader.h"
#include "tests/support/harness.h"
#include "tests/support/print_server.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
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
// `lang`; standard output and standard error apart.
command_result run_results(const std::string& cwd, const std::string& args,
                           const char* lang = "C") {
    return run_command("cd '" + cwd + "' && LC_ALL=" + lang + " '" TARVIK_RESULTS_BINARY "' " +
                       args + " </dev/null");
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

const taker CLASS[] = {
    {"T1.TK",
     0,
     "JOHN SMITH",
     "123456789",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
     {{1, "C:"}, {9, "COPY A:\\FILE.TXT C:\\DOS, \"NOW\""}, {17, "FUNCTION KEY F3 WAS PRESSED"}},
     "JOHN SMITH",
     "123-45-6789"},
    {"T2.TK",
     1,
     "MARY-JO  O'NEIL, JR",
     "         ",
     {1, 3, 5, 7, 9, 11, 13, 15, 17, 19},
     {{2, LONG_ANSWER}, {3, "   dir"}, {4, "NONE GIVEN"}, {5, "\"DATE\""}},
     "MARY-JO O'NEIL, JR",
     ""},
    {"T3.TK", 2, "                    ", "987654321", {}, {}, "", "987-65-4321"},
    {"T4.TK", 3, "                    ", "         ", {16}, {{16, "say \"hi\", ok"}}, "", ""},
    {"T5.TK",
     0,
     "  ANN   LEE",
     "555443333",
     {1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     {{12, "del *.*"}},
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
            auto a = t.answers.find(q);
            if (a == t.answers.end())
                continue;
            if (a->second.starts_with("FUNCTION KEY")) // stored unpadded, as its question does
                std::snprintf(answer_lines[q - 1], sizeof answer_lines[q - 1], "%s",
                              a->second.c_str());
            else
                std::memcpy(answer_lines[q - 1], a->second.data(), a->second.size());
        }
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
            auto a = t.answers.find(q);
            EXPECT_EQ(r.answers[q - 1], a == t.answers.end() ? "" : a->second) << "question " << q;
        }
    }
};

TEST_F(results_round_trip, saved_and_printed_reports_read_back_as_written) {
    temp_dir class_dir;
    for (const taker& t : CLASS) {
        std::string saved = save(t);
        expect_read_back(t, saved, 0);
        put(class_dir / t.file, saved);
        std::string printed = print(t);
        expect_read_back(t, printed, 1);
        if (std::string(t.file) == "T1.TK")
            put(class_dir / "T1-PRN.TK", printed);
    }

    // The class: five saved reports and the first test taker's print job
    // again, so that test taker is there twice.
    command_result f = run_results(class_dir.path(), "");
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(f.out, fixture("results_class.txt"));
    EXPECT_EQ(f.err, "tarvik-results: the same test taker JOHN SMITH (123-45-6789) in T1-PRN.TK, "
                     "T1.TK\n");

    // The same class as CSV: the answers as typed, trailing blanks removed.
    f = run_results(class_dir.path(), "--csv T2.TK T4.TK");
    EXPECT_EQ(f.code, 0) << f.err;
    std::string header = "file,name,number,total,basic,advanced";
    for (int q = 1; q <= 20; ++q)
        header += ",q" + std::to_string(q);
    for (int q = 1; q <= 20; ++q)
        header += ",answer" + std::to_string(q);
    EXPECT_EQ(f.out, header + "\r\n" +
                         "T2.TK,\"MARY-JO O'NEIL, JR\",,10,8,2,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,"
                         "0,1,0,,\"" +
                         "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\BIN;D:\\TOOLS;D:\\GAMES;"
                         "E:\\WAB,\"\"X\"\"\",\"   dir\",NONE GIVEN,\"\"\"DATE\"\"\"" +
                         std::string(15, ',') + "\r\n" +
                         "T4.TK,,,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0" +
                         std::string(16, ',') + "\"say \"\"hi\"\", ok\"" + std::string(4, ',') +
                         "\r\n");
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

TEST(results_table, csv_quoting_and_control_characters) {
    report_record r{};
    std::snprintf(r.name, sizeof r.name, "%s", "EVIL\x1b]0;owned\x07");
    const char* answers[] = {"a,b", "say \"x\"", "  lead", "plain", "tab\there", "\xc3\xa9"};
    for (int q = 0; q < 6; ++q)
        std::snprintf(r.answers[q], sizeof r.answers[q], "%s", answers[q]);
    std::vector<class_row> rows = {make_row("odd\nname.TK", r, true)};
    std::string csv = class_csv(rows);
    std::string row = csv.substr(csv.find("\r\n") + 2);
    std::string verdicts;
    for (int q = 0; q < QUESTION_COUNT; ++q)
        verdicts += ",0";
    EXPECT_EQ(row, "odd\\x0Aname.TK,EVIL\\x1B]0;owned\\x07,,0,0,0" + verdicts +
                       ",\"a,b\",\"say \"\"x\"\"\",\"  lead\",plain,tab\\x09here,\\xC3\\xA9" +
                       std::string(14, ',') + "\r\n");

    // The table never sends a control character to the terminal either.
    item_tally tally;
    tally_class(tally, rows);
    std::string table = class_table(rows, tally, true);
    for (char ch : table)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 32) << table;
    EXPECT_NE(table.find("EVIL\\x1B]0;owned\\x07"), std::string::npos) << table;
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
    EXPECT_NE(f.out.find(root ? "Test takers: 3 " : "Test takers: 2 "), std::string::npos) << f.out;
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
    put(dir / "sub/B.TK", saved);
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

TEST_F(results_program, bars_in_blocks_or_hashes) {
    put(dir / "A.TK", saved);
    put(dir / "B.TK", fixture("report_no_answers.txt"));
    put(dir / "C.TK", fixture("report_no_answers.txt"));
    // Question 1: passed by one of three, a third of the 10-cell bar: three
    // cells, and in blocks the 3/8 cell that the 1/3 of a cell rounds down to.
    std::string ascii = run_results(dir.path(), "").out;
    EXPECT_NE(ascii.find("C:        1/3        ###\n"), std::string::npos) << ascii;
    std::string utf8 = run_results(dir.path(), "", "C.UTF-8").out;
    EXPECT_NE(utf8.find("C:        1/3        \u2588\u2588\u2588\u258e\n"), std::string::npos)
        << utf8;
}

// The saved fixture report with question q's answer typed as `typed` and
// its verdict set to `passed`.
std::string with_answer(std::string report, int q, const std::string& typed, bool passed) {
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
    for (const char* typed : q20)
        put(dir / ("T" + std::to_string(++i) + ".TK"), with_answer(saved, 20, typed, false));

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
                       "wrong_answer_1|count_1|wrong_answer_2|count_2|wrong_answer_3|count_3");
    // All five have the same answers elsewhere: question 1 passed by all, no
    // discrimination; question 20 failed by all, its answers grouped and guarded.
    EXPECT_EQ(rows[1], "1|Log onto a drive|C:|5|5|1.00||0||||||");
    EXPECT_EQ(rows[20], "20|Set a DOS environment variable|SET|0|5|0.00||0|SET WP C:\\WP|2|'-1|1|'="
                        "HYPERLINK(\"X\")|1");
    EXPECT_TRUE(
        rows[9].starts_with("9|Copy a file from one directory to another|COPY|5|5|1.00||0|"))
        << rows[9];

    // The table's item rows fit 80 columns, the long answer cut with a mark.
    std::string table = run_results(dir.path(), "").out;
    size_t items = table.find("\nQ#  Command   Facility");
    ASSERT_NE(items, std::string::npos) << table;
    for (size_t start = items + 1, end; (end = table.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 80u) << table.substr(start, end - start);
    EXPECT_NE(table.find("\n20  SET             0%     n/a          0  SET WP C:\\WP (2)\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("\nKR-20: n/a\n"), std::string::npos) << table;

    put(dir / "T6.TK", with_answer(saved, 20, long_answer, false));
    put(dir / "T7.TK", with_answer(saved, 20, long_answer, false));
    table = run_results(dir.path(), "").out;
    EXPECT_NE(table.find(
                  "\n20  SET             0%     n/a          0  SET WP=C:\\WORDPERFECT\\PROGRAMS..."
                  " (3)\n"),
              std::string::npos)
        << table;
    EXPECT_EQ(run_results(dir.path(), "--items --csv").code, 2);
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
}

} // namespace
