// Building the table and the two CSV forms of a class from its records.
#include "results/class_table.h"

#include "report/topics.h"
#include "results/cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The number takes 4 columns, the topic 43, the command 10, the passes 8 and the percentage 7,
// gaps included; the bar's 8 make 80.
constexpr int BAR_CELLS = 8; // the question rows fit an 80-column terminal
// Each histogram row starts with 15 columns of figures, so the longest bar ends at column 65.
constexpr int HISTOGRAM_CELLS = 50;
constexpr size_t LINE_WIDTH = 80;
// The item rows: what is left of 80 columns for the most common wrong answer.
constexpr size_t WRONG_ANSWER_COLUMNS = 30;

// The person rows: name, number, total, time taken, marks and the account in
// what is left of the 80 columns; below, indented, the file.
constexpr size_t NAME_WIDTH = 20;
// Wide enough for the longest total, "20 (100%)".
constexpr size_t TOTAL_WIDTH = 9;
constexpr size_t TAKEN_WIDTH = 16;
constexpr size_t NOTE_WIDTH = 4;
// Each 2 is the gap that column() adds. The account gets LINE_WIDTH less this sum, so the sum must
// stay below 80: the subtraction is unsigned and would wrap to a huge width.
constexpr size_t ACCOUNT_COLUMN =
    NAME_WIDTH + 2 + REPORT_NUMBER_LENGTH + 2 + TOTAL_WIDTH + 2 + TAKEN_WIDTH + 2 + NOTE_WIDTH + 2;
constexpr size_t FILE_INDENT = 4;

// Pads to `width` columns and adds the gap; `text` is shown text.
std::string column(const std::string& text, size_t width) {
    // Measured in columns, not bytes, so that names with accented letters line up. Longer text is
    // kept whole and pushes the rest of the line to the right; text of unknown length therefore
    // goes through fitted first.
    size_t columns = text_columns(text);
    return text + std::string(columns < width ? width - columns : 0, ' ') + "  ";
}

// Counts bytes as columns, which holds for the ASCII figures passed to it.
std::string right_aligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string without_trailing_blanks(std::string line) {
    // For a line of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole text
    // is erased and just the line end remains.
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

// `part` of `whole` as a bar of up to `cells` cells.
std::string bar(int64_t part, int64_t whole, int cells, bool utf8) {
    // An empty class has a whole of 0; returning early avoids dividing by it.
    if (whole == 0)
        return {};
    if (!utf8)
        return std::string(static_cast<size_t>(part * cells / whole), '#');
    // Eighths of a cell: full blocks, then one of the partial blocks.
    static const char* const PARTS[8] = {"",       "\u258f", "\u258e", "\u258d",
                                         "\u258c", "\u258b", "\u258a", "\u2589"};
    // Multiplied before dividing, so the fraction is not lost. For 5 of 12 in 8 cells: 320 / 12 =
    // 26 eighths, three full blocks and the two-eighths block; the ASCII form gives 40 / 12 = 3
    // marks. A full part gives exactly `cells` blocks and the empty PARTS[0].
    int64_t eighths = part * cells * 8 / whole;
    std::string out;
    for (int64_t i = 0; i < eighths / 8; ++i)
        out += "\u2588";
    return out + PARTS[eighths % 8];
}

// E edited, R retake, U not on the roster, M missing, O saved by another
// account than the roster gives, L not in the submission log, H changed
// since it was saved (its digest differs from its log line's).
std::string note_of(const taker_record& r) {
    // M stands alone: a missing test taker has no report to which the other letters could apply.
    if (r.status == record_status::missing)
        return "M";
    std::string note;
    if (r.edited != 0)
        note += 'E';
    if (r.status == record_status::retake)
        note += 'R';
    if (r.on_roster == 0)
        note += 'U';
    if (r.trust & TRUST_OTHER_ACCOUNT)
        note += 'O';
    if (r.trust & TRUST_NOT_LOGGED)
        note += 'L';
    if (r.trust & TRUST_CHANGED)
        note += 'H';
    return note;
}

// One or two lines: the second holds the file, where there is one.
std::string person_lines(const taker_record& r) {
    // Left empty for a missing test taker, whose record holds a total of 0 that nobody scored.
    std::string total;
    if (r.status != record_status::missing)
        total = count_and_percent(r.total, QUESTION_COUNT);
    // shown_text is applied before fitted so that the width is measured on the text as it will be
    // printed. The account is last and needs no padding.
    std::string out = without_trailing_blanks(
        column(fitted(shown_text(shown_name(r)), NAME_WIDTH), NAME_WIDTH) +
        column(fitted(shown_text(r.number), REPORT_NUMBER_LENGTH), REPORT_NUMBER_LENGTH) +
        column(total, TOTAL_WIDTH) + column(r.date, TAKEN_WIDTH) + column(note_of(r), NOTE_WIDTH) +
        fitted(shown_text(r.account), LINE_WIDTH - ACCOUNT_COLUMN));
    if (!r.file.empty())
        out += std::string(FILE_INDENT, ' ') +
               fitted(shown_text(r.file), LINE_WIDTH - FILE_INDENT, true) + "\n";
    return out;
}

// How many records carry each of the trust marks.
struct trust_counts {
    int64_t other_account;
    int64_t not_logged;
    int64_t changed;
};

// A record may carry several marks and is then counted under each of them.
trust_counts count_trust(const std::vector<taker_record>& records) {
    trust_counts c{};
    for (const taker_record& r : records) {
        // The comparison with 0 makes each mark add 1; the bare bit would add its own value, 4 for
        // TRUST_CHANGED.
        c.other_account += (r.trust & TRUST_OTHER_ACCOUNT) != 0;
        c.not_logged += (r.trust & TRUST_NOT_LOGGED) != 0;
        c.changed += (r.trust & TRUST_CHANGED) != 0;
    }
    return c;
}

// The most common wrong answer and its count, cut with "..." to fit.
std::string first_wrong_answer(const item_figures& f) {
    // An empty text in the first place means that there is no wrong answer to show.
    if (f.wrong[0].text.empty())
        return {};
    // Made first because its length comes off the room for the answer: " (12)" takes 5 of the 30
    // columns and leaves 25. The answer is cut, the count is not.
    std::string count = " (" + std::to_string(f.wrong[0].count) + ")";
    return fitted(shown_text(f.wrong[0].text), WRONG_ANSWER_COLUMNS - count.size()) + count;
}

std::string question_number(int q) {
    char number[16];
    // Questions 1 to 20 fill exactly 4 columns, the width of the heading "Q#  ".
    std::snprintf(number, sizeof number, "%2d  ", q);
    return number;
}

// Every question in quiz order with its item figures, then the questions
// flagged with their reasons.
std::string item_section(const item_tally& tally, const flag_thresholds& limits) {
    std::string out = "\n";
    // The columns before the wrong answer take 4 + 10 + 10 + 8 + 7 + 11 = 50, gaps included, which
    // leaves the 30 of WRONG_ANSWER_COLUMNS. Widening one of them means lowering that constant,
    // and the rows below must use the same widths.
    out += without_trailing_blanks("Q#  " + column("Command", 8) + column("Facility", 8) +
                                   column("Discr.", 6) + column("U-L", 5) + column("No answer", 9) +
                                   "Most common wrong answer");
    // Gathered during the pass over the questions and added after the table, so that each
    // question's figures are worked out once for both parts.
    std::string flagged;
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        item_figures f = item_figures_of(tally, q);
        out += without_trailing_blanks(question_number(q) + column(TOPICS[q - 1].command, 8) +
                                       column(right_aligned(facility_text(f), 8), 8) +
                                       column(right_aligned(discrimination_text(f), 6), 6) +
                                       column(right_aligned(upper_lower_text(f), 5), 5) +
                                       column(right_aligned(std::to_string(f.no_answer), 9), 9) +
                                       first_wrong_answer(f));
        std::string flag = flag_of(f, limits);
        if (!flag.empty())
            flagged += question_number(q) + column(TOPICS[q - 1].command, 8) + flag + "\n";
    }
    // The heading appears only when at least one question is flagged.
    if (!flagged.empty())
        out += "\nTo look at\n" + flagged;
    return out;
}

// The test takers by total, 20 to 0, the longest bar for the most common total.
std::string score_histogram(const item_tally& tally, bool utf8) {
    // With nobody counted the maximum is 0, and bar() then returns an empty string for every row.
    int32_t most = *std::max_element(std::begin(tally.distribution), std::end(tally.distribution));
    std::string out = "\nTotal  Takers\n";
    // The distribution has a place for each total from 0 to QUESTION_COUNT, hence one row more
    // than there are questions.
    for (int t = QUESTION_COUNT; t >= 0; --t) {
        char line[32];
        std::snprintf(line, sizeof line, "%5d  %6d  ", t, tally.distribution[t]);
        out +=
            without_trailing_blanks(line + bar(tally.distribution[t], most, HISTOGRAM_CELLS, utf8));
    }
    return out;
}

// Only a count of exactly 1 takes the singular wording. `what` brings its own colon and blank.
std::string count_line(const char* what, int64_t count, const char* one, const char* many) {
    return std::string(what) + std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string count_and_percent(int64_t passed, int64_t count) {
    return std::to_string(passed) + " (" + std::to_string(whole_percent(passed, count)) + "%)";
}

std::string facility_text(const item_figures& f) {
    return std::to_string(whole_percent(f.passed, f.takers)) + "%";
}

void tally_class(item_tally& tally, const std::vector<taker_record>& records) {
    // From the earliest file: the upper-lower groups take the earlier of
    // equal totals.
    std::vector<const taker_record*> counted;
    // Retakes, missing test takers and other accounts' reports stop here, so whatever is worked
    // out from the tally covers counted attempts alone. select_attempts must have run before this.
    // The pointers stay valid because `records` is not changed while they are in use.
    for (const taker_record& r : records)
        if (r.status == record_status::counted)
            counted.push_back(&r);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const taker_record* a, const taker_record* b) {
                         // Time first, then file name, so the order does not depend on how the
                         // records were sorted for display.
                         return a->taken != b->taken ? a->taken < b->taken : a->file < b->file;
                     });
    for (const taker_record* p : counted) {
        const taker_record& r = *p;
        // answer_of returns views into the record; they are copied into strings of their own for
        // tally_taker.
        std::string answers[QUESTION_COUNT];
        for (int q = 1; q <= QUESTION_COUNT; ++q)
            answers[q - 1] = answer_of(r, q);
        tally_taker(tally, r.passed, answers);
    }
}

// The totals come from the tally and so cover the counted attempts only, while the four counts run
// over all records: an edited retake adds to both `edited` and `retakes`.
class_figures figure_class(const std::vector<taker_record>& records, const item_tally& tally) {
    class_figures f{figure_totals(tally), 0, 0, 0, 0};
    for (const taker_record& r : records) {
        f.retakes += r.status == record_status::retake;
        f.missing += r.status == record_status::missing;
        // Only 0 means absent from the roster; -1, no roster given, must not be counted.
        f.not_on_roster += r.on_roster == 0;
        f.edited += r.edited != 0;
    }
    return f;
}

namespace {

// Questions from the most missed; equal counts in quiz order.
std::string question_rows(const item_tally& tally, int32_t takers, bool utf8) {
    const int32_t* passes = tally.passed;
    // Holds question indices from 0, which is why the rows print q + 1 but read TOPICS[q] and
    // passes[q].
    int order[QUESTION_COUNT];
    for (int q = 0; q < QUESTION_COUNT; ++q)
        order[q] = q;
    // With 5, 3 and 3 passes for questions 1 to 3 the rows come as 2, 3, 1: the strict comparison
    // treats equal counts as equivalent, and the stable sort leaves them in place.
    std::stable_sort(order, order + QUESTION_COUNT,
                     [&](int a, int b) { return passes[a] < passes[b]; });
    // The blank line on its own: GCC 12 at -O3 takes "\n" + a call's string
    // for an overlapping copy (a false -Wrestrict).
    std::string rows = "\n";
    rows += without_trailing_blanks("Q#  " + column("Topic", 41) + column("Command", 8) +
                                    "Passed  Right");
    for (int q : order) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d  ", q + 1);
        // The bar shows the share of all counted test takers, not of the best question, so a full
        // bar means that everyone was right.
        rows += without_trailing_blanks(
            number + column(TOPICS[q].topic, 41) + column(TOPICS[q].command, 8) +
            right_aligned(std::to_string(passes[q]), 6) + "  " +
            right_aligned(std::to_string(whole_percent(passes[q], takers)) + "%", 5) + "  " +
            bar(passes[q], takers, BAR_CELLS, utf8));
    }
    return rows;
}

// The class figures, then a line for each mark that occurs, explaining it.
std::string table_footer(const class_figures& f, const std::vector<taker_record>& records,
                         const item_tally& tally, int64_t refused, int64_t gone,
                         attempt_rule rule) {
    const total_figures& t = f.totals;
    // With nobody counted, figure_totals returns zeros, so this shows 0 and 0.0 while the skewness
    // reads "n/a".
    std::string footer = "\nTest takers: " + std::to_string(t.takers) +
                         "   Mean total: " + tenths_text(t.mean_tenths) +
                         "   Lowest: " + std::to_string(t.lowest) +
                         "   Highest: " + std::to_string(t.highest) + "\n" +
                         "Median: " + tenths_text(t.median_tenths) +
                         "   Standard deviation: " + tenths_text(t.deviation_tenths) +
                         "   Skewness: " + skewness_text(tally) + "\n";
    footer += "KR-20: " + kr20_text(tally) + "   SEM: " + sem_text(tally) + "\n";
    // Indexed by the value of attempt_rule, so the texts must stay in the order of its
    // enumerators: first, last, best.
    static const char* const ATTEMPT[] = {"the first", "the last", "the best"};
    if (f.edited > 0)
        footer += count_line("Edited (E): ", f.edited, "report re-marked from its answers",
                             "reports re-marked from their answers") +
                  "\n";
    if (f.retakes > 0)
        footer += count_line("Retakes (R): ", f.retakes, "report", "reports") +
                  ", outside the figures (" + ATTEMPT[static_cast<int>(rule)] +
                  " attempt counted)\n";
    if (f.not_on_roster > 0)
        footer +=
            count_line("Not on the roster (U): ", f.not_on_roster, "report", "reports") + "\n";
    if (f.missing > 0)
        footer += count_line("Missing (M): ", f.missing, "test taker", "test takers") +
                  " on the roster without a report\n";
    // Counted from the trust bits rather than from the status, as the letters O, L and H in the
    // Note column are, so these lines agree with the rows above them.
    const trust_counts trust = count_trust(records);
    if (trust.other_account > 0)
        footer += count_line("Other account (O): ", trust.other_account, "report", "reports") +
                  " in a rostered name or number saved by another account than the roster "
                  "gives, counted as nobody's attempt\n";
    if (trust.not_logged > 0)
        footer += count_line("Not logged (L): ", trust.not_logged, "report", "reports") +
                  " without a line in the folder's submission log\n";
    if (trust.changed > 0)
        footer += count_line("Changed (H): ", trust.changed, "report", "reports") +
                  " whose bytes differ from the digest in the submission log\n";
    // `gone` and `refused` come from the caller because such files have no record here to be
    // counted from.
    if (gone > 0)
        footer += count_line("Gone: ", gone, "report", "reports") +
                  " in the submission log no longer in the folder, named on standard error\n";
    if (refused > 0)
        footer += count_line("Not read: ", refused, "file or folder", "files or folders") +
                  ", named on standard error\n";
    return footer;
}

} // namespace

void write_class_table(output_file& out, const std::vector<taker_record>& records,
                       const item_tally& tally, int64_t refused, int64_t gone, attempt_rule rule,
                       bool utf8, const flag_thresholds& limits) {
    // The heading has two lines, as a person's entry does: the columns, then "File" at the indent
    // of the file names.
    put_output(out, without_trailing_blanks(
                        column("Name", NAME_WIDTH) + column("Number", REPORT_NUMBER_LENGTH) +
                        column("Total", TOTAL_WIDTH) + column("Taken", TAKEN_WIDTH) +
                        column("Note", NOTE_WIDTH) + "Account") +
                        std::string(FILE_INDENT, ' ') + "File\n");
    // The rows keep the order of `records`, so any sorting has to be done before the call. Each
    // person is written at once instead of building the whole table in memory.
    for (const taker_record& r : records)
        put_output(out, person_lines(r));
    // Worked out once and used twice: question_rows takes the number of counted test takers from
    // it, and the footer the rest.
    const class_figures f = figure_class(records, tally);
    put_output(out, question_rows(tally, f.totals.takers, utf8));
    put_output(out, item_section(tally, limits) + score_histogram(tally, utf8));
    put_output(out, table_footer(f, records, tally, refused, gone, rule));
}

void write_class_csv(output_file& out, const std::vector<taker_record>& records) {
    // The heading names 6 columns, 20 verdicts, 20 answers and 5 more, 51 in all. The rows below
    // append their cells in this same order, so a column added here needs its cell at the same
    // place there.
    std::string line = "file,name,number,total,basic,advanced";
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        line.append(",q").append(std::to_string(q));
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        line.append(",answer").append(std::to_string(q));
    line += ",taken,status,edited,roster,account\r\n";
    put_output(out, line);
    // Indexed by the value of record_status; the texts must follow the order of its enumerators.
    static const char* const STATUS[] = {"counted", "retake", "missing", "other-account"};
    for (const taker_record& r : records) {
        // A missing test taker gets empty cells for totals and verdicts, not zeros, so that nobody
        // reads them as a report with everything wrong. The commas are still written, which keeps
        // the later columns in place.
        bool missing = r.status == record_status::missing;
        line = csv_cell(r.file);
        line.append(",").append(csv_cell(r.name)).append(",").append(csv_cell(r.number));
        for (int16_t count : {r.total, r.basic, r.advanced})
            line.append(",").append(missing ? "" : std::to_string(count));
        for (int q = 0; q < QUESTION_COUNT; ++q)
            line += missing ? "," : r.passed[q] != 0 ? ",1" : ",0";
        for (int q = 1; q <= QUESTION_COUNT; ++q)
            line.append(",").append(csv_cell(answer_of(r, q)));
        // The numbers of the questions whose verdict was changed, in one cell: bits 2 and 6 give
        // "3 7". Digits and blanks need no quoting, so csv_cell is not used.
        std::string edited;
        for (int q = 1; q <= QUESTION_COUNT; ++q)
            if (r.edited & (1u << (q - 1)))
                edited.append(edited.empty() ? "" : " ").append(std::to_string(q));
        // Three cases: -1, no roster given, leaves the cell empty, 1 is "listed" and 0 is "not
        // listed".
        const char* roster = r.on_roster < 0 ? "" : r.on_roster == 1 ? "listed" : "not listed";
        line.append(",").append(taken_iso(r.taken));
        line.append(",").append(STATUS[static_cast<int>(r.status)]);
        line.append(",").append(edited).append(",").append(roster);
        line.append(",").append(csv_cell(r.account)).append("\r\n");
        put_output(out, line);
    }
}

void write_class_items(output_file& out, const item_tally& tally, const flag_thresholds& limits) {
    std::string line = "question,topic,command,passed,takers,facility,discrimination,no_answer";
    // One pair of columns for each wrong answer shown. The rows run over f.wrong instead, so its
    // length has to match WRONG_ANSWERS_SHOWN.
    for (int i = 1; i <= WRONG_ANSWERS_SHOWN; ++i)
        line.append(",wrong_answer_")
            .append(std::to_string(i))
            .append(",count_")
            .append(std::to_string(i));
    put_output(out, line + ",upper_lower,flag\r\n");
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        item_figures f = item_figures_of(tally, q);
        line = std::to_string(q);
        line.append(",").append(csv_cell(TOPICS[q - 1].topic));
        line.append(",").append(csv_cell(TOPICS[q - 1].command));
        line.append(",").append(std::to_string(f.passed));
        line.append(",").append(std::to_string(f.takers));
        line.append(",").append(facility_decimals(f));
        // Empty where the figure could not be worked out, which keeps it apart from a real 0.00;
        // upper_lower below does the same.
        line.append(",").append(f.has_discrimination ? two_decimals(f.discrimination) : "");
        line.append(",").append(std::to_string(f.no_answer));
        // A place without a wrong answer still writes both its cells, empty, so that upper_lower
        // and flag stay under their headings.
        for (const wrong_answer& w : f.wrong)
            line.append(",")
                .append(csv_cell(w.text))
                .append(",")
                .append(w.text.empty() ? "" : std::to_string(w.count));
        line.append(",").append(f.has_upper_lower ? two_decimals(f.upper_lower) : "");
        line.append(",").append(csv_cell(flag_of(f, limits)));
        put_output(out, line + "\r\n");
    }
}

void write_class_responses(output_file& out, const item_tally& tally) {
    put_output(out, "question,response,count,right\r\n");
    // One row per entry of responses_of, so the number of rows varies by question, and a question
    // without entries has none.
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        for (const response_count& r : responses_of(tally, q))
            put_output(out, std::to_string(q) + "," + csv_cell(r.text) + "," +
                                std::to_string(r.count) + (r.right ? ",1\r\n" : ",0\r\n"));
}
