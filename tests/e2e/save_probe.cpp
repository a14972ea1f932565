// Test-only program (tarvik_saveprobe): the quiz itself, its questions passed
// over so that a run goes straight to the final score and the report, with a
// termination at the moment the report's temporary file is complete, just
// before it is put in place. The first argument names how it comes; the rest
// go to the quiz:
//   "signal"   SIGTERM arrives and the program next updates the screen, as
//              after a termination during the writing of the report;
//   "blocked"  the program keeps redrawing the screen until its writes to the
//              terminal block (the test stops reading), so that a SIGTERM
//              the test sends is acted on in the signal handler itself.
#include "console/screen.h"
#include "control/quiz_loop.h"
#include "control/startup.h"
#include "platform/dos_files.h"
#include "platform/terminal.h"

#include <csignal>
#include <cstring>

namespace {

int16_t passed_over(int16_t, int16_t, int16_t) {
    return 1;
}

void terminate_then_draw(const char*) {
    raise(SIGTERM);
    write_at(1, 15, 1, 25, 1, "after the termination");
    tt_sync();
}

void flood_the_terminal(const char*) {
    char row[81];
    for (int i = 0;; ++i) {
        std::memset(row, 'A' + i % 26, 80);
        row[80] = '\0';
        for (int16_t r = 1; r <= 24; ++r)
            write_at(1, 7, 0, r, 1, row);
        tt_sync();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    for (question_handler& q : quiz_steps.questions)
        q = passed_over;
    dos_set_place_hook(std::strcmp(argv[1], "blocked") == 0 ? flood_the_terminal
                                                            : terminate_then_draw);
    argv[1] = argv[0];
    return tarvik_main(argc - 1, argv + 1);
}
