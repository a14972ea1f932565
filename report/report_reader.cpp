// The report parser. Every line must be the one the layout puts there, with
// the line end of the form the first line chose; nothing may follow the last
// line but the printed form's form feed.
#include "report/report_reader.h"

#include "report/topics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct cursor {
    const char* bytes;
    size_t size;
    size_t at = 0;
    int16_t line = 0;
    bool crlf = false;
};

bool fail(read_failure* why, int16_t line, const char* format, ...) {
    why->line = line;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why->reason, sizeof why->reason, format, args);
    va_end(args);
    return false;
}

// The next line without its line end; false (and `why` set) when the file
// ends before it or its line end is not the form's.
bool next_line(cursor& c, std::string_view& line, read_failure* why) {
    ++c.line;
    if (c.at >= c.size)
        return fail(why, c.line, "the report ends early");
    const char* start = c.bytes + c.at;
    const void* found = std::memchr(start, '\n', c.size - c.at);
    if (found == nullptr)
        return fail(why, c.line, "the report ends early, inside the line");
    size_t length = static_cast<size_t>(static_cast<const char*>(found) - start);
    c.at += length + 1;
    bool cr = length > 0 && start[length - 1] == '\r';
    if (cr != c.crlf)
        return fail(why, c.line,
                    c.crlf ? "line end LF where the report has CR LF"
                           : "line end CR LF where the report has LF");
    line = std::string_view(start, cr ? length - 1 : length);
    if (line.find('\0') != std::string_view::npos)
        return fail(why, c.line, "a NUL byte, not text");
    return true;
}

bool expect(cursor& c, std::string_view want, const char* what, read_failure* why) {
    std::string_view line;
    if (!next_line(c, line, why))
        return false;
    if (line != want)
        return fail(why, c.line, "expected %s", what);
    return true;
}

void copy(char* out, std::string_view text) {
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
}

// "FINAL SCORE", or the title with a name, a number, or a name and a number.
bool read_heading(cursor& c, report_record* out, read_failure* why) {
    std::string_view line;
    if (!next_line(c, line, why))
        return false;
    out->name[0] = '\0';
    out->number[0] = '\0';
    if (line.size() > REPORT_HEADING_MAX)
        return fail(why, c.line, "heading longer than %d characters", REPORT_HEADING_MAX);
    if (line == REPORT_TITLE)
        return true;
    std::string_view title_for = REPORT_TITLE_FOR;
    if (!line.starts_with(title_for) || line.size() == title_for.size())
        return fail(why, c.line, "expected the heading of a report");
    std::string_view who = line.substr(title_for.size());
    const auto n = static_cast<size_t>(REPORT_NUMBER_LENGTH);
    if (who.size() == n && is_heading_number(who.data())) {
        copy(out->number, who);
        return true;
    }
    // " (" number ")" after a name
    if (who.size() > n + 3 && who.ends_with(')') && who.substr(who.size() - n - 3, 2) == " (" &&
        is_heading_number(who.data() + who.size() - n - 1)) {
        copy(out->number, who.substr(who.size() - n - 1, n));
        who = who.substr(0, who.size() - n - 3);
    }
    copy(out->name, who);
    return true;
}

// The question lines up to their verdicts, built once, on first use by any
// thread (the class results read reports on several at once).
struct question_lines {
    char line[QUESTION_COUNT][REPORT_VERDICT_COLUMN + 8];
};

const question_lines& topic_lines() {
    static const question_lines lines = [] {
        question_lines made{};
        fill_topic_table();
        for (int q = 1; q <= QUESTION_COUNT; ++q)
            format_question_line(made.line[q - 1], sizeof made.line[q - 1], q,
                                 topic_table[q - 1].topic_text, topic_table[q - 1].command_name);
        return made;
    }();
    return lines;
}

bool read_question(cursor& c, int q, report_record* out, read_failure* why) {
    const char* want = topic_lines().line[q - 1];
    std::string_view line;
    if (!next_line(c, line, why))
        return false;
    if (!line.starts_with(want))
        return fail(why, c.line, "expected the line of question %d", q);
    std::string_view verdict = line.substr(std::strlen(want));
    if (verdict == REPORT_PASSED)
        out->passed[q - 1] = 1;
    else if (verdict == REPORT_FAILED)
        out->passed[q - 1] = 0;
    else
        return fail(why, c.line, "the verdict of question %d is neither YES nor NO", q);

    if (!next_line(c, line, why))
        return false;
    if (!line.starts_with(REPORT_ANSWER_LABEL))
        return fail(why, c.line, "expected the answer to question %d", q);
    std::string_view answer = line.substr(std::strlen(REPORT_ANSWER_LABEL));
    // The quiz writes a typed answer in its 70 cells, blank-padded, so a
    // typed "NONE GIVEN" keeps its blanks and only the bare text means none.
    if (answer == REPORT_NO_ANSWER)
        answer = {};
    if (answer.size() > ANSWER_CELLS)
        return fail(why, c.line, "the answer to question %d is longer than %d characters", q,
                    ANSWER_CELLS);
    // Kept with its blanks: question 17 tells its key's note from a typed line
    // by them.
    copy(out->answers[q - 1], answer);
    return expect(c, "", "an empty line", why);
}

} // namespace

int16_t parse_report(const char* bytes, size_t size, report_record* out, read_failure* why) {
    why->line = 0;
    why->reason[0] = '\0';
    cursor c{bytes, size};
    const void* first_end = size == 0 ? nullptr : std::memchr(bytes, '\n', size);
    c.crlf = first_end != nullptr && first_end != bytes &&
             static_cast<const char*>(first_end)[-1] == '\r';
    out->printed = c.crlf ? 0 : 1;

    if (!read_heading(c, out, why) || !expect(c, "", "an empty line", why) ||
        !expect(c, REPORT_HEADINGS, "the column headings", why) ||
        !expect(c, REPORT_RULE, "the rule under the column headings", why) ||
        !expect(c, "", "an empty line", why))
        return 0;
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        if (!read_question(c, q, out, why))
            return 0;

    std::string_view rest(bytes + c.at, size - c.at);
    auto after = static_cast<int16_t>(c.line + 1);
    if (out->printed) {
        if (rest.empty())
            return fail(why, after, "the form feed that ends a printed report is missing");
        if (rest != std::string_view(&REPORT_FORM_FEED, 1))
            return fail(why, after, "text after the end of the report");
    } else if (!rest.empty()) {
        return fail(why, after, "text after the end of the report");
    }
    return 1;
}
