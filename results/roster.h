// The class's roster: one test taker a line, by name (compared as the quiz
// would have stored it typed: see name_key), by number (with or without
// dashes), or by both separated by a tab, and then, after a second tab, the
// account the test taker saves under. Every test taker on it gets a row; one
// with no report a row of its own. A report in a name or number the roster
// gives an account, saved by another account, is nobody's attempt.
#pragma once

#include "results/class_records.h"

#include <cstdint>
#include <string>
#include <vector>

struct roster_entry {
    int16_t line;        // in the roster file, from 1
    std::string name;    // name_key form; "" when only a number is given
    std::string digits;  // nine digits; "" when only a name is given
    std::string shown;   // the name as the roster writes it, blanks squeezed
    std::string account; // "" when not given
};

// 1 and `entries` filled when the file could be read; else 0 and `error` the
// reason. A line that names nobody (a bad number, a tab with nothing after
// it) goes to `complaints` and is left out.
int16_t read_roster(const char* path, std::vector<roster_entry>& entries, std::string& error,
                    std::vector<std::string>& complaints);

// Marks as other_account (TRUST_OTHER_ACCOUNT) every report whose name or
// number is one that entries with an account give, when none of those gives
// its account; each goes to `complaints` with both accounts. Done before the
// attempts are told apart, so such a report is nobody's attempt.
void mark_other_accounts(std::vector<taker_record>& records,
                         const std::vector<roster_entry>& entries,
                         std::vector<std::string>& complaints);

// Marks every record on or off the roster and adds a missing record for each
// entry no report matches; every such entry, and every test taker that two
// entries match, goes to `complaints` (prefixed with the roster's line).
void apply_roster(std::vector<taker_record>& records, const std::vector<roster_entry>& entries,
                  std::vector<std::string>& complaints);
