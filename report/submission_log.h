// The class folder's submission log, ".tarvik-log": one line for every report
// the submission program put in place, appended and never rewritten. It is
// written by tarvik-submit and read by the class results, so the line's
// layout is defined here once:
//
//   TIME <TAB> ACCOUNT <TAB> UID <TAB> FILE <TAB> TOTAL <TAB> SHA256 <LF>
//
// TIME in UTC as "2027-01-03T09:15:02Z"; ACCOUNT the account's name and UID
// its number; FILE the report's name in the folder; TOTAL the questions
// passed, 0 to 20; SHA256 the digest of the report's bytes, 64 lowercase hex
// digits. No field holds a tab, a line end or a control character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

constexpr const char* SUBMISSION_LOG_NAME = ".tarvik-log";
constexpr size_t SHA256_HEX_LENGTH = 64;

struct submission_line {
    std::time_t time; // seconds since the epoch, UTC
    std::string account;
    uint32_t uid;
    std::string file;
    int16_t total;
    std::string sha256; // 64 lowercase hex digits
};

// The line for `entry`, ending in a line feed; "" when a field cannot be put
// in a line (a tab, line end or control character, an empty account or file,
// a total out of range, a digest that is not 64 lowercase hex digits).
std::string format_submission_line(const submission_line& entry);

// 1 and `out` filled when `line` (without its line feed) is one whole log
// line; 0 otherwise.
int16_t parse_submission_line(std::string_view line, submission_line* out);

// The SHA-256 of `bytes` as 64 lowercase hex digits; "" if it cannot be made.
std::string sha256_hex(std::string_view bytes);
