// The built program run as a process without a terminal: what it prints and
// the exit code it ends with.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct finished {
    std::string output;
    int code;
};

// Runs the program with `args` (shell words) and standard input from
// /dev/null; standard output is a pipe, so neither end is a terminal.
finished run_tarvik(const std::string& args) {
    std::string command =
        std::string("'") + TARVIK_BINARY + "' " + args + " </dev/null 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {"popen failed", -1};
    std::string output;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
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
         "   monochrome mode.  Use /? option to see this message.",
         1},
        {"/x", "\nInvalid option: /x\n", 1},
        {"x", "\nInvalid option: x\n", 1},
        {"/q /n7", "\nInvalid option: /n7\n", 1},
    };
    for (auto& c : cases) {
        finished f = run_tarvik(c.args);
        EXPECT_EQ(f.output, c.output) << c.args;
        EXPECT_EQ(f.code, c.code) << c.args;
    }
}

TEST(binary, without_a_terminal_no_video_mode_can_be_set) {
    for (const char* args : {"", "/m", "/q /n1"}) {
        finished f = run_tarvik(args);
        EXPECT_EQ(f.output, "tarvik: could not set video mode\n"
                            "         Tarvik should work in both color and monochrome modes.\n"
                            "         Please call or write the author with information about\n"
                            "         your particular video adapter.")
            << args;
        EXPECT_EQ(f.code, 2) << args;
    }
}

} // namespace
