// The platform layer in a real terminal: the key probe in tmux shows the codes
// it reads and a screen of known cells; tmux shows what reached the terminal.
// What the probe writes is read from a pseudo-terminal of the test's own where
// tmux would swallow it (the window-size request).
#include "bench/pty_driver.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

const std::string PROBE = TARVIK_KEYPROBE;

class key_probe : public ::testing::Test {
  protected:
    tmux_pane pane;

    void start(const pane_options& options = {}) {
        ASSERT_TRUE(pane.start({PROBE}, options));
        ASSERT_TRUE(pane.wait_for_text("KEY PROBE")) << pane.screen();
    }
    // Runs the probe from a shell that records the terminal settings before
    // and after, and the probe's exit status, and leaves a line on the shell screen.
    static void start_recorded(tmux_pane& p) {
        ASSERT_TRUE(p.start_recorded({PROBE}));
        ASSERT_TRUE(p.wait_for_text("KEY PROBE")) << p.screen();
    }
    std::string row(int n) {
        std::vector<std::string> rows = pane.lines();
        return n <= static_cast<int>(rows.size()) ? rows[n - 1] : "";
    }
    // Sends one key and waits until the probe has counted it; its codes.
    std::string codes_of(const std::string& key, int& count) {
        pane.send_keys({key});
        ++count;
        std::string want = "count=" + std::to_string(count);
        if (!pane.wait_for([&] { return row(3) == want; }))
            return "no key (" + row(3) + ")";
        std::string last = row(4);
        return last.substr(last.find('=') + 1);
    }
    static void expect_terminal_given_back(tmux_pane& p, int rc) {
        EXPECT_EQ(p.wait_recorded(), rc) << p.screen();
        EXPECT_TRUE(p.wait_for_text("rc=" + std::to_string(rc))) << p.screen();
        std::string screen = p.screen();
        EXPECT_NE(screen.find(SHELL_SCREEN_MARK), std::string::npos) << screen;
        EXPECT_EQ(screen.find("KEY PROBE"), std::string::npos) << "alternate screen not left";
        EXPECT_EQ(p.stty_after(), p.stty_before());
        EXPECT_FALSE(p.stty_before().empty());
    }
};

TEST_F(key_probe, keys_arrive_as_pc_codes) {
    start();
    struct {
        const char* key;
        const char* codes;
    } cases[] = {
        {"F1", "0 59"},    {"F2", "0 60"},      {"F3", "0 61"},      {"F4", "0 62"},
        {"F5", "0 63"},    {"F6", "0 64"},      {"F7", "0 65"},      {"F8", "0 66"},
        {"F9", "0 67"},    {"F10", "0 68"},     {"F11", "0 133"},    {"F12", "0 134"},
        {"Home", "0 71"},  {"Up", "0 72"},      {"PPage", "0 73"},   {"Left", "0 75"},
        {"Right", "0 77"}, {"End", "0 79"},     {"Down", "0 80"},    {"NPage", "0 81"},
        {"IC", "0 82"},    {"DC", "0 83"},      {"BTab", "0 15"},    {"BSpace", "8"},
        {"C-h", "8"},      {"Enter", "13"},     {"Tab", "9"},        {"C-j", "10"},
        {"Escape", "27"},  {"C-c", "3"},        {"C-z", "26"},       {"C-\\", "28"},
        {"C-s", "19"},     {"a", "97"},         {"\xC3\xA9", "130"}, // é, code page 437
        {"S-F3", "0 86"},  {"C-F12", "0 138"},  {"M-F1", "0 104"},   {"C-Left", "0 115"},
        {"M-Up", "0 152"}, {"S-Right", "0 77"},
    };
    int count = 0;
    for (const auto& c : cases)
        EXPECT_EQ(codes_of(c.key, count), c.codes) << c.key;
    // Alt with a character comes as Esc and the character: two keys.
    for (const char* key : {"M-x", "M-P"}) {
        ++count;
        EXPECT_EQ(codes_of(key, count), std::to_string(key[2])) << key;
    }
    // Neither Ctrl-C nor Ctrl-Z nor Ctrl-\ ended or stopped the probe, nor did
    // Ctrl-S stop its output: it still counts.
    EXPECT_EQ(codes_of("b", count), "98");
}

// ESC, [ and A a person's pace apart are three keys; with ESCDELAY longer
// than that pace they are one, Up.
TEST_F(key_probe, escdelay_sets_the_wait_for_the_bytes_of_one_key) {
    pane_options options;
    options.env = {"ESCDELAY=1000"};
    start(options);
    pane.type_keys({"Escape", "["});
    int count = 0;
    EXPECT_EQ(codes_of("A", count), "0 72");
}

TEST_F(key_probe, draws_code_205_by_locale) {
    struct {
        const char* lang;
        std::string line;
    } cases[] = {{"C.UTF-8",
                  [] {
                      std::string s;
                      for (int i = 0; i < 80; ++i)
                          s += "\xE2\x95\x90"; // U+2550
                      return s;
                  }()},
                 {"C", std::string(80, '=')},
                 // Named by a client over SSH, not installed here: still UTF-8.
                 {"xx_XX.UTF-8", [] {
                      std::string s;
                      for (int i = 0; i < 80; ++i)
                          s += "\xE2\x95\x90";
                      return s;
                  }()}};
    for (const auto& c : cases) {
        tmux_pane own;
        pane_options options;
        options.lang = c.lang;
        ASSERT_TRUE(own.start({PROBE}, options));
        ASSERT_TRUE(own.wait_for_text("KEY PROBE")) << c.lang;
        EXPECT_EQ(own.lines().at(1), c.line) << c.lang;
    }
}

TEST_F(key_probe, colours_follow_the_terminal) {
    // Row 5 holds A (yellow on blue), B (white on red), C (grey on black),
    // D (light blue on black). tmux numbers colours red first, as curses does.
    struct expected {
        int fg, bg;
        bool bold, reverse;
    };
    struct {
        const char* term;
        const char* no_color;
        const char* mode;
        expected a, b, d;
    } cases[] = {
        {"tmux-256color",
         "",
         "mode=3",
         {11, 4, false, false},
         {15, 1, false, false},
         {12, 0, false, false}},
        {"screen", "", "mode=3", {3, 4, true, false}, {7, 1, true, false}, {4, 0, true, false}},
        {"tmux-256color",
         "1",
         "mode=7",
         {-1, -1, true, true},
         {-1, -1, true, true},
         {-1, -1, true, false}},
        {"vt100", "", "mode=7", {-1, -1, true, true}, {-1, -1, true, true}, {-1, -1, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " NO_COLOR=" + c.no_color);
        tmux_pane own;
        pane_options options;
        options.term = c.term;
        options.env = {std::string("NO_COLOR=") + c.no_color};
        ASSERT_TRUE(own.start({PROBE}, options));
        ASSERT_TRUE(own.wait_for_text("KEY PROBE"));
        EXPECT_NE(own.lines().at(0).find(c.mode), std::string::npos) << own.lines().at(0);
        auto cells = own.cells();
        ASSERT_GE(cells.size(), 5u);
        ASSERT_GE(cells[4].size(), 4u);
        auto check = [](const pane_cell& cell, const expected& e, const char* ch) {
            EXPECT_EQ(cell.ch, ch);
            // The default colours stand for grey on black as well.
            EXPECT_EQ(cell.fg == -1 && e.fg == 7 ? 7 : cell.fg, e.fg) << ch;
            EXPECT_EQ(cell.bg == -1 && e.bg == 0 ? 0 : cell.bg, e.bg) << ch;
            EXPECT_EQ(cell.bold, e.bold) << ch;
            EXPECT_EQ(cell.reverse, e.reverse) << ch;
        };
        check(cells[4][0], c.a, "A");
        check(cells[4][1], c.b, "B");
        check(cells[4][3], c.d, "D");
        const pane_cell& grey = cells[4][2];
        EXPECT_TRUE(grey.fg == -1 || grey.fg == 7);
        EXPECT_TRUE(grey.bg == -1 || grey.bg == 0);
        EXPECT_FALSE(grey.bold || grey.reverse);
    }
}

TEST_F(key_probe, bottom_right_cell_painted_without_scrolling) {
    start();
    std::vector<std::string> rows = pane.lines();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].rfind("KEY PROBE", 0), 0u);
    EXPECT_EQ(rows[24], std::string(79, ' ') + "#");
    auto cells = pane.cells();
    EXPECT_EQ(cells.at(24).at(79).fg, 15);
    EXPECT_EQ(cells.at(24).at(79).bg, 4);
}

TEST_F(key_probe, larger_terminal_gets_the_border_colour_around) {
    pane_options options;
    options.width = 100;
    options.height = 30;
    start(options);
    auto cells = pane.cells();
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(pane.lines().at(0).rfind("KEY PROBE", 0), 0u);
    EXPECT_EQ(cells[24][79].ch, "#");
    // The probe sets border colour 1, blue; tmux numbers it 4.
    for (auto [r, c] : {std::pair{0, 80}, {24, 99}, {25, 0}, {29, 99}, {27, 50}}) {
        ASSERT_GT(cells[r].size(), static_cast<size_t>(c));
        EXPECT_EQ(cells[r][c].bg, 4) << r + 1 << "," << c + 1;
    }
    EXPECT_NE(cells[5][79].bg, 4); // the screen itself is black there
}

TEST_F(key_probe, too_small_terminal_shows_notice_until_large_enough) {
    pane_options options;
    options.height = 24; // the common default window
    ASSERT_TRUE(pane.start({PROBE}, options));
    ASSERT_TRUE(pane.wait_for_text("80x25")) << pane.screen();
    EXPECT_TRUE(pane.wait_for_text("80x24"));
    EXPECT_EQ(pane.screen().find("KEY PROBE"), std::string::npos);

    pane.resize(80, 25);
    ASSERT_TRUE(pane.wait_for_text("KEY PROBE")) << pane.screen();
    int count = 0;
    EXPECT_EQ(codes_of("x", count), "120");

    pane.resize(40, 10);
    ASSERT_TRUE(pane.wait_for_text("40x10")) << pane.screen();
    pane.send_keys({"y"}); // unseen, so dropped
    pane.resize(80, 25);
    ASSERT_TRUE(pane.wait_for_text("KEY PROBE")) << pane.screen();
    EXPECT_EQ(row(3), "count=1");
    EXPECT_EQ(row(4), "last=120");
    EXPECT_EQ(pane.lines().at(24), std::string(79, ' ') + "#");
}

TEST_F(key_probe, shows_only_the_visible_page_and_its_cursor) {
    start();
    EXPECT_EQ(pane.query("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 19 2");
    int count = 0;
    codes_of("h", count);
    EXPECT_TRUE(pane.wait_for([&] { return pane.query("#{cursor_flag}") == "0"; }));
    codes_of("s", count);
    EXPECT_TRUE(pane.wait_for([&] { return pane.query("#{cursor_flag}") == "1"; }));
    pane.send_keys({"p"});
    ASSERT_TRUE(pane.wait_for_text("PAGE ZERO")) << pane.screen();
    EXPECT_EQ(pane.screen().find("KEY PROBE"), std::string::npos);
}

TEST_F(key_probe, normal_end_gives_the_terminal_back) {
    start_recorded(pane);
    pane.send_keys({"q"});
    expect_terminal_given_back(pane, 0);
    EXPECT_EQ(pane.query("#{cursor_flag}"), "1");
}

TEST_F(key_probe, signals_and_crashes_give_the_terminal_back) {
    struct {
        const char* name;
        int signal; // 0: the probe crashes itself with abort()
        int rc;
    } cases[] = {{"SIGTERM", SIGTERM, 3},
                 {"SIGHUP", SIGHUP, 3},
                 {"SIGQUIT", SIGQUIT, 3},
                 {"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
                 {"abort", 0, 128 + SIGABRT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmux_pane own;
        start_recorded(own);
        std::string title = own.lines().at(0);
        pid_t pid = std::stoi(title.substr(title.find("pid=") + 4));
        if (c.signal != 0)
            kill(pid, c.signal);
        else
            own.send_keys({"!"});
        expect_terminal_given_back(own, c.rc);
    }
}

TEST_F(key_probe, terminal_going_away_ends_with_code_3) {
    // The shell ignores SIGHUP, and the probe keeps it ignored as nohup asks:
    // it has to notice the closed terminal by reading from it.
    e2e_temp_dir dir;
    std::string script = "trap '' HUP; " + PROBE + "; echo $? > " + dir.file("rc");
    ASSERT_TRUE(pane.start_shell(script));
    ASSERT_TRUE(pane.wait_for_text("KEY PROBE"));
    pane.tmux({"kill-pane", "-t", "t"});
    EXPECT_TRUE(pane.wait_for([&] { return read_text_file(dir.file("rc")) == "3\n"; }))
        << read_text_file(dir.file("rc"));
}

TEST_F(key_probe, window_size_request_only_to_a_terminal) {
    // Neither end a terminal: nothing is opened and nothing written.
    int status = 0;
    std::string out = run_program({"env", "TERM=xterm", PROBE}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "keyprobe: no terminal\n");

    // Input from the terminal but output to a file: no request goes into it.
    e2e_temp_dir dir;
    {
        tmux_pane own;
        ASSERT_TRUE(own.start_shell("env -u TMUX TERM=xterm " + PROBE + " > " +
                                    dir.file("redirected") + "; echo rc=$? done; exec sleep 3600"));
        EXPECT_TRUE(own.wait_for_text("rc=2 done")) << own.screen();
        EXPECT_EQ(read_text_file(dir.file("redirected")), "keyprobe: no terminal\n");
    }

    // An xterm outside tmux is asked for 80 x 25 at the start and given its
    // own size back at the end. script(1) records what the probe wrote and
    // passes it on to the pane; timeout ends script, which outlives a closed
    // terminal, should the test fail before the probe quits.
    std::string script = "timeout --foreground 60 script -q -e -c " +
                         shell_quote("env -u TMUX TERM=xterm " + PROBE) + " " +
                         dir.file("typescript") + "; echo rc=$? done; exec sleep 3600";
    pane_options options;
    options.height = 24;
    ASSERT_TRUE(pane.start_shell(script, options));
    ASSERT_TRUE(pane.wait_for_text("80x24")) << pane.screen();
    pane.resize(80, 25);
    ASSERT_TRUE(pane.wait_for_text("KEY PROBE")) << pane.screen();
    pane.send_keys({"q"});
    ASSERT_TRUE(pane.wait_for_text("rc=0 done")) << pane.screen();
    std::string written = read_text_file(dir.file("typescript"));
    size_t ask = written.find("\033[8;25;80t");
    size_t give_back = written.find("\033[8;24;80t");
    EXPECT_NE(ask, std::string::npos);
    EXPECT_NE(give_back, std::string::npos);
    EXPECT_LT(ask, give_back);
    EXPECT_EQ(written.find("\033[8;", ask + 1), give_back) << "one request each way";
}

// On a pseudo-terminal of our own, what the probe writes as an xterm outside
// tmux: a window smaller than 80 x 25 is asked to grow (keeping what it has
// beyond that) and given its size back; a larger one is left alone.
TEST(window_size_request, only_a_smaller_window_is_asked_to_grow) {
    struct {
        unsigned short cols, rows;
        const char* ask; // nullptr: no request at all
        const char* give_back;
    } cases[] = {
        {120, 40, nullptr, nullptr},
        {80, 25, nullptr, nullptr},
        {80, 24, "\033[8;25;80t", "\033[8;24;80t"},
        {100, 20, "\033[8;25;100t", "\033[8;20;100t"},
        {60, 30, "\033[8;30;80t", "\033[8;30;60t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        bench::pty_setup setup;
        setup.argv = {PROBE};
        setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
        setup.cols = c.cols;
        setup.rows = c.rows;
        bench::pty_run run;
        std::string error;
        ASSERT_TRUE(bench::start(run, setup, error)) << error;
        bench::settle(run, 200ms, 5s);
        if (c.ask != nullptr) {
            // As the terminal would: the window grows to what was asked.
            winsize size = {};
            size.ws_col = c.cols > 80 ? c.cols : 80;
            size.ws_row = c.rows > 25 ? c.rows : 25;
            ioctl(run.master, TIOCSWINSZ, &size);
            bench::settle(run, 200ms, 5s);
        }
        EXPECT_NE(bench::plain_text(run.output).find("KEY PROBE"), std::string::npos);
        bench::send(run, "q");
        EXPECT_TRUE(bench::finish(run, 5s));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            << bench::describe_status(run.status);
        size_t ask = run.output.find("\033[8;");
        if (c.ask == nullptr) {
            EXPECT_EQ(ask, std::string::npos) << ::testing::PrintToString(run.output.substr(ask));
            continue;
        }
        EXPECT_EQ(ask, run.output.find(c.ask));
        size_t give_back = run.output.find(c.give_back);
        EXPECT_NE(give_back, std::string::npos);
        EXPECT_LT(ask, give_back);
        EXPECT_EQ(run.output.find("\033[8;", ask + 1), give_back) << "one request each way";
    }
}

// The actions the session replaces while the terminal is open are given back
// as they were found: handler, flags and the whole mask.
TEST(signal_actions, are_given_back_when_the_terminal_closes) {
    bench::pty_setup setup;
    setup.argv = {PROBE};
    setup.env = {"TERM=xterm", "LANG=C.UTF-8"};
    bench::pty_run run;
    std::string error;
    ASSERT_TRUE(bench::start(run, setup, error)) << error;
    bench::settle(run, 200ms, 5s, "KEY PROBE");
    bench::send(run, "q");
    EXPECT_TRUE(bench::finish(run, 5s));
    std::string text = bench::plain_text(run.output);
    EXPECT_NE(text.find("signals given back"), std::string::npos) << text;
}

// What the probe writes on a pseudo-terminal of the test's own for the cursor
// colour under each terminal type: light grey while the terminal is open, the
// terminal's own colour back at the end, after a signal or a crash and while
// stopped; nothing where the type offers no way or the screen keeps the
// terminal's own colours.
TEST(cursor_colour, is_set_while_open_and_given_back_whenever_the_terminal_is_left) {
    const std::string XTERM_SET = "\033]12;rgb:c0/c0/c0\007";
    const std::string XTERM_RESET = "\033]112\007";
    const std::string URXVT_SET = "\033]12;rgb:c0/c0/c0\033\\";
    struct {
        const char* name;
        std::vector<std::string> env;
        std::string set, reset; // both empty: nothing may be written
    } cases[] = {
        {"xterm", {"TERM=xterm-256color"}, XTERM_SET, XTERM_RESET},
        {"tmux", {"TERM=tmux-256color"}, XTERM_SET, XTERM_RESET},
        {"urxvt black on white",
         {"TERM=rxvt-unicode-256color", "COLORFGBG=0;default;15"},
         URXVT_SET,
         "\033]12;0\033\\"},
        {"urxvt reverse",
         {"TERM=rxvt-unicode", "COLORFGBG=15;default;0"},
         URXVT_SET,
         "\033]12;15\033\\"},
        {"urxvt with its own foreground",
         {"TERM=rxvt-unicode", "COLORFGBG=default;default;0"},
         "",
         ""},
        {"urxvt without COLORFGBG", {"TERM=rxvt-unicode-256color"}, "", ""},
        {"screen", {"TERM=screen", "COLORFGBG=0;default;15"}, "", ""},
        {"linux", {"TERM=linux"}, "", ""},
        {"vt220", {"TERM=vt220"}, "", ""},
        {"NO_COLOR", {"TERM=xterm-256color", "NO_COLOR=1"}, "", ""},
    };
    enum class ending { key, sigterm, sighup, crash, stopped_and_continued };
    for (const auto& c : cases) {
        for (ending end : {ending::key, ending::sigterm, ending::sighup, ending::crash,
                           ending::stopped_and_continued}) {
            SCOPED_TRACE(std::string(c.name) + " ending " + std::to_string(static_cast<int>(end)));
            bench::pty_setup setup;
            setup.argv = {PROBE};
            setup.env = c.env;
            setup.env.push_back("LANG=C.UTF-8");
            bench::pty_run run;
            std::string error;
            ASSERT_TRUE(bench::start(run, setup, error)) << error;
            ASSERT_EQ(bench::settle(run, 200ms, 5s, "KEY PROBE"), bench::settled::quiet);
            std::string opened = run.output;
            std::string stopped;
            switch (end) {
            case ending::key:
                bench::send(run, "q");
                break;
            case ending::sigterm:
                kill(run.pid, SIGTERM);
                break;
            case ending::sighup:
                kill(run.pid, SIGHUP);
                break;
            case ending::crash:
                bench::send(run, "!");
                break;
            case ending::stopped_and_continued: {
                size_t before = run.output.size();
                kill(run.pid, SIGTSTP);
                std::string stat_path = "/proc/" + std::to_string(run.pid) + "/stat";
                auto state = [&] {
                    std::string stat = read_text_file(stat_path);
                    size_t paren = stat.rfind(')');
                    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2]
                                                                                 : '?';
                };
                auto deadline = std::chrono::steady_clock::now() + 5s;
                while (state() != 'T' && std::chrono::steady_clock::now() < deadline)
                    bench::settle(run, 10ms, 20ms);
                EXPECT_EQ(state(), 'T');
                bench::settle(run, 50ms, 200ms);
                stopped = run.output.substr(before);
                kill(run.pid, SIGCONT);
                bench::settle(run, 200ms, 5s, "KEY PROBE");
                bench::send(run, "q");
                break;
            }
            }
            bench::finish(run, 5s);
            const std::string& out = run.output;
            if (c.set.empty()) {
                EXPECT_EQ(out.find("\033]12"), std::string::npos) << ::testing::PrintToString(out);
                EXPECT_EQ(out.find("\033]112"), std::string::npos);
                continue;
            }
            // Set once the screen is up, given back after the last setting.
            EXPECT_NE(opened.find(c.set), std::string::npos) << ::testing::PrintToString(opened);
            EXPECT_EQ(opened.find(c.reset), std::string::npos);
            size_t last_set = out.rfind(c.set);
            size_t last_reset = out.rfind(c.reset);
            ASSERT_NE(last_reset, std::string::npos) << ::testing::PrintToString(out);
            EXPECT_GT(last_reset, last_set);
            if (end == ending::stopped_and_continued) {
                EXPECT_NE(stopped.find(c.reset), std::string::npos)
                    << ::testing::PrintToString(stopped);
                EXPECT_EQ(stopped.find(c.set), std::string::npos);
                // Set again on resume.
                EXPECT_GT(last_set, opened.size() + stopped.size() - 1);
            }
        }
    }
}

} // namespace
