// The built program run as a process without a terminal: what it prints and
// the exit code it ends with.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the program with `args` (shell words) and standard input from
// /dev/null; standard output is a pipe, so neither end is a terminal.
command_result run_tarvik(const std::string& args) {
    return run_command(std::string("'") + TARVIK_BINARY + "' " + args + " </dev/null");
}

TEST(binary, exits_before_the_screen_opens) {
    struct {
        const char* args;
        std::string output;
        int code;
    } cases[] = {
        {"'/?'",
         "tarvik [/?|/m]\n"
         "   Runs a quiz that tests the user's ability to perform both Basic\n"
         "   and Advanced DOS commands.  Use /m option to force Tarvik to run in\n"
         "   monochrome mode.  Use /? option to see this message.\n",
         1},
        {"/x", "\nInvalid option: /x\n", 1},
        {"x", "\nInvalid option: x\n", 1},
        {"/q /n7", "\nInvalid option: /n7\n", 1},
        {"--version", "tarvik " TARVIK_VERSION "\n", 0},
    };
    for (auto& c : cases) {
        command_result f = run_tarvik(c.args);
        EXPECT_EQ(f.out, c.output) << c.args;
        EXPECT_EQ(f.code, c.code) << c.args;
        EXPECT_EQ(f.err, "") << c.args;
    }
}

TEST(binary, without_a_terminal_no_video_mode_can_be_set) {
    for (const char* args : {"", "/m", "/q /n1"}) {
        command_result f = run_tarvik(args);
        EXPECT_EQ(f.out, "tarvik: could not set video mode\n"
                         "         Tarvik should work in both color and monochrome modes.\n"
                         "         Please call or write the author with information about\n"
                         "         your particular video adapter.\n")
            << args;
        EXPECT_EQ(f.err, "tarvik: standard input is not a terminal\n") << args;
        EXPECT_EQ(f.code, 2) << args;
    }
}

// The submission program beside the built quiz is not set-group-ID: the quiz
// says so on standard error and ends before anything is drawn.
TEST(binary, a_class_folder_that_cannot_be_written_ends_the_start) {
    temp_dir folder;
    command_result f = run_command("TARVIK_CLASS='" + folder.path() + "' '" + TARVIK_BINARY +
                                   "' /q /s0 </dev/null");
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err,
              "tarvik: the class folder cannot be written: tarvik-submit is not set-group-ID\n");
    EXPECT_EQ(f.code, 1);
}

} // namespace
