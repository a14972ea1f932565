// The real program in tmux under the faults a terminal brings: the terminal
// going away, termination and crash signals, keys and bytes that must not end
// or break the quiz, resizes, and the terminal types the key table must serve.
// What tmux cannot present (sizes beyond its largest, a reader that stops
// reading, a non-blocking terminal) runs on a pseudo-terminal of the test's own.
#include "bench/pty_driver.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string TARVIK = TARVIK_BINARY;
const std::string PROBE = TARVIK_KEYPROBE;

constexpr const char* TITLE = "TARVIK Ver 2.2";
constexpr const char* NAME_PROMPT = "Please Enter your Name: ";
constexpr const char* CONFIRM_PROMPT = "Is this correct (Y/N)?";
constexpr const char* QUESTION_1 = "This is Question: 1";
constexpr const char* QUESTION_2 = "This is Question: 2";
constexpr const char* ANY_KEY = "Press Any Key to Continue.";
constexpr const char* REPORT_MENU = "F1=Print to PRN   F2=Print to File   F3=End Quiz";
constexpr const char* FILE_NAME_PROMPT = "Enter filename (F8=Cancel):";

// A process as /proc shows it: still running (a zombie that nobody reaps
// counts as gone), and the CPU time it has used.
struct process_sample {
    bool running = false;
    double cpu_seconds = 0;
};

process_sample sample_process(pid_t pid) {
    std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(name_end + 2));
    std::string state;
    fields >> state;
    std::string skip;
    for (int i = 0; i < 10; ++i) // ppid to cmajflt
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return {state != "Z" && state != "X",
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK))};
}

// The first child of `parent`; 0 if it has none.
pid_t child_of(pid_t parent) {
    std::vector<pid_t> tree = process_tree(parent);
    return tree.size() > 1 ? tree[1] : 0;
}

bool printable_ascii(const std::string& text) {
    for (char c : text)
        if (c < 32 || c > 126)
            return false;
    return true;
}

// The program in a pane, working in a directory of its own with its own
// temporary directory, so that any file it leaves can be seen.
class tarvik_pane {
  public:
    e2e_temp_dir home;
    tmux_pane pane;

    tarvik_pane() { mkdir(home.file("tmp").c_str(), 0700); }

    pane_options options(int width = 80, int height = 25) const {
        pane_options o;
        o.width = width;
        o.height = height;
        o.cwd = home.path;
        o.env = {"TMPDIR=" + home.file("tmp")};
        return o;
    }

    bool start(const std::vector<std::string>& args, const pane_options& o) {
        std::vector<std::string> command = {TARVIK};
        command.insert(command.end(), args.begin(), args.end());
        return pane.start(command, o);
    }

    pid_t pid() {
        std::string text = pane.query("#{pane_pid}");
        return text.empty() ? 0 : std::stoi(text);
    }

    std::string row(int n) {
        std::vector<std::string> rows = pane.lines();
        return n <= static_cast<int>(rows.size()) ? rows[n - 1] : "";
    }

    // The name field, columns 25 to 44 of row 3, after checking that the row
    // holds the prompt, twenty printable cells and the closing full stop.
    std::string name_field() {
        std::string r = row(3);
        EXPECT_EQ(r.rfind(NAME_PROMPT, 0), 0u) << r;
        EXPECT_EQ(r.size(), 45u) << r;
        EXPECT_TRUE(printable_ascii(r)) << r;
        if (r.size() != 45)
            return "<" + r + ">";
        EXPECT_EQ(r[44], '.') << r;
        std::string field = r.substr(24, 20);
        field.erase(field.find_last_not_of(' ') + 1);
        return field;
    }

    // The command line of question 1: the prompt "A>", then up to 70
    // printable cells from column 4.
    std::string command_line() {
        std::string r = row(2);
        EXPECT_EQ(r.rfind("A>", 0), 0u) << r;
        EXPECT_LE(r.size(), 73u) << r;
        EXPECT_TRUE(printable_ascii(r)) << r;
        return r.size() > 3 ? r.substr(3) : "";
    }

    // Started with /q /n1: the title, then the name field.
    void to_name_field() {
        ASSERT_TRUE(pane.wait_for_text(TITLE)) << pane.screen();
        pane.send_keys({"Enter"});
        ASSERT_TRUE(pane.wait_for_text(NAME_PROMPT)) << pane.screen();
    }

    // Then a name, the confirmation and the instruction page: question 1.
    void to_command_line() {
        to_name_field();
        pane.send_text("JOHN");
        pane.send_keys({"Enter"});
        ASSERT_TRUE(pane.wait_for_text(CONFIRM_PROMPT)) << pane.screen();
        pane.send_keys({"Enter"});
        ASSERT_TRUE(pane.wait_for_text("Instructions")) << pane.screen();
        pane.send_keys({"Enter"});
        ASSERT_TRUE(pane.wait_for_text(QUESTION_1)) << pane.screen();
    }

    // Started with /q /a /c /i /n3 /s2: every question answered with Enter, then
    // the final score and its report menu.
    void to_report_menu() {
        ASSERT_TRUE(pane.wait_for_text(QUESTION_1)) << pane.screen();
        pane.send_keys(std::vector<std::string>(40, "Enter"));
        ASSERT_TRUE(pane.wait_for_text(REPORT_MENU)) << pane.screen();
    }

    // Then F2: the report file name being edited.
    void to_file_name() {
        to_report_menu();
        pane.send_keys({"F2"});
        ASSERT_TRUE(pane.wait_for_text(FILE_NAME_PROMPT)) << pane.screen();
    }

    // Nothing in the working directory but the empty temporary directory.
    std::vector<std::string> files_left() {
        std::vector<std::string> left;
        std::error_code error;
        for (const auto& e : fs::recursive_directory_iterator(home.path, error))
            if (e.path() != fs::path(home.file("tmp")))
                left.push_back(e.path().lexically_relative(home.path).string());
        return left;
    }
};

enum class place { question, name_field, report_menu, file_name };

std::vector<std::string> options_for(place where) {
    if (where == place::report_menu || where == place::file_name)
        return {"/q", "/a", "/c", "/i", "/n3", "/s2"};
    return {"/q", "/n1"};
}
enum class fault { kill_server, kill_server_hangup_ignored, hangup, terminate };

TEST(terminal_faults, program_ends_promptly_and_quietly_when_the_terminal_goes) {
    struct {
        const char* name;
        place where;
        fault what;
    } cases[] = {
        {"kill-server at a question", place::question, fault::kill_server},
        {"kill-server at the name field", place::name_field, fault::kill_server},
        {"kill-server, SIGHUP ignored, at a question", place::question,
         fault::kill_server_hangup_ignored},
        {"kill-server, SIGHUP ignored, at the name field", place::name_field,
         fault::kill_server_hangup_ignored},
        {"SIGHUP at a question", place::question, fault::hangup},
        {"SIGHUP at the name field", place::name_field, fault::hangup},
        {"SIGTERM at a question", place::question, fault::terminate},
        {"SIGTERM at the name field", place::name_field, fault::terminate},
        {"kill-server at the report menu", place::report_menu, fault::kill_server},
        {"SIGHUP at the report menu", place::report_menu, fault::hangup},
        {"SIGTERM at the report menu", place::report_menu, fault::terminate},
        {"kill-server at the report file name", place::file_name, fault::kill_server},
        {"SIGHUP at the report file name", place::file_name, fault::hangup},
        {"SIGTERM at the report file name", place::file_name, fault::terminate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarvik_pane t;
        // The exit status is taken from a shell that waits for the program:
        // tmux 3.3 now and then never collects the status of a pane's process.
        std::vector<std::string> command = {TARVIK};
        for (const std::string& option : options_for(c.where))
            command.push_back(option);
        if (c.what == fault::kill_server_hangup_ignored) {
            std::string line = "trap '' HUP; exec";
            for (const std::string& word : command)
                line += " " + shell_quote(word);
            ASSERT_TRUE(t.pane.start_shell(line, t.options()));
        } else {
            ASSERT_TRUE(t.pane.start_recorded(command, t.options()));
        }
        switch (c.where) {
        case place::question:
            t.to_command_line();
            break;
        case place::name_field:
            t.to_name_field();
            break;
        case place::report_menu:
            t.to_report_menu();
            break;
        case place::file_name:
            t.to_file_name();
            break;
        }
        if (::testing::Test::HasFatalFailure())
            return;
        pid_t pid = c.what == fault::kill_server_hangup_ignored ? t.pid() : child_of(t.pid());
        ASSERT_GT(pid, 0);
        process_sample before = sample_process(pid);
        ASSERT_TRUE(before.running);

        auto start = std::chrono::steady_clock::now();
        switch (c.what) {
        case fault::kill_server:
        case fault::kill_server_hangup_ignored:
            t.pane.tmux({"kill-server"});
            break;
        case fault::hangup:
            kill(pid, SIGHUP);
            break;
        case fault::terminate:
            kill(pid, SIGTERM);
            break;
        }
        process_sample last = before;
        bool gone = t.pane.wait_for(
            [&] {
                process_sample now = sample_process(pid);
                if (now.cpu_seconds > 0)
                    last = now;
                return !now.running;
            },
            2s);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(gone) << "still running after 2 s";
        if (!gone)
            kill(pid, SIGKILL);
        EXPECT_LT(last.cpu_seconds - before.cpu_seconds, 0.5)
            << "CPU time in " << std::chrono::duration<double>(took).count() << " s";
        if (c.what == fault::hangup || c.what == fault::terminate) {
            EXPECT_EQ(t.pane.wait_recorded(), 3);
        }
        EXPECT_EQ(t.files_left(), std::vector<std::string>());
    }
}

TEST(terminal_faults, terminal_settings_come_back_after_any_end) {
    struct {
        const char* name;
        int signal; // 0: a normal end
        int status;
    } cases[] = {
        {"normal end", 0, 0},
        {"SIGTERM", SIGTERM, 3},
        {"SIGHUP", SIGHUP, 3},
        {"SIGQUIT", SIGQUIT, 3},
        {"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
        // Signals nobody sends on purpose but whose default would end us raw.
        {"SIGUSR1", SIGUSR1, 3},
        {"SIGUSR2", SIGUSR2, 3},
        {"SIGALRM", SIGALRM, 3},
        {"SIGVTALRM", SIGVTALRM, 3},
        {"SIGPROF", SIGPROF, 3},
        {"SIGXCPU", SIGXCPU, 3},
        {"SIGIO", SIGIO, 3},
        {"a real-time signal", SIGRTMIN + 3, 3},
        {"SIGSYS", SIGSYS, 128 + SIGSYS},
        {"SIGTRAP", SIGTRAP, 128 + SIGTRAP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarvik_pane t;
        // No title, identification or instructions, one run, no report: the
        // quiz starts at question 1 and ends at the final score.
        ASSERT_TRUE(
            t.pane.start_recorded({TARVIK, "/q", "/c", "/i", "/n3", "/a", "/s3"}, t.options()));
        ASSERT_TRUE(t.pane.wait_for_text(QUESTION_1)) << t.pane.screen();
        if (c.signal == 0) {
            // Enter at each question and at each pause, more than enough, then
            // F3, the only key that leaves the final score without a report.
            std::vector<std::string> keys(50, "Enter");
            keys.push_back("F3");
            t.pane.send_keys(keys);
        } else {
            // The pane runs the recording shell; the program is its child.
            pid_t program = child_of(t.pid());
            ASSERT_GT(program, 0);
            kill(program, c.signal);
        }
        EXPECT_EQ(t.pane.wait_recorded(10s), c.status) << t.pane.screen();
        ASSERT_TRUE(t.pane.wait_for_text("rc=" + std::to_string(c.status))) << t.pane.screen();
        std::string screen = t.pane.screen();
        EXPECT_NE(screen.find(SHELL_SCREEN_MARK), std::string::npos) << screen;
        EXPECT_EQ(screen.find("This is Question"), std::string::npos) << screen;
        EXPECT_FALSE(t.pane.stty_before().empty());
        EXPECT_EQ(t.pane.stty_after(), t.pane.stty_before());
        EXPECT_EQ(t.files_left(), std::vector<std::string>());
    }
}

// Curses keeps only part of a window taller than it needs and sets its scroll
// region to that part: the shell must get the whole window back.
TEST(terminal_faults, a_tall_window_gets_its_whole_scroll_region_back) {
    for (bool terminated : {false, true}) {
        SCOPED_TRACE(terminated ? "SIGTERM" : "normal end");
        tarvik_pane t;
        ASSERT_TRUE(t.pane.start_recorded({TARVIK, "/q", "/c", "/i", "/n3", "/a", "/s3"},
                                          t.options(100, 300)));
        ASSERT_TRUE(t.pane.wait_for_text(QUESTION_1)) << t.pane.screen();
        EXPECT_NE(t.pane.query("#{scroll_region_lower}"), "299");
        if (terminated) {
            kill(child_of(t.pid()), SIGTERM);
        } else {
            std::vector<std::string> keys(50, "Enter");
            keys.push_back("F3");
            t.pane.send_keys(keys);
        }
        EXPECT_EQ(t.pane.wait_recorded(10s), terminated ? 3 : 0) << t.pane.screen();
        EXPECT_EQ(t.pane.query("#{scroll_region_upper} #{scroll_region_lower}"), "0 299");
    }
}

// A broken pipe or the file-size limit is an error for the write that met it,
// not an end: the quiz goes on.
TEST(terminal_faults, broken_pipe_and_file_size_signals_are_ignored) {
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        tarvik_pane t;
        ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
        ASSERT_NO_FATAL_FAILURE(t.to_command_line());
        kill(t.pid(), sig);
        t.pane.send_text("dir");
        EXPECT_TRUE(t.pane.wait_for([&] { return t.row(2) == "A> dir"; })) << t.pane.screen();
        EXPECT_TRUE(t.pane.running());
    }
}

// A save that meets the file-size limit (ulimit -f) fails as any failed write
// does: the message, no partial file, and the quiz goes on.
TEST(terminal_faults, file_size_limit_during_a_save) {
    tarvik_pane t;
    std::string line = "ulimit -f 1; exec";
    for (const std::string& word : {TARVIK, std::string("/q"), std::string("/a"), std::string("/c"),
                                    std::string("/i"), std::string("/n3"), std::string("/s2")})
        line += " " + shell_quote(word);
    ASSERT_TRUE(t.pane.start_shell(line, t.options()));
    ASSERT_NO_FATAL_FAILURE(t.to_file_name());
    for (int i = 0; i < 50; ++i)
        t.pane.send_keys({"DC"});
    t.pane.send_text("R.TK");
    t.pane.send_keys({"Enter"});
    EXPECT_TRUE(t.pane.wait_for([&] {
        return t.row(25).find("Error Writing File.  File Not Saved.") != std::string::npos;
    })) << t.pane.screen();
    EXPECT_TRUE(t.pane.running());
    EXPECT_EQ(t.files_left(), std::vector<std::string>());
}

// An xterm outside tmux is asked for 80 x 25 at the start; a termination must
// give its own size back, also when colour was refused and the monochrome
// mode was set in a second attempt (which sets 25 rows once more). script(1)
// records what the program wrote; tmux itself ignores the requests, so the
// pane is made 25 rows by hand once the program has asked.
TEST(terminal_faults, window_size_given_back_after_a_termination) {
    struct {
        const char* name;
        const char* env;
    } cases[] = {{"colour", ""}, {"monochrome fallback", "NO_COLOR=1 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarvik_pane t;
        std::string typescript = t.home.file("typescript");
        std::string program = "env -u TMUX TERM=xterm " + std::string(c.env) + shell_quote(TARVIK);
        std::string script = "timeout --foreground 60 script -q -e -c " + shell_quote(program) +
                             " " + shell_quote(typescript) + "; echo rc=$? done; exec sleep 3600";
        ASSERT_TRUE(t.pane.start_shell(script, t.options(80, 24)));
        ASSERT_TRUE(t.pane.wait_for_text("80x24")) << t.pane.screen();
        t.pane.resize(80, 25);
        ASSERT_TRUE(t.pane.wait_for_text(TITLE)) << t.pane.screen();
        pid_t tarvik = 0;
        for (pid_t pid : process_tree(t.pid()))
            if (read_text_file("/proc/" + std::to_string(pid) + "/comm") == "tarvik\n")
                tarvik = pid;
        ASSERT_GT(tarvik, 0);
        kill(tarvik, SIGTERM);
        ASSERT_TRUE(t.pane.wait_for_text("rc=3 done")) << t.pane.screen();
        std::string written = read_text_file(typescript);
        size_t ask = written.find("\033[8;25;80t");
        ASSERT_NE(ask, std::string::npos);
        size_t give_back = written.find("\033[8;", ask + 1);
        ASSERT_NE(give_back, std::string::npos);
        EXPECT_EQ(written.substr(give_back, 10), "\033[8;24;80t");
    }
}

// Input that is no key of the editors, or a flood of them.
struct hostile_input {
    const char* name;
    std::function<void(tmux_pane&)> send;
    // The printable keys it amounts to; nullptr: a paste too long to follow.
    const char* typed;
};

std::string ten_kb_paste() {
    std::string text;
    const std::string piece = "copy a:*.* c:\\quiz /v \xC3\xA9t\xC3\xA9 [x] 0123456789 ";
    while (text.size() < 10 * 1024)
        text += piece;
    return text;
}

std::vector<hostile_input> hostile_inputs() {
    auto keys = [](std::vector<std::string> k) { return [k](tmux_pane& p) { p.send_keys(k); }; };
    auto bytes = [](std::string b, bool bracketed = false) {
        return [b, bracketed](tmux_pane& p) { p.paste_bytes(b, bracketed); };
    };
    std::string digits80(80, '7');
    return {
        {"Ctrl-C", keys({"C-c"}), ""},
        {"Ctrl-\\", keys({"C-\\"}), ""},
        {"Ctrl-Z", keys({"C-z"}), ""},
        {"Ctrl-S", keys({"C-s"}), ""},
        // Alone, with nothing after it within the wait.
        {"lone Esc", [](tmux_pane& p) { p.type_keys({"Escape"}); }, ""},
        {"NUL bytes", bytes(std::string("\0\0\0\0", 4)), ""},
        {"10 KB paste", bytes(ten_kb_paste()), nullptr},
        {"10 KB bracketed paste", bytes(ten_kb_paste(), true), nullptr},
        {"paste markers", bytes("\033[200~\033[201~"), ""},
        {"80-digit CSI parameter", bytes("\033[" + digits80 + "~\033[" + digits80 + "A"), ""},
        // Ctrl-C breaks off a sequence that never ends, and is a key.
        {"unterminated CSI",
         [](tmux_pane& p) {
             p.paste_bytes("\033[1;5");
             p.send_keys({"C-c"});
         },
         ""},
        {"reports and modified keys", bytes("\033[I\033[O\033[1;5A\033[15;2~\033[1;3P"), ""},
        // Only the byte that broke a character is a key: "(".
        {"invalid UTF-8", bytes("\xff\xfe\xc3\x28\xed\xa0\x80\xf4\x90\x80\x80\xc0\xaf\x80"), "("},
    };
}

TEST(hostile_keys, at_the_title_screen) {
    for (const hostile_input& input : hostile_inputs()) {
        SCOPED_TRACE(input.name);
        tarvik_pane t;
        ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
        ASSERT_TRUE(t.pane.wait_for_text(TITLE)) << t.pane.screen();
        input.send(t.pane);
        // A key leaves the title; what is no key leaves it standing, and
        // Enter leaves it then. A paste goes on into the name field.
        t.pane.send_keys({"Enter"});
        if (input.typed == nullptr) {
            ASSERT_TRUE(t.pane.wait_for_text(CONFIRM_PROMPT)) << t.pane.screen();
            t.name_field();
            continue;
        }
        ASSERT_TRUE(t.pane.wait_for_text(NAME_PROMPT)) << t.pane.screen();
        t.pane.send_text("ann");
        t.pane.send_keys({"Enter"});
        ASSERT_TRUE(t.pane.wait_for_text(CONFIRM_PROMPT)) << t.pane.screen();
        EXPECT_EQ(t.name_field(), "ANN");
    }
}

TEST(hostile_keys, at_the_name_field) {
    for (const hostile_input& input : hostile_inputs()) {
        SCOPED_TRACE(input.name);
        tarvik_pane t;
        ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
        ASSERT_NO_FATAL_FAILURE(t.to_name_field());
        input.send(t.pane);
        t.pane.send_text("q");
        t.pane.send_keys({"Enter"});
        ASSERT_TRUE(t.pane.wait_for_text(CONFIRM_PROMPT)) << t.pane.screen();
        std::string field = t.name_field();
        if (input.typed != nullptr) {
            EXPECT_EQ(field, std::string(input.typed) + "Q");
        }
        t.pane.send_keys({"Enter"});
        EXPECT_TRUE(t.pane.wait_for_text("Instructions")) << t.pane.screen();
    }
}

TEST(hostile_keys, at_the_command_line) {
    for (const hostile_input& input : hostile_inputs()) {
        SCOPED_TRACE(input.name);
        tarvik_pane t;
        ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
        ASSERT_NO_FATAL_FAILURE(t.to_command_line());
        t.pane.send_text("cd");
        input.send(t.pane);
        t.pane.send_text("Q");
        t.pane.send_keys({"Enter"});
        ASSERT_TRUE(t.pane.wait_for_text(ANY_KEY)) << t.pane.screen();
        std::string line = t.command_line();
        // Esc blanks the line, so only what follows it stays.
        if (std::string(input.name) == "lone Esc") {
            EXPECT_EQ(line, "Q");
        } else if (input.typed != nullptr) {
            EXPECT_EQ(line, "cd" + std::string(input.typed) + "Q");
        }
        t.pane.send_keys({"Enter"});
        EXPECT_TRUE(t.pane.wait_for_text(QUESTION_2)) << t.pane.screen();
    }
}

// The report file name: 50 cells from column 29 of row 25. F8 leaves it for
// the menu, which must still answer.
TEST(hostile_keys, at_the_report_file_name) {
    for (const hostile_input& input : hostile_inputs()) {
        SCOPED_TRACE(input.name);
        tarvik_pane t;
        ASSERT_TRUE(t.start(options_for(place::file_name), t.options()));
        ASSERT_NO_FATAL_FAILURE(t.to_file_name());
        input.send(t.pane);
        t.pane.send_text("Q");
        ASSERT_TRUE(t.pane.wait_for([&] {
            std::string r = t.row(25);
            return r.find('Q') != std::string::npos && r.rfind(FILE_NAME_PROMPT, 0) == 0;
        })) << t.pane.screen();
        std::string r = t.row(25);
        EXPECT_LE(r.size(), 78u) << r;
        EXPECT_TRUE(printable_ascii(r)) << r;
        t.pane.send_keys({"F8"});
        ASSERT_TRUE(t.pane.wait_for_text(REPORT_MENU)) << t.pane.screen();
        t.pane.send_keys({"F3"});
        EXPECT_TRUE(t.pane.wait_for([&] { return !t.pane.running(); })) << t.pane.screen();
        EXPECT_EQ(t.files_left(), std::vector<std::string>());
    }
}

TEST(resize, too_small_shows_the_notice_and_large_enough_the_same_screen) {
    tarvik_pane t;
    ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
    ASSERT_NO_FATAL_FAILURE(t.to_command_line());
    t.pane.send_text("dir");
    ASSERT_TRUE(t.pane.wait_for([&] { return t.row(2) == "A> dir"; })) << t.pane.screen();
    std::string screen = t.pane.screen();

    // 1x1 has room for one cell, which curses cannot paint there: the notice
    // of 20x5 before it must still go, leaving the cell blank.
    struct {
        int width, height;
        const char* shows; // a text of the notice; "": blank; nullptr: the quiz screen
    } sizes[] = {{20, 5, "20x5"},   {1, 1, ""},         {80, 25, nullptr}, {79, 25, "79x25"},
                 {80, 24, "80x24"}, {132, 50, nullptr}, {25, 80, "25x80"}, {80, 25, nullptr}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        t.pane.resize(s.width, s.height);
        if (s.shows != nullptr && s.shows[0] == '\0') {
            EXPECT_TRUE(t.pane.wait_for([&] {
                return t.pane.lines() == std::vector<std::string>{""};
            })) << ::testing::PrintToString(t.pane.lines());
        } else if (s.shows != nullptr) {
            EXPECT_TRUE(t.pane.wait_for_text(s.shows)) << t.pane.screen();
            EXPECT_EQ(t.pane.screen().find("A> dir"), std::string::npos);
        } else {
            EXPECT_TRUE(t.pane.wait_for([&] {
                std::vector<std::string> rows = t.pane.lines();
                return static_cast<int>(rows.size()) == s.height && rows.at(1) == "A> dir" &&
                       rows.at(24).rfind("Questions answered: 0", 0) == 0;
            })) << t.pane.screen();
        }
        EXPECT_TRUE(t.pane.running());
    }
    EXPECT_EQ(t.pane.screen(), screen);
    t.pane.send_text(" /w");
    EXPECT_TRUE(t.pane.wait_for([&] { return t.row(2) == "A> dir /w"; })) << t.pane.screen();
}

// A window that cannot grow: the notice says how to leave, and Ctrl-C there
// ends the quiz with the terminal given back. At the quiz Ctrl-C is a key.
TEST(resize, ctrl_c_leaves_from_the_size_notice) {
    tarvik_pane t;
    ASSERT_TRUE(t.pane.start_recorded({TARVIK, "/q", "/n1"}, t.options(80, 24)));
    ASSERT_TRUE(t.pane.wait_for_text("this one is 80x24.")) << t.pane.screen();
    std::vector<std::string> rows = t.pane.lines();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Tarvik needs an 80x25 terminal;");
    EXPECT_EQ(rows[1], "this one is 80x24.");
    EXPECT_EQ(rows[2], "Make it larger, or press Ctrl-C to leave.");
    t.pane.send_keys({"C-c"});
    EXPECT_EQ(t.pane.wait_recorded(), 3) << t.pane.screen();
    ASSERT_TRUE(t.pane.wait_for_text("rc=3")) << t.pane.screen();
    std::string screen = t.pane.screen();
    EXPECT_NE(screen.find(SHELL_SCREEN_MARK), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Tarvik needs"), std::string::npos) << screen;
    EXPECT_EQ(t.pane.stty_after(), t.pane.stty_before());

    tarvik_pane quiz;
    ASSERT_TRUE(quiz.start({"/q", "/n1"}, quiz.options(80, 24)));
    ASSERT_TRUE(quiz.pane.wait_for_text("80x24")) << quiz.pane.screen();
    quiz.pane.resize(80, 25);
    ASSERT_TRUE(quiz.pane.wait_for_text(TITLE)) << quiz.pane.screen();
    quiz.pane.send_keys({"C-c"});
    EXPECT_TRUE(quiz.pane.wait_for_text(NAME_PROMPT)) << quiz.pane.screen();
    EXPECT_TRUE(quiz.pane.running());
}

TEST(resize, a_storm_of_resizes_while_typing) {
    tarvik_pane t;
    ASSERT_TRUE(t.start({"/q", "/n1"}, t.options()));
    ASSERT_NO_FATAL_FAILURE(t.to_command_line());

    // 200 resizes in one go, among sizes that fit, with a key after every
    // tenth: every key arrives.
    const std::pair<int, int> fitting[] = {{80, 25}, {100, 30}, {132, 50}, {81, 26}, {90, 25}};
    std::vector<std::string> args;
    std::string typed;
    for (int i = 0; i < 200; ++i) {
        auto [w, h] = fitting[i % 5];
        args.insert(args.end(), {"resize-window", "-t", "t", "-x", std::to_string(w), "-y",
                                 std::to_string(h), ";"});
        if (i % 10 == 9) {
            char c = static_cast<char>('a' + i / 10);
            typed += c;
            args.insert(args.end(), {"send-keys", "-t", "t", "-l", std::string(1, c), ";"});
        }
    }
    args.insert(args.end(), {"resize-window", "-t", "t", "-x", "80", "-y", "25"});
    t.pane.tmux(args);
    EXPECT_TRUE(t.pane.wait_for([&] { return t.row(2) == "A> " + typed; }, 10s)) << t.pane.screen();

    // 200 more among sizes too small as well: the notice comes and goes.
    const std::pair<int, int> mixed[] = {{1, 1}, {80, 25}, {20, 5}, {132, 50}, {79, 25}, {80, 24}};
    args.clear();
    for (int i = 0; i < 200; ++i) {
        auto [w, h] = mixed[i % 6];
        args.insert(args.end(), {"resize-window", "-t", "t", "-x", std::to_string(w), "-y",
                                 std::to_string(h), ";"});
    }
    args.insert(args.end(), {"resize-window", "-t", "t", "-x", "40", "-y", "10"});
    t.pane.tmux(args);
    EXPECT_TRUE(t.pane.wait_for_text("40x10", 10s)) << t.pane.screen();
    t.pane.resize(80, 25);
    EXPECT_TRUE(t.pane.wait_for([&] { return t.row(2) == "A> " + typed; }, 10s)) << t.pane.screen();
    EXPECT_TRUE(t.pane.running());
    t.pane.send_keys({"Enter"});
    EXPECT_TRUE(t.pane.wait_for_text(ANY_KEY)) << t.pane.screen();
}

// The key probe under each terminal type tmux can present: the key table
// built from that type's terminfo entry decodes what tmux sends for its keys,
// and the sequences that the type's own terminals send (its terminfo entry,
// as tput gives it), written to the probe as they are.
TEST(terminal_types, keys_arrive_as_pc_codes_under_each_type) {
    const std::pair<const char*, const char*> keys[] = {
        {"F1", "0 59"},    {"F2", "0 60"},    {"F3", "0 61"},      {"F4", "0 62"},
        {"F5", "0 63"},    {"F6", "0 64"},    {"F7", "0 65"},      {"F8", "0 66"},
        {"F9", "0 67"},    {"F10", "0 68"},   {"F11", "0 133"},    {"F12", "0 134"},
        {"Home", "0 71"},  {"End", "0 79"},   {"Up", "0 72"},      {"Down", "0 80"},
        {"Left", "0 75"},  {"Right", "0 77"}, {"IC", "0 82"},      {"DC", "0 83"},
        {"PPage", "0 73"}, {"NPage", "0 81"}, {"BTab", "0 15"},    {"Escape", "27"},
        {"C-c", "3"},      {"BSpace", "8"},   {"Enter", "13"},     {"Tab", "9"},
        {"z", "122"},      {"S-F3", "0 86"},  {"C-Left", "0 115"}, {"M-Up", "0 152"},
    };
    const std::pair<const char*, const char*> capabilities[] = {
        {"kf1", "0 59"},   {"kf2", "0 60"},   {"kf3", "0 61"},   {"kf4", "0 62"},
        {"kf5", "0 63"},   {"kf6", "0 64"},   {"kf7", "0 65"},   {"kf8", "0 66"},
        {"kf9", "0 67"},   {"kf10", "0 68"},  {"kf11", "0 133"}, {"kf12", "0 134"},
        {"khome", "0 71"}, {"kend", "0 79"},  {"kcuu1", "0 72"}, {"kcud1", "0 80"},
        {"kcub1", "0 75"}, {"kcuf1", "0 77"}, {"kich1", "0 82"}, {"kdch1", "0 83"},
        {"kpp", "0 73"},   {"knp", "0 81"},   {"kcbt", "0 15"},
    };
    for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt220"}) {
        SCOPED_TRACE(term);
        tmux_pane pane;
        pane_options options;
        options.term = term;
        ASSERT_TRUE(pane.start({PROBE}, options));
        ASSERT_TRUE(pane.wait_for_text("KEY PROBE")) << pane.screen();
        int count = 0;
        auto expect_codes = [&](const std::function<void()>& send, const std::string& what,
                                const char* codes) {
            send();
            std::string want = "count=" + std::to_string(++count);
            bool counted = pane.wait_for([&] { return pane.lines().at(2) == want; });
            std::string last = pane.lines().at(3);
            EXPECT_TRUE(counted) << what << ": " << pane.lines().at(2);
            EXPECT_EQ(last.substr(last.find('=') + 1), codes) << what;
            return counted;
        };
        for (const auto& key : keys)
            if (!expect_codes([&] { pane.send_keys({key.first}); }, key.first, key.second))
                break;
        ++count; // Alt with a character: Esc, then the character
        expect_codes([&] { pane.send_keys({"M-a"}); }, "M-a", "97");
        int sent = 0;
        for (const auto& capability : capabilities) {
            int status = 0;
            std::string bytes = run_program({"tput", "-T", term, capability.first}, &status);
            if (status != 0 || bytes.empty())
                continue; // the type has no such key
            ++sent;
            if (!expect_codes([&] { pane.paste_bytes(bytes); },
                              std::string(capability.first) + " " + ::testing::PrintToString(bytes),
                              capability.second))
                break;
        }
        EXPECT_GE(sent, 15);
    }
}

// The title screen and a question screen in the colours of the scheme the
// display allows: light cyan title, light blue credits, white on blue
// message section in colour; grey on black (bright through bold) without.
TEST(terminal_types, colour_scheme_follows_the_display) {
    struct look {
        int fg, bg;
        bool bold;
    };
    struct {
        const char* name;
        const char* term;
        std::vector<std::string> env;
        std::vector<std::string> args;
        look title, credit, any_key, status;
    } cases[] = {
        {"16 colours",
         "tmux-256color",
         {},
         {},
         {14, 0, false},
         {12, 0, false},
         {15, 0, false},
         {15, 4, false}},
        {"8 colours", "screen", {}, {}, {6, 0, true}, {4, 0, true}, {7, 0, true}, {7, 4, true}},
        {"no colours", "vt100", {}, {}, {7, 0, false}, {7, 0, false}, {7, 0, true}, {7, 0, false}},
        {"NO_COLOR",
         "tmux-256color",
         {"NO_COLOR=1"},
         {},
         {7, 0, false},
         {7, 0, false},
         {7, 0, true},
         {7, 0, false}},
        {"/m",
         "tmux-256color",
         {},
         {"/m"},
         {7, 0, false},
         {7, 0, false},
         {15, 0, false},
         {7, 0, false}},
    };
    auto check = [](const pane_cell& cell, const look& want, const char* what) {
        // Default colours stand for grey on black.
        int fg = cell.fg == -1 ? 7 : cell.fg;
        int bg = cell.bg == -1 ? 0 : cell.bg;
        EXPECT_EQ(fg, want.fg) << what;
        EXPECT_EQ(bg, want.bg) << what;
        EXPECT_EQ(cell.bold, want.bold) << what;
        EXPECT_FALSE(cell.reverse) << what;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarvik_pane t;
        pane_options o = t.options();
        o.term = c.term;
        o.env.insert(o.env.end(), c.env.begin(), c.env.end());
        std::vector<std::string> args = {"/q", "/n3", "/i"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(t.start(args, o));
        ASSERT_TRUE(t.pane.wait_for_text(TITLE)) << t.pane.screen();
        auto cells = t.pane.cells();
        auto cell_of = [&](const std::string& text) -> const pane_cell& {
            static const pane_cell none;
            for (auto& r : cells) {
                std::string joined;
                for (auto& cell : r)
                    joined += cell.ch;
                size_t at = joined.find(text);
                if (at != std::string::npos && at < r.size())
                    return r[at];
            }
            ADD_FAILURE() << "no " << text;
            return none;
        };
        check(cell_of(TITLE), c.title, "title");
        check(cell_of("A quiz"), c.credit, "credit line");
        check(cell_of(ANY_KEY), c.any_key, "pause prompt");
        t.pane.send_keys({"Enter"});
        ASSERT_TRUE(t.pane.wait_for_text(QUESTION_1)) << t.pane.screen();
        cells = t.pane.cells();
        check(cell_of("Questions answered"), c.status, "status line");
        ASSERT_GE(cells.size(), 25u);
        // tmux leaves out blanks in the default colours at the end of a row.
        if (cells[24].size() < 80) {
            EXPECT_EQ(c.status.bg, 0);
            continue;
        }
        // A blank of the painted section shows only the section's background
        // (its foreground is whatever saves a colour change).
        const pane_cell& blank = cells[24][79];
        EXPECT_EQ(blank.bg == -1 ? 0 : blank.bg, c.status.bg) << "row 25, column 80";
        EXPECT_FALSE(blank.reverse) << "row 25, column 80";
    }
}

// A terminal that cannot place the cursor is no display for the quiz: the
// video failure lines and exit code 2, the terminal untouched.
TEST(terminal_types, a_terminal_without_cursor_addressing_refuses_the_display) {
    tarvik_pane t;
    pane_options o = t.options();
    o.term = "dumb";
    ASSERT_TRUE(t.pane.start_recorded({TARVIK}, o));
    EXPECT_EQ(t.pane.wait_recorded(), 2) << t.pane.screen();
    ASSERT_TRUE(t.pane.wait_for_text("rc=2")) << t.pane.screen();
    std::string screen = t.pane.screen();
    EXPECT_NE(screen.find("tarvik: could not set video mode\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(SHELL_SCREEN_MARK), std::string::npos) << screen;
    EXPECT_EQ(t.pane.stty_after(), t.pane.stty_before());
}

// Keys from a terminal but the screen into a file: no display either, and
// nothing but the failure lines goes into the file (no window-size request,
// no terminal set-up).
TEST(terminal_types, output_into_a_file_is_no_display) {
    tarvik_pane t;
    pane_options o = t.options();
    o.term = "xterm";
    ASSERT_TRUE(t.pane.start_shell("env -u TMUX " + shell_quote(TARVIK) + " > " +
                                       shell_quote(t.home.file("out")) +
                                       "; echo rc=$? done; exec sleep 3600",
                                   o));
    ASSERT_TRUE(t.pane.wait_for_text("rc=2 done")) << t.pane.screen();
    EXPECT_EQ(read_text_file(t.home.file("out")),
              "tarvik: could not set video mode\n"
              "         Tarvik should work in both color and monochrome modes.\n"
              "         Please call or write the author with information about\n"
              "         your particular video adapter.\n");
}

// The quiz on a pseudo-terminal of the test's own, for what tmux cannot do:
// sizes beyond its largest, a reader that stops reading, a terminal left
// non-blocking. A shell around it records the terminal settings before and
// after, the exit status and the terminal's file status flags once it ended.
class quiz_pty {
  public:
    bench::pty_run run;

    ~quiz_pty() {
        if (pid_t p = program(); p > 0)
            kill(p, SIGTERM);
        bench::finish(run, 2s);
    }

    bool start(int rows, int cols, bool nonblocking = false) {
        std::string command = shell_quote(TARVIK) + " /q /a /c /i /n3 /s2";
        bench::pty_setup setup;
        setup.argv = {"/bin/sh", "-c",
                      "stty -g > before; " + command +
                          "; echo $? > rc; stty -g > after; grep flags /proc/$$/fdinfo/0 > flags"};
        setup.env = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                     "ASAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/asan",
                     "UBSAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/ubsan"};
        setup.rows = static_cast<unsigned short>(rows);
        setup.cols = static_cast<unsigned short>(cols);
        setup.nonblocking = nonblocking;
        std::string error;
        bool started = bench::start(run, setup, error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    // The text has come and the program has gone quiet.
    bool shows(const std::string& text, std::chrono::milliseconds deadline = 10s) {
        return bench::settle(run, 100ms, deadline, text) == bench::settled::quiet;
    }

    void resize(int rows, int cols) {
        winsize size = {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(run.master, TIOCSWINSZ, &size);
    }

    pid_t program() { return child_of(run.pid); }
    std::string file(const std::string& name) { return read_text_file(run.workdir + "/" + name); }
};

// Peak resident memory of a process in KB, from /proc.
long peak_memory_kb(pid_t pid) {
    std::istringstream status(read_text_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Sizes beyond curses' 16-bit sizes, and a window as large as tmux makes
// them, during a question and from the start: the quiz keeps to a small part
// of it, answers keys at once and comes back at 80 x 25.
TEST(huge_terminal, sizes_curses_cannot_hold_and_huge_windows) {
    struct {
        const char* name;
        int rows, cols;
        bool from_start;
    } cases[] = {
        {"40000 rows", 40000, 80, false},
        {"65535 x 65535", 65535, 65535, false},
        {"10000 x 10000", 10000, 10000, false},
        {"65535 x 65535 from the start", 65535, 65535, true},
        {"40000 columns, 24 rows", 24, 40000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quiz_pty q;
        ASSERT_TRUE(c.from_start ? q.start(c.rows, c.cols) : q.start(25, 80));
        ASSERT_TRUE(q.shows(QUESTION_1)) << bench::plain_text(q.run.output);
        pid_t program = q.program();
        ASSERT_GT(program, 0);
        if (!c.from_start) {
            q.resize(c.rows, c.cols);
            // The redraw for the new size, or the notice naming it.
            bench::settle(q.run, 200ms, 10s);
        }
        ASSERT_TRUE(process_running(program)) << bench::describe_status(q.run.status);
        // The whole window would take gigabytes.
        EXPECT_LT(peak_memory_kb(program), 100 * 1024);
        if (c.rows < 25) {
            EXPECT_NE(bench::plain_text(q.run.output).find("this one is 40000x24."),
                      std::string::npos);
        } else {
            auto asked = std::chrono::steady_clock::now();
            bench::send(q.run, "d");
            EXPECT_EQ(bench::settle(q.run, 50ms, 1s, "d"), bench::settled::quiet)
                << "no answer to a key within a second";
            EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        }
        q.resize(25, 80);
        EXPECT_TRUE(q.shows(QUESTION_1)) << bench::plain_text(q.run.output);
        EXPECT_TRUE(process_running(program));
    }
}

// A terminal whose reader has stopped (a stopped emulator, a stalled
// connection): output backs up until the program blocks. It must not spin,
// also on a terminal left non-blocking, and a termination must end it
// promptly with exit code 3, the settings and file status flags put back.
TEST(stalled_terminal, no_spinning_and_a_prompt_end_on_termination) {
    for (bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "terminal left non-blocking" : "blocking terminal");
        quiz_pty q;
        ASSERT_TRUE(q.start(25, 80, nonblocking));
        ASSERT_TRUE(q.shows(QUESTION_1)) << bench::plain_text(q.run.output);
        pid_t program = q.program();
        ASSERT_GT(program, 0);
        std::string flags = read_text_file("/proc/" + std::to_string(program) + "/fdinfo/1");
        EXPECT_EQ(std::stol(flags.substr(flags.find("flags:") + 6), nullptr, 8) & O_NONBLOCK, 0)
            << flags;

        // Nothing reads any more while every resize redraws the whole screen.
        for (int i = 0; i < 300; ++i) {
            q.resize(i % 2 == 0 ? 50 : 25, i % 2 == 0 ? 132 : 80);
            usleep(2000);
        }
        usleep(300 * 1000);
        int unread = 0;
        ioctl(q.run.master, FIONREAD, &unread);
        EXPECT_GT(unread, 2048) << "the output has not backed up";
        process_sample before = sample_process(program);
        usleep(1000 * 1000);
        process_sample after = sample_process(program);
        ASSERT_TRUE(after.running);
        EXPECT_LT(after.cpu_seconds - before.cpu_seconds, 0.3) << "spinning on a full terminal";

        kill(program, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (sample_process(program).running && std::chrono::steady_clock::now() < deadline)
            usleep(10 * 1000);
        EXPECT_FALSE(sample_process(program).running) << "still running 2 s after SIGTERM";
        // The shell records without touching the terminal.
        deadline = std::chrono::steady_clock::now() + 5s;
        while (q.file("flags").empty() && std::chrono::steady_clock::now() < deadline)
            usleep(10 * 1000);
        EXPECT_EQ(q.file("rc"), "3\n");
        EXPECT_FALSE(q.file("before").empty());
        EXPECT_EQ(q.file("after"), q.file("before"));
        std::string shell_flags = q.file("flags");
        ASSERT_FALSE(shell_flags.empty());
        EXPECT_EQ((std::stol(shell_flags.substr(6), nullptr, 8) & O_NONBLOCK) != 0, nonblocking)
            << shell_flags;
    }
}

} // namespace
