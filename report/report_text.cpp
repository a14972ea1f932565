// The report text, written piece by piece in its fixed formats.
#include "report/report_text.h"

#include "control/identify.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "questions/answers.h"
#include "report/final_score.h"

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
    // "  ANSWER: " and its two line ends.
    char piece[128];
    int16_t ok = 1;
    std::snprintf(piece, sizeof piece, "%.81s\n\n", header);
    ok &= put(stream, piece);
    ok &= put(stream,
              "QUES#  TOPIC                                                 COMMAND   CORRECT\n");
    ok &= put(stream,
              "-----  ----------------------------------------------------  --------  -------\n\n");
    for (int q = 1; q <= QUESTION_COUNT && ok; ++q) {
        std::snprintf(piece, sizeof piece, "  %2d   %-52.53s  %-8.8s  ", q,
                      topic_table[q - 1].topic_text, topic_table[q - 1].command_name);
        ok &= put(stream, piece);
        ok &= put(stream, pass_flags[q - 1] == 1 ? "YES\n" : "NO \n");
        const char* answer = answer_lines[q - 1];
        if (has_text(answer, 0)) {
            std::snprintf(piece, sizeof piece, "  ANSWER: %.70s\n\n", answer);
            ok &= put(stream, piece);
        } else {
            ok &= put(stream, "  ANSWER: NONE GIVEN\n\n");
        }
    }
    return ok;
}
