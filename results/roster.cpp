// Reading the roster and matching it against the reports.
#include "results/roster.h"

#include "results/cells.h"
#include "results/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>

namespace {

// The refusal text in read_roster spells this limit out as 16 MB, so the two have to change
// together.
constexpr size_t ROSTER_MAX = 16 * 1024 * 1024; // far more than any class

bool is_number(const std::string& digits) {
    if (digits.size() != 9)
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "123-45-6789" as the report heading shows it.
std::string shown_number(const std::string& digits) {
    // Needs at least five characters, since substr throws beyond the end; apply_roster calls it
    // only for an entry that has digits. "123456789" gives "123-45-6789".
    return digits.substr(0, 3) + "-" + digits.substr(3, 2) + "-" + digits.substr(5);
}

std::string line_prefix(const roster_entry& e) {
    return "line " + std::to_string(e.line) + ": ";
}

std::string who(const taker_record& r) {
    std::string text = r.name.empty() ? r.number : r.name;
    if (!r.name.empty() && !r.number.empty())
        text += " (" + r.number + ")";
    return shown_text(text);
}

// Runs of blanks as one, none at either end.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A blank is dropped when nothing precedes it or a blank was just kept, so at most one can
        // remain at the end: "  Ann   Lee " gives "Ann Lee".
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// An account name: no blank, no control byte.
bool is_account(const std::string& text) {
    if (text.empty())
        return false;
    // Taken as unsigned char so that bytes from 128 up pass; as signed ones they would be negative
    // and fail the <= 32 test.
    for (unsigned char c : text)
        if (c <= 32 || c == 127)
            return false;
    return true;
}

// The tab-separated fields of a line, at most three; a complaint where there
// are more.
std::string parse_fields(const std::string& raw, std::string fields[3], size_t& count) {
    count = 0;
    size_t start = 0;
    for (;;) {
        size_t tab = raw.find('\t', start);
        // Tested before storing, so fields[3] is never written. A third tab is refused even with
        // nothing after it.
        if (count == 3)
            return "more than three fields";
        fields[count++] = raw.substr(start, tab == std::string::npos ? tab : tab - start);
        if (tab == std::string::npos)
            return "";
        start = tab + 1;
    }
}

// `e` from one roster line; the complaint when the line names nobody
// rightly. An empty line leaves `e` empty.
std::string parse_entry(const std::string& raw, roster_entry& e) {
    std::string fields[3];
    size_t count = 0;
    std::string complaint = parse_fields(raw, fields, count);
    if (!complaint.empty())
        return complaint;
    std::string name = fields[0];
    std::string number = fields[1];
    // A line without a tab is a number only when it comes to exactly nine digits; any other text
    // stays a name, without a complaint.
    if (count == 1 && is_number(number_digits(name_key(name)))) {
        number = name;
        name.clear();
    }
    e.name = name_key(name);
    e.shown = squeezed(name);
    e.digits = number_digits(name_key(number));
    if (count == 1)
        return "";
    // With an account, the number between may be left empty.
    bool number_given = count == 2 || !squeezed(number).empty();
    // "Ann" and a tab alone is refused, since two fields promise a number. "Ann", two tabs and
    // "ann1" passes: the blank middle field only leads on to the account.
    if (number_given && !is_number(e.digits))
        return "not a number after the tab: " + shown_text(number);
    // Reached only by lines with a tab, so a number or an account given that way needs a name in
    // front.
    if (e.name.empty())
        return "no name before the tab";
    if (count == 3 && !is_account(fields[2]))
        return "not an account after the second tab: " + shown_text(fields[2]);
    if (count == 3)
        e.account = fields[2];
    return "";
}

} // namespace

int16_t read_roster(const char* path, std::vector<roster_entry>& entries, std::string& error,
                    std::vector<std::string>& complaints) {
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging; read_whole_file then
    // refuses it as not a regular file.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::string text;
    const char* refusal =
        fd < 0 ? std::strerror(errno)
               : read_whole_file(fd, ROSTER_MAX, "larger than 16 MB, not a roster", text);
    if (refusal != nullptr) {
        error = refusal;
        return 0;
    }
    int16_t line = 0;
    // The count goes up for empty and refused lines too, so the numbers in complaints agree with
    // the file. A newline at the very end starts no further line.
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Lines ending in CR LF would otherwise carry the CR into their last field, and an account
        // there would be refused for a control byte.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        roster_entry e{static_cast<int16_t>(line + 1), {}, {}, {}, {}};
        std::string complaint = parse_entry(raw, e);
        // A refused line may have left `e` half filled, but only its line number is used. An empty
        // line is dropped silently.
        if (!complaint.empty())
            complaints.push_back(line_prefix(e) + complaint);
        else if (!e.name.empty() || !e.digits.empty())
            entries.push_back(e);
    }
    return 1;
}

void mark_other_accounts(std::vector<taker_record>& records,
                         const std::vector<roster_entry>& entries,
                         std::vector<std::string>& complaints) {
    std::map<std::string, std::vector<const roster_entry*>> by_name;
    std::map<std::string, std::vector<const roster_entry*>> by_number;
    for (const roster_entry& e : entries) {
        if (e.account.empty())
            continue;
        // Empty names and digits stay out of the index, so a report without a number cannot be
        // claimed by an entry that has none.
        if (!e.name.empty())
            by_name[e.name].push_back(&e);
        if (!e.digits.empty())
            by_number[e.digits].push_back(&e);
    }
    if (by_name.empty() && by_number.empty())
        return;
    for (taker_record& r : records) {
        if (r.status == record_status::missing)
            continue;
        // The entries that give this report's name or number an account.
        std::vector<const roster_entry*> claims;
        // Names are looked up first, so the front claim is a name match when there is one. An
        // entry matching by both name and number is listed twice, which changes nothing below.
        for (auto* index : {&by_name, &by_number}) {
            auto at = index->find(index == &by_name ? name_key(r.name) : number_digits(r.number));
            if (at != index->end())
                claims.insert(claims.end(), at->second.begin(), at->second.end());
        }
        // One agreeing claim is enough: where two entries share a name under accounts a1 and a2, a
        // report saved by either one stands.
        bool rightful = claims.empty();
        for (const roster_entry* e : claims)
            rightful = rightful || e->account == r.account;
        if (rightful)
            continue;
        // apply_roster goes by this status to keep the report out of its indexes, so this has to
        // run before it.
        r.status = record_status::other_account;
        r.trust |= TRUST_OTHER_ACCOUNT;
        r.on_roster = 1;
        complaints.push_back(line_prefix(*claims.front()) + shown_text(r.file) + ": " + who(r) +
                             " saved by account " + shown_text(r.account) +
                             ", where the roster gives " + shown_text(claims.front()->account) +
                             "; counted as nobody's attempt");
    }
}

void apply_roster(std::vector<taker_record>& records, const std::vector<roster_entry>& entries,
                  std::vector<std::string>& complaints) {
    // The records by name, number and account, so a long roster costs no
    // more than a short one. A report saved in another's name is on the
    // roster (its mark says whose), but finds nobody.
    std::map<std::string, std::vector<size_t>> by_name;
    std::map<std::string, std::vector<size_t>> by_number;
    std::map<std::string, std::vector<size_t>> by_account;
    for (size_t i = 0; i < records.size(); ++i) {
        taker_record& r = records[i];
        // Starts every other record as off the roster; the matching below sets the mark again.
        r.on_roster = r.status == record_status::other_account ? 1 : 0;
        if (r.status == record_status::other_account)
            continue;
        if (!r.name.empty())
            by_name[name_key(r.name)].push_back(i);
        if (!r.number.empty())
            by_number[number_digits(r.number)].push_back(i);
        if (!r.account.empty())
            by_account[r.account].push_back(i);
    }
    static const std::vector<size_t> none;
    // Returns a reference, so the empty result has to be the static `none` and not a temporary.
    auto find = [](const auto& index, const std::string& key) -> const std::vector<size_t>& {
        auto at = index.find(key);
        return at == index.end() ? none : at->second;
    };
    // The first entry that matched each record.
    std::map<size_t, const roster_entry*> first_match;
    std::vector<taker_record> missing;
    for (const roster_entry& e : entries) {
        bool found = false;
        // An entry with a name is looked up by that name alone; its number serves below to turn
        // candidates down.
        std::vector<size_t> candidates =
            e.name.empty() ? find(by_number, e.digits) : find(by_name, e.name);
        // By the account too: the name or number typed wrongly under it.
        for (size_t i : e.account.empty() ? none : find(by_account, e.account))
            if (std::find(candidates.begin(), candidates.end(), i) == candidates.end())
                candidates.push_back(i);
        for (size_t i : candidates) {
            taker_record& r = records[i];
            // The same account outweighs a differing number. Without it, an entry for Ann with
            // 123456789 passes over Ann's report with 987-65-4321, and may end up as missing.
            if (r.account != e.account || e.account.empty())
                if (!e.digits.empty() && number_digits(r.number) != e.digits)
                    continue;
            found = true;
            r.on_roster = 1;
            // emplace keeps the earlier entry, so `at` names the line that matched first. Only
            // counted records draw the complaint, so a test taker's other attempts do not repeat
            // it.
            auto [at, fresh] = first_match.emplace(i, &e);
            if (!fresh && r.status == record_status::counted)
                complaints.push_back(line_prefix(e) + "the same test taker as line " +
                                     std::to_string(at->second->line) + ": " + who(r));
        }
        if (found)
            continue;
        // The row carries the name, number and account as the roster gives them, and is built
        // before the complaint because who() reads it.
        taker_record m{};
        m.name = e.shown;
        m.number = e.digits.empty() ? "" : shown_number(e.digits);
        m.status = record_status::missing;
        m.on_roster = 1;
        m.account = e.account;
        complaints.push_back(line_prefix(e) + "no report for " + who(m));
        missing.push_back(std::move(m));
    }
    for (taker_record& m : missing)
        records.push_back(std::move(m));
}
