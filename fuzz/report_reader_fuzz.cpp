// Reading arbitrary bytes as a report: never a read outside the bytes given
// (they are copied to a buffer of exactly their size), and what comes out
// keeps its bounds: a refusal names a line of the layout and a reason; an
// accepted report has verdicts of 0 or 1, a number of 11 characters or none,
// and answers of at most 70 characters, which the judging takes as they are.
#include "questions/judging.h"
#include "report/report_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_unique<char[]>(size);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    report_record record{};
    read_failure why{};
    constexpr int last_line = REPORT_HEAD_LINES + QUESTION_COUNT * REPORT_LINES_PER_QUESTION + 1;
    if (parse_report(bytes.get(), size, &record, &why) == 0) {
        if (why.line < 1 || why.line > last_line || why.reason[0] == '\0')
            __builtin_trap();
        return 0;
    }
    if (std::strlen(record.name) > REPORT_HEADING_MAX)
        __builtin_trap();
    size_t number = std::strlen(record.number);
    if (number != 0 && number != REPORT_NUMBER_LENGTH)
        __builtin_trap();
    for (int q = 0; q < QUESTION_COUNT; ++q) {
        size_t length = std::strlen(record.answers[q]);
        if ((record.passed[q] != 0 && record.passed[q] != 1) || length > ANSWER_CELLS)
            __builtin_trap();
        judge_answer(static_cast<int16_t>(q + 1), record.answers[q]);
    }
    return 0;
}
