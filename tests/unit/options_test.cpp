// The command-line options, and the program's exits before the screen opens.
#include "control/options.h"
#include "control/startup.h"
#include "platform/backend.h"
#include "platform/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct parsed {
    int16_t ok;
    run_options_record options;
    int16_t monochrome;
    std::string output;
};

// Parses as start-up does, from a fresh record, and applies the defaults.
parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvik");
    run_options = {};
    int16_t mono = 0;
    ::testing::internal::CaptureStdout();
    int16_t ok = parse_options(static_cast<int>(args.size()), args.data(), &mono);
    std::fflush(stdout);
    std::string output = ::testing::internal::GetCapturedStdout();
    if (ok)
        apply_option_defaults();
    return {ok, run_options, mono, output};
}

// options_enabled, run_once, skip_title, skip_instructions, ident_mode,
// overwrite_policy, output_mode
constexpr run_options_record DEFAULTS = {0, 0, 0, 0, 0, 0, 2};
constexpr run_options_record Q_ALONE = {1, 0, 0, 0, 0, 0, 0};

struct option_case {
    std::vector<const char*> args;
    run_options_record options;
    int16_t monochrome;
};

std::string describe(const std::vector<const char*>& args) {
    std::string out = "tarvik";
    for (const char* a : args)
        out += std::string(" '") + a + "'";
    return out;
}

// The record as text, so that a mismatch shows every field.
std::string fields(const run_options_record& r) {
    return std::to_string(r.options_enabled) + "," + std::to_string(r.run_once) + "," +
           std::to_string(r.skip_title) + "," + std::to_string(r.skip_instructions) + "," +
           std::to_string(r.ident_mode) + "," + std::to_string(r.overwrite_policy) + "," +
           std::to_string(r.output_mode);
}

TEST(options, accepted_argument_lists) {
    const option_case cases[] = {
        {{}, DEFAULTS, 0},
        {{"/m"}, DEFAULTS, 1},
        {{"/M"}, DEFAULTS, 1},
        {{"/n1"}, DEFAULTS, 0}, // without /q the options do not count
        {{"/a", "/c", "/i", "/n2", "/o1", "/s1", "/m"}, DEFAULTS, 1},
        {{"/q"}, Q_ALONE, 0}, // report saved at once: output mode 0
        {{"/q", "/n1"}, {1, 0, 0, 0, 1, 0, 0}, 0},
        {{"/n1", "/q"}, {1, 0, 0, 0, 1, 0, 0}, 0},
        {{"/q", "/a"}, {1, -48, 0, 0, 0, 0, 0}, 0},
        {{"/q", "/a0"}, Q_ALONE, 0},
        {{"/q", "/c", "/i5"}, {1, 0, -48, 5, 0, 0, 0}, 0},
        {{"/q", "/o"}, {1, 0, 0, 0, 0, -48, 0}, 0},
        {{"/q", "/o1"}, {1, 0, 0, 0, 0, 1, 0}, 0},
        {{"/q", "/ax"}, {1, 'x' - '0', 0, 0, 0, 0, 0}, 0},
        {{"-q", "-n3", "xs2"}, {1, 0, 0, 0, 3, 0, 2}, 0}, // the first character is never read
        {{"/q", "/n1", "/n2"}, {1, 0, 0, 0, 2, 0, 0}, 0}, // the later one wins
        {{"/Q/N1"}, Q_ALONE, 0},                          // only three characters count
        {{"/q", "/n12", "/s31"}, {1, 0, 0, 0, 1, 0, 3}, 0},
        {{"/q", "/N0", "/S0"}, Q_ALONE, 0},
        {{"/mono", "/q"}, Q_ALONE, 1},
        // Without /q a mode out of range is dropped with the rest.
        {{"/n7"}, DEFAULTS, 0},
        {{"/N", "/s9", "/S-"}, DEFAULTS, 0},
    };
    for (const auto& c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.ok, 1) << describe(c.args);
        EXPECT_EQ(fields(p.options), fields(c.options)) << describe(c.args);
        EXPECT_EQ(p.monochrome, c.monochrome) << describe(c.args);
        EXPECT_EQ(p.output, "") << describe(c.args);
    }
}

// The first unknown argument ends the parse with its message; with /q
// anywhere, /N and /S outside 0 to 3 (also without a digit) are refused the
// same way.
TEST(options, refused_arguments) {
    struct {
        std::vector<const char*> args;
        const char* shown;
    } cases[] = {
        {{"/x"}, "/x"},
        {{"x"}, "x"},
        {{""}, ""},
        {{"/"}, "/"},
        {{"/m", "/?"}, "/?"},
        {{"/1"}, "/1"},
        {{"/q", "/n7"}, "/n7"},
        {{"/N", "/q"}, "/N"},
        {{"/q", "/s"}, "/s"},
        {{"/S4", "/x", "-Q"}, "/S4"},
        {{"/n-", "/q"}, "/n-"},
        {{"/n7", "/x"}, "/x"}, // without /q the mode is no fault
        {{"/x", "/y"}, "/x"},
        {{"/\xe9"}, "/\xe9"},
        {{"--"}, "--"},
        {{"--helpx"}, "--helpx"},
        {{"--verbose"}, "--verbose"},
    };
    for (const auto& c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.ok, 0) << describe(c.args);
        EXPECT_EQ(p.output, std::string("\nInvalid option: ") + c.shown + "\n") << describe(c.args);
    }
}

TEST(options, scheme_follows_the_monochrome_flag) {
    struct {
        int16_t flag;
        screen_scheme_record scheme;
    } cases[] = {
        {0, {15, 11, 9, 1, 1, 2}},
        {1, {7, 7, 7, 0, 0, 0}},
        {2, {15, 11, 9, 1, 1, 2}}, // only 1 means monochrome
    };
    for (const auto& c : cases) {
        choose_scheme(c.flag);
        EXPECT_EQ(screen_scheme.message_fg, c.scheme.message_fg) << c.flag;
        EXPECT_EQ(screen_scheme.title_fg, c.scheme.title_fg) << c.flag;
        EXPECT_EQ(screen_scheme.accent_fg, c.scheme.accent_fg) << c.flag;
        EXPECT_EQ(screen_scheme.message_bg, c.scheme.message_bg) << c.flag;
        EXPECT_EQ(screen_scheme.quiz_page, c.scheme.quiz_page) << c.flag;
        EXPECT_EQ(screen_scheme.title_page, c.scheme.title_page) << c.flag;
    }
}

const std::string USAGE = "tarvik [/?|/m]\n"
                          "   Runs a quiz that tests the user's ability to perform both Basic\n"
                          "   and Advanced DOS commands.  Use /m option to force Tarvik to run in\n"
                          "   monochrome mode.  Use /? option to see this message.\n";

// Usage and refused options end the program before anything touches the display.
TEST(options, early_exits_leave_the_display_alone) {
    struct {
        std::vector<const char*> args;
        int code;
        std::string output;
    } cases[] = {
        {{"/?"}, 1, USAGE},
        {{"/?x", "/bogus"}, 1, USAGE},
        {{"-?"}, 1, "\nInvalid option: -?\n"},
        {{"/q", "/?"}, 1, "\nInvalid option: /?\n"},
        {{"/m", "/q", "/n7"}, 1, "\nInvalid option: /n7\n"},
        // Read before the DOS options, wherever they stand.
        {{"--version"}, 0, "tarvik " TARVIK_VERSION "\n"},
        {{"/x", "/?", "--version", "--help"}, 0, "tarvik " TARVIK_VERSION "\n"},
    };
    for (auto& c : cases) {
        use_script_backend();
        uint32_t generation = video.generation;
        std::vector<const char*> argv = {"tarvik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStdout();
        int code = tarvik_main(static_cast<int>(argv.size()), argv.data());
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << describe(c.args);
        EXPECT_EQ(code, c.code) << describe(c.args);
        EXPECT_EQ(video.generation, generation) << describe(c.args);
        EXPECT_EQ(video.mode, 0) << describe(c.args);
    }
}

// The help names every option, setting and exit code, fits an 80-column
// terminal and ends its last line.
TEST(options, help_lists_options_settings_and_exit_codes) {
    use_script_backend();
    const char* argv[] = {"tarvik", "/m", "--help"};
    ::testing::internal::CaptureStdout();
    int code = tarvik_main(3, argv);
    std::fflush(stdout);
    std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(video.mode, 0);
    EXPECT_EQ(help.rfind("Usage: tarvik ", 0), 0u) << help;
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    for (const char* word : {" /?",
                             " /m",
                             " /q",
                             " /aD",
                             " /cD",
                             " /iD",
                             " /nD",
                             " /oD",
                             " /sD",
                             "--help",
                             "--version",
                             "TARVIK_DRIVE_A",
                             "TARVIK_DRIVE_B",
                             "TARVIK_PRINTER",
                             "CUPS_SERVER",
                             "TZ",
                             "NO_COLOR",
                             "ESCDELAY",
                             "TERM",
                             "LC_ALL",
                             "\n  0  ",
                             "\n  1  ",
                             "\n  2  ",
                             "\n  3  "})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

} // namespace
