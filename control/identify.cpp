// Identification of the test taker by name, by number, by both or not at all,
// as ident_mode says, on the title page; and the two text tests it uses.
#include "control/identify.h"

#include "console/field.h"
#include "console/screen.h"
#include "control/options.h"
#include "platform/video.h"

#include <cstring>

candidate_record candidate = {};

namespace {

// The full stops mark the field ends: columns 25-44 and 55-63.
constexpr const char* NAME_PROMPT = "Please Enter your Name:                     .";
constexpr const char* SSN_PROMPT =
    "Please Enter your Social Security Number (no dashes):          .";
constexpr const char* CONFIRM_PROMPT = "Is this correct (Y/N)?";

constexpr int16_t NAME_ROW = 3;
constexpr int16_t NAME_COL = 25;
constexpr int16_t SSN_ROW = 5;
constexpr int16_t SSN_COL = 55;
constexpr int16_t CONFIRM_ROW = 7;
constexpr int16_t CONFIRM_COL = 24;

void edit_on_form(char* buf, int16_t last, int16_t col, int16_t row, int16_t type) {
    edit_field(buf, last, col, row, screen_scheme.title_page, TEXT_LIGHT_GREY, TEXT_BLACK,
               KEYS_ENTER_ONLY, type);
}

// A name of blanks only is edited again as it stands.
void ask_name() {
    write_at(screen_scheme.title_page, TEXT_WHITE, TEXT_BLACK, NAME_ROW, 1, NAME_PROMPT);
    do
        edit_on_form(candidate.name, 19, NAME_COL, NAME_ROW, FIELD_UPPER);
    while (has_text(candidate.name, 20) == 0);
}

// An incomplete number is wiped and asked for from blanks.
void ask_ssn() {
    write_at(screen_scheme.title_page, TEXT_WHITE, TEXT_BLACK, SSN_ROW, 1, SSN_PROMPT);
    for (;;) {
        edit_on_form(candidate.ssn, 8, SSN_COL, SSN_ROW, FIELD_DIGITS);
        if (has_non_digit(candidate.ssn, 9) == 0)
            return;
        fill_chars(candidate.ssn, 9, ' ');
    }
}

} // namespace

// Modes 1 and 2 ask for one entry; a mode outside 0-3 asks for nothing but
// the confirmation. "N" at the confirmation shows the form again with the
// entries in place.
int16_t identify_candidate() {
    fill_chars(candidate.name, 20, ' ');
    fill_chars(candidate.ssn, 9, ' ');
    int16_t mode = run_options.ident_mode;
    if (mode == 3)
        return 0;
    int16_t page = screen_scheme.title_page;
    for (;;) {
        clear_page(page, TEXT_BLACK);
        show_page(page);
        if (mode == 0 || mode == 1)
            ask_name();
        if (mode == 0 || mode == 2)
            ask_ssn();
        write_at(page, TEXT_WHITE, TEXT_BLACK, CONFIRM_ROW, 1, CONFIRM_PROMPT);
        char answer[2];
        do {
            fill_chars(answer, 1, 'Y');
            edit_on_form(answer, 0, CONFIRM_COL, CONFIRM_ROW, FIELD_UPPER);
            if (answer[0] == 'Y')
                return 1;
        } while (answer[0] != 'N');
    }
}
