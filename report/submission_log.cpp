// The submission log's line, written and read with one layout.
#include "report/submission_log.h"

#include <charconv>
#include <cstdio>
#include <openssl/evp.h>

namespace {

// Bytes are compared unsigned, so the UTF-8 bytes of an accented name, 0x80 and up, pass, while
// tab (9) and line feed (10) are refused: either would add a field or a line to the log.
bool plain_field(std::string_view text) {
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (c < 32 || c == 127)
            return false;
    return true;
}

bool hex_digest(std::string_view text) {
    if (text.size() != SHA256_HEX_LENGTH)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The 21 bytes hold 20 characters and the terminator. A year that is not four digits long gives
// another count and is refused.
bool format_time(std::time_t time, char (&out)[21]) {
    std::tm utc{};
    return gmtime_r(&time, &utc) != nullptr &&
           std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &utc) == 20;
}

// "2027-01-03T09:15:02Z" back into seconds since the epoch.
bool parse_time(std::string_view text, std::time_t* out) {
    if (text.size() != 20)
        return false;
    std::tm utc{};
    char rest = 0;
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &rest) != 7 ||
        rest != 'Z')
        return false;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    *out = timegm(&utc);
    // timegm carries fields that are out of range: February 30, 2027 becomes March 2. Writing the
    // time again and comparing refuses that, and also the short or signed numbers sscanf lets
    // through.
    char again[21];
    return *out != -1 && format_time(*out, again) && text == again;
}

// Each number has one spelling: "0" passes, "07" does not. The end must be reached, so "12x"
// fails, and a value too large for T is an error from from_chars.
template <typename T> bool parse_number(std::string_view text, T* out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string format_submission_line(const submission_line& entry) {
    char time[21];
    if (!format_time(entry.time, time) || !plain_field(entry.account) || !plain_field(entry.file) ||
        entry.total < 0 || entry.total > 20 || !hex_digest(entry.sha256))
        return "";
    return std::string(time) + '\t' + entry.account + '\t' + std::to_string(entry.uid) + '\t' +
           entry.file + '\t' + std::to_string(entry.total) + '\t' + entry.sha256 + '\n';
}

int16_t parse_submission_line(std::string_view line, submission_line* out) {
    std::string_view fields[6];
    size_t count = 0;
    for (;;) {
        size_t tab = line.find('\t');
        // Tested before the store, since fields has room for six; the views point into the
        // caller's line.
        if (count == 6)
            return 0; // a seventh field
        fields[count++] = line.substr(0, tab);
        if (tab == std::string_view::npos)
            break;
        line.remove_prefix(tab + 1);
    }
    // Filled locally, so a refused line leaves `out` untouched.
    submission_line entry{};
    if (count != 6 || !parse_time(fields[0], &entry.time) || !plain_field(fields[1]) ||
        !parse_number(fields[2], &entry.uid) || !plain_field(fields[3]) ||
        !parse_number(fields[4], &entry.total) || entry.total > 20 || !hex_digest(fields[5]))
        return 0;
    entry.account = fields[1];
    entry.file = fields[3];
    entry.sha256 = fields[5];
    *out = entry;
    return 1;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length * 2 != SHA256_HEX_LENGTH)
        return "";
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}
