// The report menu in a real terminal: a whole run answered with Enter, then
// saving and printing as a user does it, and the failures a user can meet on
// the way (a missing directory, an empty drive, a read-only or full disk, a
// symlink at the target name, an existing file under policy 1), each with its
// message on row 25, no partial file, the earlier file intact and the retry
// working.
#include "tests/e2e/tmux_harness.h"
#include "tests/support/print_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string BINARY = TARVIK_BINARY;
const std::string PAUSE = "Press Any Key to Continue.";
const std::string FULL_MENU = "F1=Print to PRN   F2=Print to File   F3=End Quiz";

std::string fixture(const std::string& name) {
    return slurp(std::string(TARVIK_FIXTURES) + "/" + name);
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The private mount namespace, as the unit tests' sandbox makes it: root
// needs no user namespace (which a chroot refuses even to root), anyone else
// becomes root in one of their own.
const char* unshare_options() {
    return geteuid() == 0 ? "-m" : "-rm";
}

// Whether this machine lets the test make a private mount namespace with a
// tmpfs in it, as the tests that need a read-only or a full disk do.
bool can_mount_privately() {
    int status = -1;
    run_program({"unshare", unshare_options(), "sh", "-c", "mount -t tmpfs -o size=4k tmpfs /mnt"},
                &status);
    return status == 0;
}

// Drive C: is the directory c (the program's working directory), A: the
// directory a; B: is not mapped. The program runs once, without title,
// instructions or identification, with the report menu.
class report_e2e : public ::testing::Test {
  protected:
    e2e_temp_dir top;
    std::string c = top.file("c");
    std::string a = top.file("a");
    bool made = fs::create_directory(c) && fs::create_directory(a);
    tmux_pane pane;

    // `before_run` runs in the shell first (inside the private mount namespace
    // when `isolated`), `after_run` once the program has ended.
    void start(const std::string& options, const std::string& before_run = "",
               const std::string& after_run = "", bool isolated = false,
               const std::string& env = "") {
        ASSERT_TRUE(made);
        std::string run = "cd " + shell_quote(c) + " && TARVIK_DRIVE_A=" + shell_quote(a) + " " +
                          env + " " + shell_quote(BINARY) + " /q /c1 /i1 /n3 /a1 " + options +
                          "; echo rc=$?";
        std::string script = (before_run.empty() ? "" : before_run + " && ") + run +
                             (after_run.empty() ? "" : "; " + after_run);
        if (isolated)
            script = std::string("unshare ") + unshare_options() + " sh -c " + shell_quote(script);
        ASSERT_TRUE(pane.start_shell("unset TARVIK_DRIVE_B; " + script + "; sleep 60"));
    }

    std::string row(int n) {
        std::vector<std::string> rows = pane.lines();
        return n <= static_cast<int>(rows.size()) ? rows[n - 1] : "";
    }

    // Row 25 once it begins with `text` (after blanks), within the deadline.
    bool row25_shows(const std::string& text) {
        return pane.wait_for(
            [&] {
                std::string r = row(25);
                size_t first = r.find_first_not_of(' ');
                return first != std::string::npos && r.compare(first, text.size(), text) == 0;
            },
            10s);
    }

    // Types each answer and Enter (nullptr: "dir" and F3, the repeat key)
    // and waits for the report menu.
    void answer_all(const std::vector<const char*>& answers) {
        for (int q = 1; q <= 20; ++q) {
            std::string status = "This is Question: " + std::to_string(q);
            ASSERT_TRUE(pane.wait_for(
                [&] {
                    std::string r = row(25);
                    return r.size() >= status.size() &&
                           r.compare(r.size() - status.size(), status.size(), status) == 0;
                },
                10s))
                << "question " << q << "\n"
                << pane.screen();
            const char* answer = answers[static_cast<size_t>(q - 1)];
            pane.send_text(answer == nullptr ? "dir" : answer);
            pane.send_keys({answer == nullptr ? "F3" : "Enter"});
            ASSERT_TRUE(row25_shows(PAUSE)) << "question " << q << "\n" << pane.screen();
            pane.send_keys({"x"});
        }
        ASSERT_TRUE(pane.wait_for_text("FINAL SCORE", 10s)) << pane.screen();
    }

    void reach_the_menu() { answer_all(std::vector<const char*>(20, "")); }

    // F2, the field emptied, `name` typed and Enter.
    void save_as(const std::string& name) {
        pane.send_keys({"F2"});
        ASSERT_TRUE(row25_shows("Enter filename (F8=Cancel):")) << pane.screen();
        for (int i = 0; i < 50; ++i)
            pane.send_keys({"DC"});
        pane.send_text(name);
        pane.send_keys({"Enter"});
    }

    void expect_row25(const std::string& text) {
        EXPECT_TRUE(row25_shows(text)) << "expected: " << text << "\n" << pane.screen();
    }

    // F3 ends the menu and the program; its exit status.
    void end_quiz() {
        ASSERT_TRUE(row25_shows(FULL_MENU)) << pane.screen();
        pane.send_keys({"F3"});
        EXPECT_TRUE(pane.wait_for_text("rc=0", 10s)) << pane.screen();
    }
};

// A missing directory, an empty drive, a symlink at the target name and the
// save that then works, in one run.
TEST_F(report_e2e, refused_names_then_a_save_over_a_planted_symlink) {
    std::string outside = top.file("outside");
    fs::create_directory(outside);
    put(outside + "/TARGET", "precious");
    fs::create_symlink(outside + "/TARGET", c + "/QUIZFILE.TK");
    start("/s2");
    reach_the_menu();

    save_as("NODIR\\R.TK");
    expect_row25("Invalid Pathname or Bad Diskette.");
    pane.send_keys({"x"});
    expect_row25("Enter filename (F8=Cancel): NODIR\\R.TK");
    pane.send_keys({"F8"});

    save_as("b:r.tk");
    expect_row25("Error detected: No diskette in drive.");
    pane.send_keys({"x"});

    save_as("QUIZFILE.TK");
    expect_row25("File exists.  Overwrite (Y/N)? N");
    pane.send_keys({"y", "Enter"});
    expect_row25("File Saved.");
    pane.send_keys({"x"});
    end_quiz();

    EXPECT_FALSE(fs::is_symlink(c + "/QUIZFILE.TK"));
    EXPECT_EQ(slurp(c + "/QUIZFILE.TK"), fixture("report_no_answers.txt"));
    EXPECT_EQ(mode_of(c + "/QUIZFILE.TK"), 0600);
    EXPECT_EQ(slurp(outside + "/TARGET"), "precious");
    EXPECT_FALSE(fs::exists(c + "/NODIR"));
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(c))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"QUIZFILE.TK"});
}

TEST_F(report_e2e, overwrite_policy_1_keeps_the_existing_file) {
    put(c + "/QUIZFILE.TK", "old report");
    start("/s2 /o1");
    reach_the_menu();
    save_as("QUIZFILE.TK");
    expect_row25("File Exists.  Overwrite Permission Denied.");
    pane.send_keys({"x"});
    expect_row25("Enter filename (F8=Cancel): QUIZFILE.TK");
    for (int i = 0; i < 50; ++i)
        pane.send_keys({"DC"});
    pane.send_text("new.tk");
    pane.send_keys({"Enter"});
    expect_row25("File Saved.");
    pane.send_keys({"x"});
    end_quiz();
    EXPECT_EQ(slurp(c + "/QUIZFILE.TK"), "old report");
    EXPECT_EQ(slurp(c + "/NEW.TK"), fixture("report_no_answers.txt"));
    EXPECT_EQ(mode_of(c + "/NEW.TK"), 0600);
}

TEST_F(report_e2e, read_only_diskette_then_the_save_on_c) {
    if (!can_mount_privately())
        GTEST_SKIP() << "this machine cannot make a private mount namespace";
    start("/s2", "mount -t tmpfs -o ro tmpfs " + shell_quote(a), "", true);
    reach_the_menu();
    save_as("A:R.TK");
    expect_row25("Error detected: Diskette is write protected.");
    pane.send_keys({"x"});
    save_as("C:R.TK");
    expect_row25("File Saved.");
    pane.send_keys({"x"});
    end_quiz();
    EXPECT_EQ(slurp(c + "/R.TK"), fixture("report_no_answers.txt"));
}

// The disk fills up during the save: the failure is shown, the earlier file
// on it stays as it was and nothing else is left there; the retry on C: saves.
TEST_F(report_e2e, full_disk_keeps_the_earlier_file_and_the_retry_saves) {
    if (!can_mount_privately())
        GTEST_SKIP() << "this machine cannot make a private mount namespace";
    std::string listing = top.file("listing");
    std::string after = top.file("after");
    std::string done = top.file("done");
    start("/s2",
          "mount -t tmpfs -o size=4k tmpfs " + shell_quote(a) + " && printf old > " +
              shell_quote(a + "/R.TK"),
          "ls -A " + shell_quote(a) + " > " + shell_quote(listing) + "; cat " +
              shell_quote(a + "/R.TK") + " > " + shell_quote(after) + "; touch " +
              shell_quote(done),
          true);
    reach_the_menu();
    save_as("A:R.TK");
    expect_row25("File exists.  Overwrite (Y/N)? N");
    pane.send_keys({"y", "Enter"});
    expect_row25("Error Writing File.  File Not Saved.");
    EXPECT_EQ(row(25).find("File Saved."), std::string::npos);
    pane.send_keys({"x"});
    expect_row25("Enter filename (F8=Cancel): A:R.TK");
    for (int i = 0; i < 50; ++i)
        pane.send_keys({"DC"});
    pane.send_text("C:R.TK");
    pane.send_keys({"Enter"});
    expect_row25("File Saved.");
    pane.send_keys({"x"});
    end_quiz();
    ASSERT_TRUE(pane.wait_for([&] { return fs::exists(done); }, 10s));
    EXPECT_EQ(slurp(listing), "R.TK\n");
    EXPECT_EQ(slurp(after), "old");
    EXPECT_EQ(slurp(c + "/R.TK"), fixture("report_no_answers.txt"));
    EXPECT_EQ(mode_of(c + "/R.TK"), 0600);
}

// F1 through a private spooler: the printed bytes are the report with line
// feeds and a closing form feed; a printer that is not there gives its
// message instead of "Job Completed.".
TEST_F(report_e2e, printing_and_no_printer) {
    print_server server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    start("/s2", "", "", false,
          "CUPS_SERVER=" + shell_quote(server.socket_path()) + " TARVIK_PRINTER=raw");
    reach_the_menu();
    pane.send_keys({"F1"});
    expect_row25("Job Completed.");
    auto jobs = server.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u);
    std::string expected = fixture("report_no_answers.txt");
    for (size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at))
        expected.erase(at, 1);
    EXPECT_EQ(jobs[0], expected + "\f");
    pane.send_keys({"x"});
    end_quiz();
}

// A whole run as a user takes it: identification, twenty answers typed (some
// right, some wrong, some with runs of blanks, two left empty, the repeat
// key), the score, then F2 and F1: the file and the printed bytes are the
// fixture's.
TEST_F(report_e2e, whole_run_saved_and_printed) {
    print_server server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    start("/n0 /s2", "", "", false,
          "CUPS_SERVER=" + shell_quote(server.socket_path()) + " TARVIK_PRINTER=raw");
    ASSERT_TRUE(pane.wait_for_text("Please Enter your Name:", 10s)) << pane.screen();
    pane.send_text("john smith");
    pane.send_keys({"Enter"});
    ASSERT_TRUE(pane.wait_for_text("Social Security", 10s)) << pane.screen();
    pane.send_text("123456789");
    pane.send_keys({"Enter"});
    ASSERT_TRUE(pane.wait_for_text("Is this correct (Y/N)?", 10s)) << pane.screen();
    pane.send_keys({"Enter"});
    answer_all({"c:",
                "PROMPT=$P$G",
                "dir  c:\\*.*",
                "CL",
                "d a t e",
                "",
                "mkdir \\quiz",
                "CD ..\\QUIZ",
                "copy ..\\doc\\test.doc c:test.doc",
                "REN TEST.DOC",
                "COPY QUIZ.DOC CON:",
                "DEL *.DOC",
                "cd..",
                "",
                "FORMAT  A:",
                "CHKDSK A: /F",
                nullptr,
                "diskcopy a: b:",
                "SET PATH",
                "SET  WP=C:\\WP"});
    EXPECT_TRUE(pane.wait_for_text("FINAL SCORE FOR JOHN SMITH (123-45-6789)")) << pane.screen();
    EXPECT_TRUE(pane.wait_for_text("Correct:  Total: 11 (55%)  Basic: 8 (61%)  Advanced: 3 (42%)"))
        << pane.screen();

    pane.send_keys({"F2"});
    expect_row25("Enter filename (F8=Cancel): JOHN_SMI.TK");
    pane.send_keys({"Enter"});
    expect_row25("File Saved.");
    pane.send_keys({"x"});
    ASSERT_TRUE(row25_shows(FULL_MENU)) << pane.screen();
    pane.send_keys({"F1"});
    expect_row25("Job Completed.");
    pane.send_keys({"x"});
    end_quiz();

    std::string expected = fixture("report_typed_run.txt");
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), expected);
    EXPECT_EQ(mode_of(c + "/JOHN_SMI.TK"), 0600);
    auto jobs = server.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u);
    for (size_t at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n", at))
        expected.erase(at, 1);
    EXPECT_EQ(jobs[0], expected + "\f");
}

// Printing at once (/s1) with no spooler to be had: the message at once, no
// hang, and a way out, which tells the caller that the report is missing.
TEST_F(report_e2e, no_printer_at_once) {
    start("/s1", "", "", false, "CUPS_SERVER=" + shell_quote(top.file("no-spooler")));
    reach_the_menu();
    expect_row25("Error detected: Printer Timed Out.");
    pane.send_keys({"x"});
    expect_row25("Enter=Try Again   F3=End Quiz");
    pane.send_keys({"Enter"});
    expect_row25("Error detected: Printer Timed Out.");
    pane.send_keys({"x"});
    expect_row25("Enter=Try Again   F3=End Quiz");
    pane.send_keys({"F3"});
    EXPECT_TRUE(pane.wait_for_text("rc=4", 10s)) << pane.screen();
}

// The quiz process and any helper it runs, while they live.
std::vector<pid_t> quiz_processes(pid_t root) {
    std::vector<pid_t> found;
    for (pid_t pid : process_tree(root))
        if (slurp("/proc/" + std::to_string(pid) + "/comm") == "tarvik\n")
            found.push_back(pid);
    return found;
}

bool all_gone(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        if (process_running(pid))
            return false;
    return true;
}

// A print server that takes the connection and never answers holds the
// printer check: "Please Wait..." is on the screen meanwhile, and a hang-up
// ends the program, its helper included, within 2 s.
TEST_F(report_e2e, a_silent_print_server_shows_please_wait_and_a_hangup_ends_it) {
    stalling_server silent;
    ASSERT_TRUE(silent.listening());
    start("/s2", "", "", false, "CUPS_SERVER=" + shell_quote(silent.socket_path()));
    reach_the_menu();
    ASSERT_TRUE(row25_shows(FULL_MENU)) << pane.screen();
    pane.send_keys({"F1"});
    ASSERT_TRUE(
        pane.wait_for([&] { return row(25).find("Please Wait...") != std::string::npos; }, 3s))
        << pane.screen();
    std::vector<pid_t> quiz;
    ASSERT_TRUE(pane.wait_for(
        [&] {
            quiz = quiz_processes(std::stoi(pane.query("#{pane_pid}")));
            return quiz.size() == 2; // the quiz and its helper talking to the server
        },
        3s));
    auto sent = std::chrono::steady_clock::now();
    kill(quiz[0], SIGHUP);
    EXPECT_TRUE(pane.wait_for([&] { return all_gone(quiz); }, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
    EXPECT_TRUE(pane.wait_for_text("rc=", 5s)) << pane.screen();
}

// A server that sends a byte every 3 s never lets a read time out: the
// check still answers within its deadline, and resizes during the wait do
// not stretch it; a key typed meanwhile is kept. SIGTERM during a wait ends
// the program at once.
TEST_F(report_e2e, a_trickling_print_server_times_out_in_time_and_sigterm_ends_it) {
    stalling_server trickling(3);
    ASSERT_TRUE(trickling.listening());
    start("/s2", "", "", false, "CUPS_SERVER=" + shell_quote(trickling.socket_path()));
    reach_the_menu();
    ASSERT_TRUE(row25_shows(FULL_MENU)) << pane.screen();
    pane.send_keys({"F1"});
    auto pressed = std::chrono::steady_clock::now();
    int size = 0;
    bool answered = pane.wait_for(
        [&] {
            ++size;
            pane.resize(size % 2 ? 90 : 80, size % 2 ? 27 : 25);
            return pane.screen().find("Error detected: Printer Timed Out.") != std::string::npos;
        },
        10s);
    EXPECT_TRUE(answered) << pane.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 7s);
    pane.resize(80, 25);
    expect_row25("Error detected: Printer Timed Out.");
    pane.send_keys({"x"});
    ASSERT_TRUE(row25_shows(FULL_MENU)) << pane.screen();

    // A key typed during the wait is kept, as a keyboard buffer keeps it: it
    // answers the pause that follows, and the menu comes back by itself.
    pane.send_keys({"F1"});
    ASSERT_TRUE(
        pane.wait_for([&] { return row(25).find("Please Wait...") != std::string::npos; }, 3s))
        << pane.screen();
    pane.send_keys({"x"});
    ASSERT_TRUE(pane.wait_for([&] { return row(25).find(FULL_MENU) != std::string::npos; }, 10s))
        << pane.screen();

    pane.send_keys({"F1"});
    ASSERT_TRUE(
        pane.wait_for([&] { return row(25).find("Please Wait...") != std::string::npos; }, 3s))
        << pane.screen();
    std::vector<pid_t> quiz = quiz_processes(std::stoi(pane.query("#{pane_pid}")));
    ASSERT_FALSE(quiz.empty());
    kill(quiz[0], SIGTERM);
    EXPECT_TRUE(pane.wait_for([&] { return all_gone(quiz); }, 2s));
    EXPECT_TRUE(pane.wait_for_text("rc=", 5s)) << pane.screen();
}

} // namespace
