// Building the table and the CSV of a class from its rows.
#include "results/class_table.h"

#include "report/topics.h"
#include "results/item_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace {

constexpr int BAR_CELLS = 10; // the question rows fit an 80-column terminal
constexpr int HISTOGRAM_CELLS = 50;
constexpr size_t WRONG_ANSWER_COLUMNS = 37; // what the item rows leave of 80 columns

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

const std::string& shown_name(const class_row& row) {
    return row.name.empty() ? row.file : row.name;
}

// Pads to `width` columns; the texts here are ASCII after shown_text.
std::string column(const std::string& text, size_t width) {
    std::string out = text;
    if (out.size() < width)
        out.resize(width, ' ');
    return out + "  ";
}

std::string without_trailing_blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

// `part` of `whole` as a bar of up to `cells` cells.
std::string bar(int64_t part, int64_t whole, int cells, bool utf8) {
    if (whole == 0)
        return {};
    if (!utf8)
        return std::string(static_cast<size_t>(part * cells / whole), '#');
    // Eighths of a cell: full blocks, then one of the partial blocks.
    static const char* const PARTS[8] = {"",       "\u258f", "\u258e", "\u258d",
                                         "\u258c", "\u258b", "\u258a", "\u2589"};
    auto eighths = static_cast<int>(part * cells * 8 / whole);
    std::string out;
    for (int i = 0; i < eighths / 8; ++i)
        out += "\u2588";
    return out + PARTS[eighths % 8];
}

std::string right_aligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The most common wrong answer and its count, cut with "..." to fit.
std::string first_wrong_answer(const item_figures& f) {
    if (f.wrong[0].text.empty())
        return {};
    std::string count = " (" + std::to_string(f.wrong[0].count) + ")";
    return fitted(shown_text(f.wrong[0].text), WRONG_ANSWER_COLUMNS - count.size()) + count;
}

// Every question in quiz order with its item figures.
std::string item_section(const item_tally& tally) {
    std::string out = "\nQ#  " + column("Command", 8) + column("Facility", 8) +
                      column("Discr.", 6) + column("No answer", 9) + "Most common wrong answer\n";
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        item_figures f = item_figures_of(tally, q);
        char number[12];
        std::snprintf(number, sizeof number, "%2d", q);
        out += std::string(number) + "  " + column(TOPICS[q - 1].command, 8) +
               column(right_aligned(facility_percent(f), 8), 8) +
               column(right_aligned(discrimination_text(f), 6), 6) +
               column(right_aligned(std::to_string(f.no_answer), 9), 9) + first_wrong_answer(f) +
               "\n";
    }
    return out;
}

// The test takers by total, 0 to 20, the longest bar for the most common total.
std::string score_histogram(const item_tally& tally, bool utf8) {
    int32_t most = *std::max_element(std::begin(tally.distribution), std::end(tally.distribution));
    std::string out = "\nTotal  Takers\n";
    for (int t = QUESTION_COUNT; t >= 0; --t) {
        char line[32];
        std::snprintf(line, sizeof line, "%5d  %6d  ", t, tally.distribution[t]);
        out += line + bar(tally.distribution[t], most, HISTOGRAM_CELLS, utf8) + "\n";
    }
    return out;
}

} // namespace

class_row make_row(const std::string& file, const report_record& record, bool keep_answers) {
    class_row row{file, record.name, record.number, {}, 0, 0, 0, false, {}};
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        row.passed[q - 1] = record.passed[q - 1];
        if (record.passed[q - 1] == 0)
            continue;
        ++row.total;
        ++(is_advanced_question(q) ? row.advanced : row.basic);
    }
    if (keep_answers)
        row.answers.assign(std::begin(record.answers), std::end(record.answers));
    return row;
}

void sort_and_mark(std::vector<class_row>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const class_row& row : rows)
        keys.push_back(lower(shown_name(row)));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::tie(keys[a], shown_name(rows[a]), rows[a].number, rows[a].file) <
               std::tie(keys[b], shown_name(rows[b]), rows[b].number, rows[b].file);
    });
    std::vector<class_row> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);

    std::map<std::pair<std::string, std::string>, int> seen;
    for (const class_row& row : rows)
        if (!row.name.empty() || !row.number.empty())
            ++seen[{row.name, row.number}];
    for (class_row& row : rows)
        if (!row.name.empty() || !row.number.empty())
            row.duplicate = seen[{row.name, row.number}] > 1;
}

std::string count_and_percent(int16_t passed, int16_t count) {
    char text[24];
    std::snprintf(text, sizeof text, "%d (%d%%)", passed, pass_percentage(passed, count));
    return text;
}

void code_answers(item_tally& tally, class_row& row, const report_record& record) {
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        row.answer_codes[q - 1] =
            answer_code(tally, q, row.passed[q - 1] != 0, record.answers[q - 1]);
}

void tally_class(item_tally& tally, const std::vector<class_row>& rows) {
    for (const class_row& row : rows)
        tally_codes(tally, row.passed, row.answer_codes);
}

std::string class_table(const std::vector<class_row>& rows, const item_tally& tally, bool utf8) {
    std::string out = column("Name", 20) + column("Number", REPORT_NUMBER_LENGTH) +
                      column("Total", 9) + column("Basic", 9) + column("Advanced", 8) + "File\n";
    int sum = 0;
    int lowest = QUESTION_COUNT;
    int highest = 0;
    int duplicates = 0;
    for (const class_row& row : rows) {
        std::string line = column(shown_text(shown_name(row)), 20) +
                           column(row.number, REPORT_NUMBER_LENGTH) +
                           column(count_and_percent(row.total, QUESTION_COUNT), 9) +
                           column(count_and_percent(row.basic, BASIC_QUESTION_COUNT), 9) +
                           column(count_and_percent(row.advanced, ADVANCED_QUESTION_COUNT), 8) +
                           shown_text(row.file);
        if (row.duplicate) {
            line += "  DUPLICATE";
            ++duplicates;
        }
        out += line + "\n";
        sum += row.total;
        lowest = std::min<int>(lowest, row.total);
        highest = std::max<int>(highest, row.total);
    }

    // Questions from the most missed; equal counts in quiz order.
    int passes[QUESTION_COUNT] = {};
    for (const class_row& row : rows)
        for (int q = 0; q < QUESTION_COUNT; ++q)
            passes[q] += row.passed[q] != 0;
    int order[QUESTION_COUNT];
    for (int q = 0; q < QUESTION_COUNT; ++q)
        order[q] = q;
    std::stable_sort(order, order + QUESTION_COUNT,
                     [&](int a, int b) { return passes[a] < passes[b]; });
    const int takers = static_cast<int>(rows.size());
    out += "\nQ#  " + column("Topic", 41) + column("Command", 8) + column("Passed", 9) + "\n";
    for (int q : order) {
        char passed[32];
        std::snprintf(passed, sizeof passed, "%d/%d", passes[q], takers);
        char number[12];
        std::snprintf(number, sizeof number, "%2d", q + 1);
        out += std::string(number) + "  " + column(TOPICS[q].topic, 41) +
               column(TOPICS[q].command, 8) + column(passed, 9) +
               bar(passes[q], takers, BAR_CELLS, utf8) + "\n";
    }

    char totals[160];
    int mean_tenths = takers == 0 ? 0 : sum * 10 / takers;
    std::snprintf(totals, sizeof totals,
                  "\nTest takers: %d   Mean total: %d.%d   Lowest: %d   Highest: %d\n", takers,
                  mean_tenths / 10, mean_tenths % 10, takers == 0 ? 0 : lowest, highest);
    out += item_section(tally) + score_histogram(tally, utf8) + totals;
    double kr20 = 0;
    out += std::string("KR-20: ") + (kr20_of(tally, &kr20) ? two_decimals(kr20) : "n/a") + "\n";
    if (duplicates > 0)
        out += "DUPLICATE: the same name and number in " + std::to_string(duplicates) + " files.\n";
    return without_trailing_blanks(out);
}

std::string class_csv(const std::vector<class_row>& rows) {
    std::string out = "file,name,number,total,basic,advanced";
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        out.append(",q").append(std::to_string(q));
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        out.append(",answer").append(std::to_string(q));
    out += "\r\n";
    for (const class_row& row : rows) {
        out += csv_cell(row.file) + "," + csv_cell(row.name) + "," + csv_cell(row.number) + "," +
               std::to_string(row.total) + "," + std::to_string(row.basic) + "," +
               std::to_string(row.advanced);
        for (int q = 0; q < QUESTION_COUNT; ++q)
            out += row.passed[q] != 0 ? ",1" : ",0";
        for (int q = 0; q < QUESTION_COUNT; ++q)
            out.append(",").append(
                csv_cell(q < static_cast<int>(row.answers.size()) ? row.answers[q] : ""));
        out += "\r\n";
    }
    return out;
}

std::string class_items_csv(const item_tally& tally) {
    std::string out = "question,topic,command,passed,takers,facility,discrimination,no_answer";
    for (int i = 1; i <= WRONG_ANSWERS_SHOWN; ++i)
        out += ",wrong_answer_" + std::to_string(i) + ",count_" + std::to_string(i);
    out += "\r\n";
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        item_figures f = item_figures_of(tally, q);
        out += std::to_string(q) + "," + csv_cell(TOPICS[q - 1].topic) + "," +
               csv_cell(TOPICS[q - 1].command) + "," + std::to_string(f.passed) + "," +
               std::to_string(f.takers) + "," + two_decimals(f.facility) + "," +
               (f.has_discrimination ? two_decimals(f.discrimination) : "") + "," +
               std::to_string(f.no_answer);
        for (const wrong_answer& w : f.wrong)
            out.append(",")
                .append(csv_cell(w.text))
                .append(",")
                .append(w.text.empty() ? "" : std::to_string(w.count));
        out += "\r\n";
    }
    return out;
}
