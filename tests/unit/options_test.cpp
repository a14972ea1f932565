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

// The options' fields by name, each 0 unless named, copied into the record
// field by field.
struct named_options {
    int16_t options_enabled = 0;
    int16_t run_once = 0;
    int16_t skip_title = 0;
    int16_t skip_instructions = 0;
    int16_t ident_mode = 0;
    int16_t overwrite_policy = 0;
    int16_t output_mode = 0;
};

constexpr run_options_record record(const named_options& n) {
    run_options_record r{};
    r.options_enabled = n.options_enabled;
    r.run_once = n.run_once;
    r.skip_title = n.skip_title;
    r.skip_instructions = n.skip_instructions;
    r.ident_mode = n.ident_mode;
    r.overwrite_policy = n.overwrite_policy;
    r.output_mode = n.output_mode;
    return r;
}

constexpr named_options DEFAULTS = {.output_mode = 2};
constexpr named_options Q_ALONE = {.options_enabled = 1};

struct option_case {
    std::vector<const char*> args;
    named_options options;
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
        {{"/q", "/n1"}, {.options_enabled = 1, .ident_mode = 1}, 0},
        {{"/n1", "/q"}, {.options_enabled = 1, .ident_mode = 1}, 0},
        {{"/q", "/a"}, {.options_enabled = 1, .run_once = -48}, 0},
        {{"/q", "/a0"}, Q_ALONE, 0},
        {{"/q", "/c", "/i5"}, {.options_enabled = 1, .skip_title = -48, .skip_instructions = 5}, 0},
        {{"/q", "/o"}, {.options_enabled = 1, .overwrite_policy = -48}, 0},
        {{"/q", "/o1"}, {.options_enabled = 1, .overwrite_policy = 1}, 0},
        {{"/q", "/ax"}, {.options_enabled = 1, .run_once = 'x' - '0'}, 0},
        {{"-q", "-n3", "xs2"},
         {.options_enabled = 1, .ident_mode = 3, .output_mode = 2},
         0}, // the first character is never read
        {{"/q", "/n1", "/n2"}, {.options_enabled = 1, .ident_mode = 2}, 0}, // the later one wins
        {{"/Q/N1"}, Q_ALONE, 0}, // only three characters count
        {{"/q", "/n12", "/s31"}, {.options_enabled = 1, .ident_mode = 1, .output_mode = 3}, 0},
        {{"/q", "/N0", "/S0"}, Q_ALONE, 0},
        {{"/mono", "/q"}, Q_ALONE, 1},
        // Without /q a mode out of range is dropped with the rest.
        {{"/n7"}, DEFAULTS, 0},
        {{"/N", "/s9", "/S-"}, DEFAULTS, 0},
    };
    for (const auto& c : cases) {
        parsed p = parse(c.args);
        EXPECT_EQ(p.ok, 1) << describe(c.args);
        EXPECT_EQ(fields(p.options), fields(record(c.options))) << describe(c.args);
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

// The colour and monochrome schemes as the program's documentation tables
// them, each value named: a scheme whose fields were swapped fails here.
TEST(options, scheme_follows_the_monochrome_flag) {
    constexpr screen_scheme_record COLOUR = {.message_fg = 15,
                                             .title_fg = 11,
                                             .accent_fg = 9,
                                             .message_bg = 1,
                                             .quiz_page = 1,
                                             .title_page = 2};
    constexpr screen_scheme_record MONOCHROME = {.message_fg = 7,
                                                 .title_fg = 7,
                                                 .accent_fg = 7,
                                                 .message_bg = 0,
                                                 .quiz_page = 0,
                                                 .title_page = 0};
    struct {
        int16_t flag;
        screen_scheme_record scheme;
    } cases[] = {
        {0, COLOUR}, {1, MONOCHROME}, {2, COLOUR}, // only 1 means monochrome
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
