// The cursor colour. The quiz's screens are light grey on black, and a
// terminal that draws its cursor in its own foreground colour shows it black
// on them when that colour is black: rxvt-unicode does in its default black
// on white. So while the terminal is open the cursor is light grey, and it is
// given back at the end, on a signal or a crash and while we are stopped. Cs
// and Cr do it where the terminal's description has both (xterm's, tmux's).
// rxvt-unicode's has neither, though the terminal takes OSC 12, "Change
// colour of text cursor foreground to Pt" (urxvt(7)). No sequence resets it,
// but for its cursorColor "the default is to use the foreground colour", and
// COLORFGBG holds "the colour code used as default foreground" (urxvt(1)), a
// number that stands for one of color0 to color15: OSC 12 with that number
// gives the cursor its colour back. Where neither way exists, or the screen
// is in the terminal's own colours, nothing is touched.
#include "platform/tt_cursor_colour.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>

namespace {

constexpr const char* CURSOR_COLOUR = "rgb:c0/c0/c0";

struct {
    char set[64];
    char reset[64]; // empty: the cursor colour is left alone
} cursor_colour;

bool has_string(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<char*>(-1) &&
           capability[0] != '\0';
}

// The foreground colour code at the start of COLORFGBG ("0;default;15"), or -1.
int foreground_code(const char* colorfgbg) {
    if (colorfgbg == nullptr || colorfgbg[0] < '0' || colorfgbg[0] > '9')
        return -1;
    int code = colorfgbg[0] - '0';
    const char* rest = colorfgbg + 1;
    if (*rest >= '0' && *rest <= '9')
        code = code * 10 + (*rest++ - '0');
    return code <= 15 && (*rest == ';' || *rest == '\0') ? code : -1;
}

} // namespace

void tt_find_cursor_colour(bool own_colours) {
    cursor_colour.set[0] = cursor_colour.reset[0] = '\0';
    if (!own_colours)
        return;
    const char* set = tigetstr("Cs");
    const char* reset = tigetstr("Cr");
    if (has_string(set) && has_string(reset)) {
        const char* with_colour = tiparm(set, CURSOR_COLOUR);
        if (with_colour != nullptr && std::strlen(with_colour) < sizeof cursor_colour.set &&
            std::strlen(reset) < sizeof cursor_colour.reset) {
            std::snprintf(cursor_colour.set, sizeof cursor_colour.set, "%s", with_colour);
            std::snprintf(cursor_colour.reset, sizeof cursor_colour.reset, "%s", reset);
        }
        return;
    }
    const char* term = std::getenv("TERM");
    int foreground = foreground_code(std::getenv("COLORFGBG"));
    if (term != nullptr && std::strncmp(term, "rxvt-unicode", 12) == 0 && foreground >= 0) {
        std::snprintf(cursor_colour.set, sizeof cursor_colour.set, "\033]12;%s\033\\",
                      CURSOR_COLOUR);
        std::snprintf(cursor_colour.reset, sizeof cursor_colour.reset, "\033]12;%d\033\\",
                      foreground);
    }
}

const char* tt_cursor_colour_set() {
    return cursor_colour.set;
}

const char* tt_cursor_colour_reset() {
    return cursor_colour.reset;
}
