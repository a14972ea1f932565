// The beginning and the end of every run of the program. Nothing is drawn
// before the screen is opened, so the usage, option and signal failures leave
// the display alone and speak on standard output or standard error.
#include "control/startup.h"

#include "console/screen.h"
#include "control/options.h"
#include "control/quiz_loop.h"
#include "platform/backend.h"
#include "platform/class_submit.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "report/report_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int16_t monochrome = 0;
int16_t start_text_rows = 0;

namespace {

// The texts before the screen opens end with a line end, so that the shell's
// prompt comes back on a line of its own.
void show_usage() {
    std::fputs("tarvik [/?|/m]\n", stdout);
    std::fputs("   Runs a quiz that tests the user's ability to perform both Basic\n", stdout);
    std::fputs("   and Advanced DOS commands.  Use /m option to force Tarvik to run in\n", stdout);
    std::fputs("   monochrome mode.  Use /? option to see this message.\n", stdout);
}

// The DOS options themselves stay as they were; these two words are what a
// Linux user tries first.
constexpr const char HELP_TEXT[] =
    "Usage: tarvik [/?|/m] [/q [/aD] [/cD] [/iD] [/nD] [/oD] [/sD]]\n"
    "  or:  tarvik --help | --version\n"
    "Runs a full-screen quiz of the DOS command line in this terminal.\n"
    "\n"
    "Options start with any character ('/' or '-'), then a letter in either case\n"
    "and at most one digit D; a letter without a digit counts as on.\n"
    "  /?         show the short usage text and exit (first argument only)\n"
    "  /m         monochrome, whatever the terminal offers\n"
    "  /q         let the options below take effect; without /q they are ignored\n"
    "             and an option not given counts as 0 with it\n"
    "  /aD        D not 0: one run of the quiz only, no run-again prompt\n"
    "  /cD        D not 0: no title screen\n"
    "  /iD        D not 0: no instruction page\n"
    "  /nD        identification: 0 name and number, 1 name only, 2 number only,\n"
    "             3 none (with /q other values, /n alone included, are refused)\n"
    "  /oD        1: never overwrite an existing report file (with /s0 another\n"
    "             name is then asked for); otherwise ask, but /s0 replaces it\n"
    "  /sD        report: 0 save to a file at once, 1 print at once, 2 menu,\n"
    "             3 neither (with /q other values, /s alone included, are refused)\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  TARVIK_DRIVE_A, TARVIK_DRIVE_B  directories that stand for drives A: and B:;\n"
    "                 C: is the directory the quiz is started in\n"
    "  TARVIK_CLASS   a class folder: C: is that folder, which only the program\n"
    "                 tarvik-submit beside the quiz can write (set-group-ID)\n"
    "  TARVIK_PRINTER the print destination (default: the print system's default)\n"
    "  CUPS_SERVER    the print server\n"
    "  TZ             the time zone of the date the date question shows\n"
    "  NO_COLOR       set and not empty: no colours, the terminal's own instead\n"
    "  ESCDELAY       milliseconds within which the bytes of one key arrive, 0 to\n"
    "                 10000 (25 when unset or not in that range)\n"
    "  TERM           the terminal type; it must be known and address the cursor\n"
    "  LANG, LC_ALL   a UTF-8 locale draws the double line with box characters\n"
    "\n"
    "Keys: the DOS line-editing keys at the prompt; Enter ends a line or a field;\n"
    "F1 prints the report, F2 saves it, F3 ends the quiz at the final score.\n"
    "\n"
    "Exit status:\n"
    "  0  normal end, or --help or --version\n"
    "  1  the short usage text was shown, an option is invalid, or the class\n"
    "     folder TARVIK_CLASS cannot be written\n"
    "  2  no usable terminal: standard input or output is not a terminal, or TERM\n"
    "     is unset, unknown or cannot address the cursor\n"
    "  3  abnormal end: the terminal went away (hang-up, end of input), a signal\n"
    "     that ends programs (SIGTERM, SIGQUIT...), Ctrl-C at the notice of a\n"
    "     too-small terminal, or Ctrl-C could not be ignored\n"
    "  4  the report asked for with /s0 or /s1 was not written: F3 ended the quiz\n"
    "     after the save or the print failed\n";

// Only these two; any other word starting with "--" stays an invalid option.
// Returns 1 when one was answered.
int16_t answer_long_option(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HELP_TEXT, stdout);
            return 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("tarvik " TARVIK_VERSION "\n", stdout);
            return 1;
        }
    }
    return 0;
}

void show_video_failure() {
    std::fputs("tarvik: could not set video mode\n", stdout);
    std::fputs("         Tarvik should work in both color and monochrome modes.\n", stdout);
    std::fputs("         Please call or write the author with information about\n", stdout);
    std::fputs("         your particular video adapter.\n", stdout);
}

// The video text does not say what to fix, and a user who redirected the
// output does not see it: standard error gets one line on the cause.
void show_terminal_fault(display_fault fault) {
    const char* term = std::getenv("TERM");
    switch (fault) {
    case display_fault::none:
        return;
    case display_fault::input_not_terminal:
        std::fputs("tarvik: standard input is not a terminal\n", stderr);
        return;
    case display_fault::output_not_terminal:
        std::fputs("tarvik: standard output is not a terminal\n", stderr);
        return;
    case display_fault::term_unset:
        std::fputs("tarvik: TERM is not set\n", stderr);
        return;
    case display_fault::term_unknown:
        std::fprintf(stderr, "tarvik: unknown terminal type '%s' (TERM)\n", term ? term : "");
        return;
    case display_fault::no_cursor_addressing:
        std::fprintf(stderr, "tarvik: terminal type '%s' (TERM) cannot address the cursor\n",
                     term ? term : "");
        return;
    case display_fault::not_opened:
        std::fputs("tarvik: the terminal cannot be opened\n", stderr);
        return;
    }
}

// The interrupt signal could not be ignored: end as an aborted program does,
// with the message and exit code of an abort but without a core dump.
int abnormal_end() {
    std::fputs("Couldn't set SIGINT\n", stderr);
    std::fputs("\r\nabnormal program termination\r\n", stderr);
    return 3;
}

} // namespace

int16_t open_screen(int16_t mono) {
    int16_t rows = vt_get_text_rows();
    vt_set_text_rows(25);
    vt_set_text_window(1, 1, 25, 80);
    vt_set_wrap(false);
    if (vt_set_video_mode(mono != 0 ? 7 : 3) == 0)
        return 0;
    return rows;
}

void close_screen(int16_t rows) {
    vt_set_wrap(true);
    vt_set_text_rows(rows);
    vt_restore_start_mode();
}

void set_break_check(int16_t state) {
    dos_set_break_check(state);
}

int16_t on_critical_error(uint16_t, uint16_t, const void*) {
    return CRITICAL_FAIL;
}

int tarvik_main(int argc, const char* const* argv) {
    run_options = {};
    automatic_report_lost = 0;
    monochrome = 0;
    start_text_rows = 0;

    if (answer_long_option(argc, argv) != 0)
        return 0;
    if (argc > 1 && argv[1][0] == '/' && argv[1][1] == '?') {
        show_usage();
        return 1;
    }
    if (dos_ignore_interrupt() == 0)
        return abnormal_end();
    dos_install_critical_error_handler(on_critical_error);
    // A refused option ends with 1 like the usage: the quiz did not run, and
    // a caller must not take that for a normal end.
    if (parse_options(argc, argv, &monochrome) == 0)
        return 1;
    apply_option_defaults();
    // Said before the first question, so nobody takes a quiz whose report
    // cannot be saved.
    char why[160];
    if (class_folder_check(why, sizeof why) == 0) {
        std::fprintf(stderr, "tarvik: the class folder cannot be written: %s\n", why);
        return 1;
    }

    // Read before anything changes, to give the display back as it was found
    // when no mode can be set at all.
    int16_t rows_found = vt_get_text_rows();
    start_text_rows = open_screen(monochrome);
    if (start_text_rows == 0) {
        // A display that refuses colour still gets the monochrome mode.
        monochrome = 1;
        start_text_rows = open_screen(1);
        if (start_text_rows == 0) {
            close_screen(rows_found);
            show_video_failure();
            show_terminal_fault(display.fault);
            return 2;
        }
    }
    choose_scheme(monochrome);
    reset_run();
    set_break_check(0);
    clear_page(screen_scheme.quiz_page, TEXT_BLACK);
    clear_page(screen_scheme.title_page, TEXT_BLACK);

    quiz_loop();

    show_page(0);
    set_break_check(1);
    close_screen(start_text_rows);
    // A lab script must be able to tell a lost report from a normal end.
    return automatic_report_lost != 0 ? 4 : 0;
}
