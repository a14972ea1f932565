// Building the table and the CSV of a class from its rows.
#include "results/class_table.h"

#include "report/topics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace {

constexpr int BAR_CELLS = 10; // the question rows fit an 80-column terminal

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

// "12 (92%)"
std::string count_and_percent(int16_t passed, int16_t count) {
    char text[24];
    std::snprintf(text, sizeof text, "%d (%d%%)", passed, pass_percentage(passed, count));
    return text;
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

std::string bar(int passed, int takers, bool utf8) {
    if (takers == 0)
        return {};
    if (!utf8)
        return std::string(static_cast<size_t>(passed * BAR_CELLS / takers), '#');
    // Eighths of a cell: full blocks, then one of the partial blocks.
    static const char* const PARTS[8] = {"",       "\u258f", "\u258e", "\u258d",
                                         "\u258c", "\u258b", "\u258a", "\u2589"};
    int eighths = passed * BAR_CELLS * 8 / takers;
    std::string out;
    for (int i = 0; i < eighths / 8; ++i)
        out += "\u2588";
    return out + PARTS[eighths % 8];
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

std::string class_table(const std::vector<class_row>& rows, bool utf8) {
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
               column(TOPICS[q].command, 8) + column(passed, 9) + bar(passes[q], takers, utf8) +
               "\n";
    }

    char totals[160];
    int mean_tenths = takers == 0 ? 0 : sum * 10 / takers;
    std::snprintf(totals, sizeof totals,
                  "\nTest takers: %d   Mean total: %d.%d   Lowest: %d   Highest: %d\n", takers,
                  mean_tenths / 10, mean_tenths % 10, takers == 0 ? 0 : lowest, highest);
    out += totals;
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
