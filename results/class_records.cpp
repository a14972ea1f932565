// Re-marking, attempts and order of the class's records.
#include "results/class_records.h"

#include "questions/judging.h"
#include "report/candidate.h"
#include "report/topics.h"
#include "results/cells.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace {

// Changes only the ASCII letters A to Z; the bytes of accented letters pass through unchanged,
// whatever the locale.
std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The key of a test taker's attempts; "" for a report that names nobody.
std::string attempt_key(const taker_record& r) {
    if (r.name.empty() && r.number.empty())
        return "";
    // name_key drops every code below 32, so the tab can only be the separator: name "AB" with
    // number "1" and name "A" with "B1" give different keys.
    return name_key(r.name) + '\t' + number_digits(r.number);
}

} // namespace

std::string_view answer_of(const taker_record& r, int q) {
    // With answer_end starting 2, 5, answer 2 is the three characters from offset 2. The view
    // points into r.answers, so it lasts only as long as that string is neither changed nor
    // destroyed.
    size_t start = q == 1 ? 0 : r.answer_end[q - 2];
    return std::string_view(r.answers).substr(start, r.answer_end[q - 1] - start);
}

taker_record make_record(const std::string& file, const report_record& report, std::time_t taken) {
    // The values follow the order in which taker_record declares its fields, so a field inserted
    // there needs its value here too. The -1 is on_roster: no roster applied yet.
    taker_record r{report.name, report.number,          file, taken, {}, {}, 0, 0, 0,
                   0,           record_status::counted, -1,   {},    {}, {}, 0};
    set_taken(r, taken);
    // The answers' lengths first, so that they are stored in one allocation.
    size_t lengths[QUESTION_COUNT];
    size_t sum = 0;
    for (int q = 0; q < QUESTION_COUNT; ++q) {
        const char* stored = report.answers[q];
        // strnlen stops at the field's size, so an answer that fills its field without a
        // terminator is not read past the end.
        size_t length = strnlen(stored, sizeof report.answers[q]);
        while (length > 0 && stored[length - 1] == ' ')
            --length;
        lengths[q] = length;
        sum += length;
    }
    r.answers.reserve(sum);
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        const char* stored = report.answers[q - 1];
        r.passed[q - 1] = judge_answer(static_cast<int16_t>(q), stored);
        // Any nonzero stored verdict means right, so it is brought to 1 before comparing. A
        // disagreement on question 3 sets bit 2, adding 4 to edited.
        if (r.passed[q - 1] != (report.passed[q - 1] != 0 ? 1 : 0))
            r.edited |= 1u << (q - 1);
        r.answers.append(stored, lengths[q - 1]);
        // Set before the continue below, for wrong answers as well: an empty answer repeats the
        // previous end, which answer_of turns into "".
        r.answer_end[q - 1] = static_cast<uint16_t>(r.answers.size());
        if (r.passed[q - 1] == 0)
            continue;
        ++r.total;
        ++(is_advanced_question(q) ? r.advanced : r.basic);
    }
    return r;
}

void set_taken(taker_record& r, std::time_t taken) {
    r.taken = taken;
    const std::string date = taken_minute(taken);
    size_t length = std::min(date.size(), sizeof r.date - 1);
    std::memcpy(r.date, date.c_str(), length);
    r.date[length] = '\0';
}

std::string name_key(std::string_view name) {
    constexpr size_t FIELD_CELLS = sizeof(candidate_record::name) - 1;
    std::string out;
    for (char c : name) {
        // The blank test looks at what was kept, not at the input, so blanks on both sides of a
        // dropped character still become one.
        if (c < 32 || c > 126 || (c == ' ' && (out.empty() || out.back() == ' ')))
            continue;
        if (out.size() == FIELD_CELLS)
            break;
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Runs are already single, so at most one blank is left at the end, from the input or from the
    // cut at the field's length.
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string number_digits(std::string_view number) {
    std::string out;
    for (char c : number)
        if (c != '-')
            out += c;
    return out;
}

void select_attempts(std::vector<taker_record>& records, attempt_rule rule) {
    std::map<std::string, std::vector<size_t>> attempts;
    for (size_t i = 0; i < records.size(); ++i) {
        // These two statuses must be set before this call; such records keep them and cannot
        // displace a counted attempt.
        if (records[i].status == record_status::missing ||
            records[i].status == record_status::other_account)
            continue;
        std::string key = attempt_key(records[i]);
        if (!key.empty())
            attempts[key].push_back(i);
    }
    for (auto& [key, list] : attempts) {
        if (list.size() < 2)
            continue;
        std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
            return std::tie(records[a].taken, records[a].file) <
                   std::tie(records[b].taken, records[b].file);
        });
        size_t chosen = rule == attempt_rule::last ? list.back() : list.front();
        // Only a strictly higher total replaces the choice: totals 12, 15, 15 in time order pick
        // the second.
        if (rule == attempt_rule::best)
            for (size_t i : list)
                if (records[i].total > records[chosen].total)
                    chosen = i;
        for (size_t i : list)
            records[i].status = i == chosen ? record_status::counted : record_status::retake;
    }
}

const std::string& shown_name(const taker_record& r) {
    return r.name.empty() && !r.file.empty() ? r.file : r.name;
}

void sort_records(std::vector<taker_record>& records) {
    std::vector<std::string> keys;
    keys.reserve(records.size());
    for (const taker_record& r : records)
        keys.push_back(lower(shown_name(r)));
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const taker_record& x = records[a];
        const taker_record& y = records[b];
        // Names that differ only in case have equal keys; the name as shown then decides, which
        // keeps the order definite.
        return std::tie(keys[a], shown_name(x), x.number, x.taken, x.file) <
               std::tie(keys[b], shown_name(y), y.number, y.taken, y.file);
    });
    std::vector<taker_record> sorted;
    sorted.reserve(records.size());
    // Records are moved only after sorting, because the comparison reads them through their
    // indices.
    for (size_t i : order)
        sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
}
