// The command-line options and the colour scheme chosen for the display.
//
// An option is read from its second and third characters only: the letter,
// upper-cased, and a value that is the third character's code minus '0'. The
// first character is not looked at, so '-n1' works as '/n1', and '/A' alone
// (value -48) counts as on. /N and /S name one of four modes each. Without /Q
// their values are dropped anyway, so any value is ignored; with /Q any other
// value, '/N' alone included, would leave identification or the report
// without a defined behaviour, so it is refused like an unknown option.
#include "control/options.h"
#include "platform/video.h"

#include <cstdio>

run_options_record run_options = {};
screen_scheme_record screen_scheme = {};

namespace {

bool in_mode_range(int16_t value) {
    return value >= 0 && value <= 3;
}

int16_t invalid_option(const char* argument) {
    std::printf("\nInvalid option: %s\n", argument);
    return 0;
}

char option_letter(const char* argument) {
    char letter = argument[1];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter;
}

// /Q counts wherever it stands, so it is looked for before the range of a
// mode is judged.
bool q_given(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0' && option_letter(argv[i]) == 'Q')
            return true;
    return false;
}

} // namespace

int16_t parse_options(int argc, const char* const* argv, int16_t* monochrome) {
    const bool check_modes = q_given(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '\0' || argument[1] == '\0')
            return invalid_option(argument);
        char letter = option_letter(argument);
        // For a two-character argument this is the terminator: -48.
        auto value = static_cast<int16_t>(static_cast<unsigned char>(argument[2]) - '0');
        switch (letter) {
        case 'M':
            *monochrome = 1;
            break;
        case 'Q':
            run_options.options_enabled = 1;
            break;
        case 'A':
            run_options.run_once = value;
            break;
        case 'C':
            run_options.skip_title = value;
            break;
        case 'I':
            run_options.skip_instructions = value;
            break;
        case 'N':
            if (in_mode_range(value))
                run_options.ident_mode = value;
            else if (check_modes)
                return invalid_option(argument);
            break;
        case 'O':
            run_options.overwrite_policy = value;
            break;
        case 'S':
            if (in_mode_range(value))
                run_options.output_mode = value;
            else if (check_modes)
                return invalid_option(argument);
            break;
        default:
            return invalid_option(argument);
        }
    }
    return 1;
}

void apply_option_defaults() {
    if (run_options.options_enabled != 0)
        return;
    run_options.ident_mode = 0;
    run_options.overwrite_policy = 0;
    run_options.skip_title = 0;
    run_options.skip_instructions = 0;
    run_options.output_mode = 2;
    run_options.run_once = 0;
}

void choose_scheme(int16_t monochrome) {
    if (monochrome == 1)
        screen_scheme = {.message_fg = TEXT_LIGHT_GREY,
                         .title_fg = TEXT_LIGHT_GREY,
                         .accent_fg = TEXT_LIGHT_GREY,
                         .message_bg = TEXT_BLACK,
                         .quiz_page = 0,
                         .title_page = 0};
    else
        screen_scheme = {.message_fg = TEXT_WHITE,
                         .title_fg = TEXT_LIGHT_CYAN,
                         .accent_fg = TEXT_LIGHT_BLUE,
                         .message_bg = TEXT_BLUE,
                         .quiz_page = 1,
                         .title_page = 2};
}
