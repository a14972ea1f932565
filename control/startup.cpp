// The beginning and the end of every run of the program. Nothing is drawn
// before the screen is opened, so the usage, option and signal failures leave
// the display alone and speak on standard output or standard error.
#include "control/startup.h"

#include "console/screen.h"
#include "control/options.h"
#include "control/quiz_loop.h"
#include "platform/dos.h"
#include "platform/video.h"

#include <cstdio>

int16_t monochrome = 0;
int16_t start_text_rows = 0;

namespace {

void show_usage() {
    std::fputs("tarvik [/?|/m]\n", stdout);
    std::fputs("   Runs a quiz that tests the user's ability to perform both Basic\n", stdout);
    std::fputs("   and Advanced DOS commands.  Use /m option to force Tarvik to run in\n", stdout);
    std::fputs("   monochrome mode.  Use /? option to see this message.", stdout);
}

void show_video_failure() {
    std::fputs("tarvik: could not set video mode\n", stdout);
    std::fputs("         Tarvik should work in both color and monochrome modes.\n", stdout);
    std::fputs("         Please call or write the author with information about\n", stdout);
    std::fputs("         your particular video adapter.", stdout);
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
    monochrome = 0;
    start_text_rows = 0;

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
            return 2;
        }
    }
    choose_scheme(monochrome);
    reset_run();
    set_break_check(0);
    clear_page(screen_scheme.quiz_page, 0);
    clear_page(screen_scheme.title_page, 0);

    quiz_loop();

    show_page(0);
    set_break_check(1);
    close_screen(start_text_rows);
    return 0;
}
