// The final score screen: every question with its topic, command and verdict,
// and the totals overall, for the basic and for the advanced questions. The
// report menu runs on its last row while the score stays in view.
#include "report/final_score.h"

#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "report/report_menu.h"

#include <cstdio>

topic_row topic_table[QUESTION_COUNT];
char score_header[SCORE_HEADER_SIZE];

namespace {

struct topic_entry {
    bool advanced;
    const char* topic;
    const char* command;
};

constexpr topic_entry TOPICS[QUESTION_COUNT] = {
    {false, "Log onto a drive", "C:"},
    {true, "Change the DOS Prompt", "PROMPT"},
    {false, "Show a directory listing", "DIR"},
    {false, "Clear the screen", "CLS"},
    {false, "Show/Set the system date", "DATE"},
    {true, "Display the current DOS version", "VER"},
    {false, "Create a subdirectory", "MKDIR"},
    {false, "Change the current working directory", "CHDIR"},
    {false, "Copy a file from one directory to another", "COPY"},
    {false, "Rename a file", "RENAME"},
    {false, "Show the contents of a file onscreen", "TYPE"},
    {false, "Delete a file", "DEL"},
    {false, "Make root directory current directory", "CD \\"},
    {false, "Remove a directory", "RMDIR"},
    {false, "Format a diskette", "FORMAT"},
    {true, "Check a diskette", "CHKDSK"},
    {true, "Use F3 to repeat last command", "F3"},
    {true, "Copy a like diskette", "DISKCOPY"},
    {true, "Show the DOS environment", "SET"},
    {true, "Set a DOS environment variable", "SET"},
};

void fill_topic_table() {
    for (int i = 0; i < QUESTION_COUNT; ++i) {
        std::snprintf(topic_table[i].topic_text, sizeof topic_table[i].topic_text, "%-11s%s",
                      TOPICS[i].advanced ? "Advanced" : "Basic", TOPICS[i].topic);
        std::snprintf(topic_table[i].command_name, sizeof topic_table[i].command_name, "%s",
                      TOPICS[i].command);
    }
}

// The name goes in whole, trailing blanks and all; the squeeze leaves single
// blanks and none at the end.
void build_score_header() {
    const char* name = candidate.name;
    const char* ssn = candidate.ssn;
    switch (run_options.ident_mode) {
    case 0:
        std::snprintf(score_header, sizeof score_header, "FINAL SCORE FOR %s (%.3s-%.2s-%.4s)",
                      name, ssn, ssn + 3, ssn + 5);
        break;
    case 1:
        std::snprintf(score_header, sizeof score_header, "FINAL SCORE FOR %s", name);
        break;
    case 2:
        std::snprintf(score_header, sizeof score_header, "FINAL SCORE FOR %.3s-%.2s-%.4s", ssn,
                      ssn + 3, ssn + 5);
        break;
    default: // no identification asked, or a mode start-up would have refused
        std::snprintf(score_header, sizeof score_header, "FINAL SCORE");
        break;
    }
    squeeze_blanks(score_header, 1);
}

// The level of each question is its row's flag; the counts follow from it.
bool is_advanced(int question) {
    return TOPICS[question - 1].advanced;
}

constexpr int16_t count_advanced() {
    int16_t n = 0;
    for (const topic_entry& t : TOPICS)
        n = static_cast<int16_t>(n + (t.advanced ? 1 : 0));
    return n;
}

constexpr int16_t ADVANCED_QUESTION_COUNT = count_advanced();
constexpr int16_t BASIC_QUESTION_COUNT = QUESTION_COUNT - ADVANCED_QUESTION_COUNT;
static_assert(ADVANCED_QUESTION_COUNT > 0 && BASIC_QUESTION_COUNT > 0,
              "the percentages divide by both counts");

} // namespace

void show_final_score() {
    const int16_t page = screen_scheme.quiz_page;
    const int16_t fg = screen_scheme.message_fg;
    const int16_t bg = screen_scheme.message_bg;

    fill_topic_table();
    clear_page(page, 0);
    set_border(bg);
    paint_strip(page, bg, 1, 1, 1, 80);
    paint_strip(page, bg, 24, 1, 1, 80);
    build_score_header();
    write_at(page, fg, bg, 1, CENTRE_COLUMN, score_header);
    write_at(page, 7, 0, 2, 1,
             "Q#  Basic/Adv  Topic                                       Command   Pass?     ");
    write_at(page, 7, 0, 3, 1,
             "--  ---------  ------------------------------------------  --------  -----");

    int16_t passed = 0;
    int16_t basic = 0;
    int16_t advanced = 0;
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        auto row = static_cast<int16_t>(q + 3);
        char number[4];
        std::snprintf(number, sizeof number, "%2d", q);
        write_at(page, 7, 0, row, 1, number);
        write_at(page, 7, 0, row, 5, topic_table[q - 1].topic_text);
        write_at(page, 7, 0, row, 60, topic_table[q - 1].command_name);
        if (pass_flags[q - 1] != 0) {
            write_at(page, 7, 0, row, 70, "YES");
            ++passed;
            ++(is_advanced(q) ? advanced : basic);
        } else {
            write_at(page, 15, 0, row, 70, "NO");
        }
    }

    auto passed_pct = static_cast<int16_t>(passed * 100 / QUESTION_COUNT);
    auto basic_pct = static_cast<int16_t>(basic * 100 / BASIC_QUESTION_COUNT);
    auto advanced_pct = static_cast<int16_t>(advanced * 100 / ADVANCED_QUESTION_COUNT);
    // Room for any 16-bit values, though the counts never pass 20.
    char totals[96];
    std::snprintf(totals, sizeof totals,
                  "Correct:  Total: %d (%d%%)  Basic: %d (%d%%)  Advanced: %d (%d%%)", passed,
                  passed_pct, basic, basic_pct, advanced, advanced_pct);
    write_at(page, fg, bg, 24, CENTRE_COLUMN, totals);

    report_menu("TK ", score_header);
    set_border(0);
}
