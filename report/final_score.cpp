// The final score screen: every question with its topic, command and verdict,
// and the totals overall, for the basic and for the advanced questions. The
// report menu runs on its last row while the score stays in view.
#include "report/final_score.h"

#include "console/screen.h"
#include "platform/video.h"
#include "questions/screen_scheme.h"
#include "report/candidate.h"
#include "report/report_layout.h"
#include "report/report_menu.h"
#include "report/run_options.h"

#include <cstdio>

char score_header[SCORE_HEADER_SIZE];

namespace {

// The name goes in whole, trailing blanks and all; the squeeze leaves single
// blanks and none at the end.
void build_score_header() {
    format_report_heading(score_header, sizeof score_header, run_options.ident_mode, candidate.name,
                          candidate.ssn);
    squeeze_blanks(score_header, 1);
}

} // namespace

void show_final_score() {
    const int16_t page = screen_scheme.quiz_page;
    const int16_t fg = screen_scheme.message_fg;
    const int16_t bg = screen_scheme.message_bg;

    fill_topic_table();
    clear_page(page, TEXT_BLACK);
    set_border(bg);
    paint_strip(page, bg, 1, 1, 1, 80);
    paint_strip(page, bg, 24, 1, 1, 80);
    build_score_header();
    write_at(page, fg, bg, 1, CENTRE_COLUMN, score_header);
    write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, 2, 1,
             "Q#  Basic/Adv  Topic                                       Command   Pass?     ");
    write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, 3, 1,
             "--  ---------  ------------------------------------------  --------  -----");

    int16_t passed = 0;
    int16_t basic = 0;
    int16_t advanced = 0;
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        auto row = static_cast<int16_t>(q + 3);
        char number[4];
        std::snprintf(number, sizeof number, "%2d", q);
        write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, row, 1, number);
        write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, row, 5, topic_table[q - 1].topic_text);
        write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, row, 60, topic_table[q - 1].command_name);
        if (pass_flags[q - 1] != 0) {
            write_at(page, TEXT_LIGHT_GREY, TEXT_BLACK, row, 70, "YES");
            ++passed;
            ++(is_advanced_question(q) ? advanced : basic);
        } else {
            write_at(page, TEXT_WHITE, TEXT_BLACK, row, 70, "NO");
        }
    }

    int16_t passed_pct = pass_percentage(passed, QUESTION_COUNT);
    int16_t basic_pct = pass_percentage(basic, BASIC_QUESTION_COUNT);
    int16_t advanced_pct = pass_percentage(advanced, ADVANCED_QUESTION_COUNT);
    // Room for any 16-bit values, though the counts never pass 20.
    char totals[96];
    std::snprintf(totals, sizeof totals,
                  "Correct:  Total: %d (%d%%)  Basic: %d (%d%%)  Advanced: %d (%d%%)", passed,
                  passed_pct, basic, basic_pct, advanced, advanced_pct);
    write_at(page, fg, bg, 24, CENTRE_COLUMN, totals);

    report_menu(REPORT_EXTENSION, score_header);
    set_border(0);
}
