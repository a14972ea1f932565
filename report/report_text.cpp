// The report text, written piece by piece in the layout of report_layout.h.
#include "report/report_text.h"

#include "platform/dos_files.h"
#include "platform/printer.h"
#include "questions/answers.h"
#include "report/candidate.h"
#include "report/final_score.h"
#include "report/report_layout.h"

#include <cstdio>
#include <cstring>

namespace {

int16_t put(int16_t stream, const char* text) {
    if (stream == PRINTER_STREAM)
        return prn_write(text, std::strlen(text));
    return dos_file_write(stream, text);
}

} // namespace

int16_t write_report_text(int16_t stream, const char* header) {
    // Sized for the longest piece: the answer line of 70 characters after
    // the label and its two line ends.
    char piece[128];
    int16_t ok = 1;
    std::snprintf(piece, sizeof piece, "%.*s\n\n", REPORT_HEADING_MAX, header);
    ok &= put(stream, piece);
    std::snprintf(piece, sizeof piece, "%s\n", REPORT_HEADINGS);
    ok &= put(stream, piece);
    std::snprintf(piece, sizeof piece, "%s\n\n", REPORT_RULE);
    ok &= put(stream, piece);
    for (int q = 1; q <= QUESTION_COUNT && ok; ++q) {
        format_question_line(piece, sizeof piece, q, topic_table[q - 1].topic_text,
                             topic_table[q - 1].command_name);
        ok &= put(stream, piece);
        std::snprintf(piece, sizeof piece, "%s\n",
                      pass_flags[q - 1] == 1 ? REPORT_PASSED : REPORT_FAILED);
        ok &= put(stream, piece);
        const char* answer = answer_lines[q - 1];
        std::snprintf(piece, sizeof piece, "%s%.*s\n\n", REPORT_ANSWER_LABEL, ANSWER_CELLS,
                      has_text(answer, 0) ? answer : REPORT_NO_ANSWER);
        ok &= put(stream, piece);
    }
    return ok;
}
