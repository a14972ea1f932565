// The benchmark's pseudo-terminal driver against tiny shell children: what a
// child sees of its terminal and directory, the bytes it writes and the keys it
// reads, and the deadlines when it ends early or stays silent.
#include "bench/pty_driver.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

namespace {

using namespace bench;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The first list is the argument vector, which a later test replaces through argv; the second is
// the child's environment.
pty_setup shell(const char* script) {
    return {{"/bin/sh", "-c", script},
            {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}};
}

TEST(bench_pty, child_gets_an_80x25_terminal_its_environment_and_a_fresh_empty_directory) {
    pty_run run;
    std::string error;
    ASSERT_TRUE(start(
        run, shell("stty size; echo \"$TERM $LANG\"; pwd -P; set -- $(ls -A); echo $#"), error))
        << error;
    // Resolved because `pwd -P` prints the path without symbolic links, and taken now because the
    // directory is gone after finish.
    const std::string dir = fs::canonical(run.workdir).string();
    EXPECT_NE(dir, fs::canonical(fs::current_path()).string());

    EXPECT_TRUE(finish(run, 5s));
    // stty prints rows before columns, and the terminal turns each newline into "\r\n". The final
    // 0 is the number of entries that `ls -A` found.
    EXPECT_EQ(run.output, "25 80\r\nxterm-256color C.UTF-8\r\n" + dir + "\r\n0\r\n");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
    EXPECT_FALSE(fs::exists(dir)) << "the working directory outlived the run";
}

TEST(bench_pty, each_step_gets_exactly_the_bytes_its_keys_caused) {
    pty_run run;
    std::string error;
    ASSERT_TRUE(
        start(run, shell("printf ready; read line; printf '[%s]' \"$line\"; read x"), error))
        << error;
    ASSERT_EQ(settle(run, 50ms, 5s), settled::quiet);
    EXPECT_EQ(run.output, "ready");

    // The terminal passes the carriage return on as a newline, which completes the shell's `read`.
    ASSERT_TRUE(send(run, "abc\r"));
    // The terminal echoes the line at once; the child's answer follows it.
    ASSERT_EQ(settle(run, 50ms, 5s, "[abc]"), settled::quiet);
    // The output accumulates over the steps, so the five characters of "ready" are skipped.
    EXPECT_EQ(run.output.substr(5), "abc\r\n[abc]");

    // An empty line satisfies the last `read`, and the script ends.
    ASSERT_TRUE(send(run, "\r"));
    EXPECT_EQ(settle(run, 50ms, 5s), settled::exited);
    EXPECT_TRUE(run.ended);
    EXPECT_GT(run.usage.ru_maxrss, 0);
    EXPECT_TRUE(finish(run, 1s));
}

TEST(bench_pty, waits_end_at_their_deadline_and_early_ends_are_reported) {
    std::string error;
    {
        pty_run run;
        ASSERT_TRUE(start(run, shell("exit 7"), error)) << error;
        EXPECT_EQ(settle(run, 20ms, 5s), settled::exited);
        EXPECT_EQ(describe_status(run.status), "exit code 7");
        EXPECT_FALSE(send(run, "x"));
        finish(run, 1s);
    }
    {
        pty_run run;
        // exec puts sleep in the shell's place, so the signal reaches sleep itself and no
        // grandchild is left holding the terminal.
        ASSERT_TRUE(start(run, shell("exec sleep 30"), error)) << error;
        const auto began = steady::now();
        EXPECT_EQ(settle(run, 20ms, 200ms), settled::no_output);
        EXPECT_FALSE(finish(run, 100ms)) << "a silent child must be stopped, not waited for";
        // The two waits add up to about 0.3 s; a driver that waited for the child would need 30 s.
        EXPECT_LT(steady::now() - began, 3s);
        EXPECT_TRUE(run.ended);
        EXPECT_TRUE(WIFSIGNALED(run.status));
    }
    {
        pty_run run;
        ASSERT_TRUE(start(run, shell("printf hello; exec sleep 30"), error)) << error;
        // Output did arrive, only not the expected text, so the result is missing and not
        // no_output.
        EXPECT_EQ(settle(run, 20ms, 300ms, "bye"), settled::missing);
        finish(run, 100ms);
    }
    pty_run run;
    pty_setup missing = shell("");
    missing.argv = {"/nonexistent/tarvik"};
    // A program that cannot be executed makes start itself fail, rather than showing up later as
    // an exit code.
    EXPECT_FALSE(start(run, missing, error));
    EXPECT_NE(error.find("cannot run /nonexistent/tarvik"), std::string::npos) << error;
}

TEST(bench_pty, plain_text_keeps_the_words_of_curses_output) {
    // A jump to another row becomes one newline however far it goes, and a carriage return before
    // it leaves no trace. A move to the right becomes one blank, so "\x1b[5C" still separates
    // words. Colours, titles and character set switches vanish, while UTF-8 bytes pass unchanged.
    struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"\x1b[?1049h\x1b[H\x1b[2J\x1b[2dA>", "\nA>"},
        {"\x1b[97m\x1b[44mQuestions answered: 0\x1b[K\r\x1b[25dPress",
         "Questions answered: 0\nPress"},
        {"\x1b]0;title\x07X\x1b(BY\x1b[5CZ", "XY Z"},
        {"\xe2\x95\x90\xe2\x95\x90", "\xe2\x95\x90\xe2\x95\x90"},
    };
    for (auto& c : cases)
        EXPECT_EQ(plain_text(c.bytes), c.text) << c.bytes;
}

} // namespace
