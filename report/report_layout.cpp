// The pieces of the report layout that are built rather than fixed.
#include "report/report_layout.h"

#include <cstdio>

// The caller supplies nine digits without dashes; which of the name and number appear depends on
// the mode alone, and snprintf cuts a result too long for `size`.
void format_report_heading(char* out, size_t size, int16_t ident_mode, const char* name,
                           const char* ssn) {
    switch (ident_mode) {
    case 0:
        // The precisions take three, two and four characters at offsets 0, 3 and 5: "123456789"
        // becomes "(123-45-6789)", and nothing after the ninth is read.
        std::snprintf(out, size, "%s%s (%.3s-%.2s-%.4s)", REPORT_TITLE_FOR, name, ssn, ssn + 3,
                      ssn + 5);
        break;
    case 1:
        std::snprintf(out, size, "%s%s", REPORT_TITLE_FOR, name);
        break;
    case 2:
        std::snprintf(out, size, "%s%.3s-%.2s-%.4s", REPORT_TITLE_FOR, ssn, ssn + 3, ssn + 5);
        break;
    default: // no identification asked, or a mode start-up would have refused
        std::snprintf(out, size, "%s", REPORT_TITLE);
        break;
    }
}

// A shorter text fails at its terminator, so nothing behind it is read.
int16_t is_heading_number(const char* text) {
    for (int i = 0; i < REPORT_NUMBER_LENGTH; ++i) {
        bool dash = i == 3 || i == 6;
        char c = text[i];
        if (dash ? c != '-' : (c < '0' || c > '9'))
            return 0;
    }
    return 1;
}

void format_question_line(char* out, size_t size, int question, const char* topic,
                          const char* command) {
    // Each width pads and cuts: 2+2+3+52+2+8+2 = 71 characters.
    std::snprintf(out, size, "  %2d   %-*.*s  %-*.*s  ", question, REPORT_TOPIC_WIDTH,
                  REPORT_TOPIC_WIDTH, topic, REPORT_COMMAND_WIDTH, REPORT_COMMAND_WIDTH, command);
}
