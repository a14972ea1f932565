// Reading the roster and matching it against the reports.
#include "results/roster.h"

#include "results/cells.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

} // namespace

int16_t read_roster(const char* path, std::vector<roster_entry>& entries, std::string& error,
                    std::vector<std::string>& complaints) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    const char* refusal = nullptr;
    if (fd < 0)
        refusal = std::strerror(errno);
    else if (fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = "not a regular file";
    else if (static_cast<size_t>(st.st_size) > ROSTER_MAX)
        refusal = "larger than 16 MB, not a roster";
    std::string text;
    char chunk[65536];
    while (refusal == nullptr) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refusal = std::strerror(errno);
        if (n <= 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > ROSTER_MAX)
            refusal = "larger than 16 MB, not a roster";
    }
    if (fd >= 0)
        close(fd);
    if (refusal != nullptr) {
        error = refusal;
        return 0;
    }
    int16_t line = 0;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        roster_entry e{static_cast<int16_t>(line + 1), {}, {}};
        size_t tab = raw.find('\t');
        std::string name = raw.substr(0, tab);
        std::string number = tab == std::string::npos ? "" : raw.substr(tab + 1);
        if (tab == std::string::npos && is_number(number_digits(name_key(name)))) {
            number = name;
            name.clear();
        }
        e.name = name_key(name);
        e.digits = number_digits(name_key(number));
        if (e.name.empty() && e.digits.empty() && tab == std::string::npos)
            continue; // an empty line
        if (tab != std::string::npos && !is_number(e.digits)) {
            complaints.push_back(line_prefix(e) +
                                 "not a number after the tab: " + shown_text(number));
            continue;
        }
        if (tab != std::string::npos && e.name.empty()) {
            complaints.push_back(line_prefix(e) + "no name before the tab");
            continue;
        }
        entries.push_back(e);
    }
    return 1;
}

void apply_roster(std::vector<taker_record>& records, const std::vector<roster_entry>& entries,
                  std::vector<std::string>& complaints) {
    // The records by name and by number, so a long roster costs no more than a short one.
    std::map<std::string, std::vector<size_t>> by_name;
    std::map<std::string, std::vector<size_t>> by_number;
    for (size_t i = 0; i < records.size(); ++i) {
        taker_record& r = records[i];
        r.on_roster = 0;
        if (!r.name.empty())
            by_name[name_key(r.name)].push_back(i);
        if (!r.number.empty())
            by_number[number_digits(r.number)].push_back(i);
    }
    static const std::vector<size_t> none;
    auto find = [](const auto& index, const std::string& key) -> const std::vector<size_t>& {
        auto at = index.find(key);
        return at == index.end() ? none : at->second;
    };
    // The first entry that matched each record.
    std::map<size_t, const roster_entry*> first_match;
    std::vector<taker_record> missing;
    for (const roster_entry& e : entries) {
        bool found = false;
        const std::vector<size_t>& candidates =
            e.name.empty() ? find(by_number, e.digits) : find(by_name, e.name);
        for (size_t i : candidates) {
            taker_record& r = records[i];
            if (!e.digits.empty() && number_digits(r.number) != e.digits)
                continue;
            found = true;
            r.on_roster = 1;
            auto [at, fresh] = first_match.emplace(i, &e);
            if (!fresh && r.status == record_status::counted)
                complaints.push_back(line_prefix(e) + "the same test taker as line " +
                                     std::to_string(at->second->line) + ": " + who(r));
        }
        if (found)
            continue;
        taker_record m{e.name,
                       e.digits.empty() ? "" : shown_number(e.digits),
                       "",
                       0,
                       {},
                       {},
                       0,
                       0,
                       0,
                       0,
                       record_status::missing,
                       1,
                       {},
                       {},
                       {},
                       0};
        complaints.push_back(line_prefix(e) + "no report for " + who(m));
        missing.push_back(std::move(m));
    }
    for (taker_record& m : missing)
        records.push_back(std::move(m));
}
