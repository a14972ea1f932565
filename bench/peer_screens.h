// The screens of the benchmark's minimal program: what the quiz shows at each
// step of the benchmark's run, taken from the quiz's video memory when the
// minimal program is built (bench/screens.cpp writes them as a table), so that
// both programs draw the same screens. Question 5 shows the date of the build.
#pragma once

#include <cstdint>

namespace peer {

// What ends a screen: a typed line (Enter or a function key), any key, or F3,
// which ends the program.
enum class wait : uint8_t { line, key, end };

// Cells of one row from `col` on in one colour (curses colour numbers 0-15).
// Cells not covered by a run are blanks in light grey on black. The tables hold
// no pointers, so that they need no relocation at start and stay shared pages,
// as the texts of a program drawn from its code would.
struct run {
    uint8_t row, col; // 0-based
    uint8_t fg, bg;
    uint16_t text, length; // bytes of `texts`, UTF-8
};

struct screen {
    wait then;
    uint8_t cursor_row, cursor_col; // 0-based
    bool cursor_on;
    uint16_t first_run, runs;
};

// The screens of one run of bench/script.h, in `screens`.
struct script_screens {
    uint16_t first, count;
};

extern const char texts[];
extern const run runs[];
extern const screen screens[];
// By bench::run_kind: the saved run, then the unsaved one.
extern const script_screens scripts[2];

} // namespace peer
