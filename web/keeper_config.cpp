// The keeper's settings as text: fields separated by NUL, the environment
// and the quiz options each ended by an empty field.
#include "web/keeper_config.h"

#include <cstdlib>

namespace {

// Turns a keeper_config into one string and back. encode_config writes the fields in a fixed order
// through put, and decode_config reads them in that same order, with a shared position `at` that
// each take moves past one field and its NUL. The format has no names or version, so a setting
// added or moved in one function must change at the same place in the other. No field may hold a
// NUL itself, and no list entry may be empty, as either would be read as an ending.
void put(std::string& out, const std::string& field) {
    out += field;
    out += '\0';
}

// A field counts only with its NUL: from "ab\0" it takes "ab" and leaves `at` at 3, and the next
// call fails. On failure neither `at` nor `field` changes.
bool take(const std::string& text, size_t& at, std::string& field) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos)
        return false;
    field.assign(text, at, end - at);
    at = end + 1;
    return true;
}

bool take_number(const std::string& text, size_t& at, long& value) {
    std::string field;
    // An empty field needs its own test, because strtol would read it as 0 and stop at its end
    // like a good number.
    if (!take(text, at, field) || field.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(field.c_str(), &end, 10);
    // The number must fill the field: "12a" stops at the 'a' and "-1" is below zero, so both are
    // refused.
    return *end == '\0' && value >= 0;
}

bool take_list(const std::string& text, size_t& at, std::vector<std::string>& list) {
    std::string field;
    // "A=1\0B=2\0\0" gives two entries and true; text that runs out before the empty field gives
    // false.
    while (take(text, at, field)) {
        if (field.empty())
            return true;
        list.push_back(field);
    }
    return false;
}

} // namespace

std::string encode_config(const keeper_config& config) {
    std::string out;
    put(out, config.work_dir);
    put(out, config.quiz);
    put(out, config.user);
    put(out, std::to_string(config.server_uid));
    put(out, std::to_string(config.grace));
    put(out, std::to_string(config.max_sessions));
    put(out, std::to_string(config.max_per_client));
    put(out, config.login);
    put(out, config.login_group);
    put(out, config.pam_service);
    for (const std::string& setting : config.env)
        put(out, setting);
    // Written even when the list is empty; without it the quiz options would be read as
    // environment settings.
    put(out, "");
    for (const std::string& option : config.quiz_options)
        put(out, option);
    put(out, "");
    return out;
}

bool decode_config(const std::string& text, keeper_config& config) {
    // Filled apart and copied over at the end, so a refused text leaves the caller's `config` as
    // it was.
    keeper_config read;
    size_t at = 0;
    long uid = 0, grace = 0, max_sessions = 0, max_per_client = 0;
    // The || chain stops at the first bad field, and bytes left after the last list refuse the
    // text too.
    if (!take(text, at, read.work_dir) || !take(text, at, read.quiz) ||
        !take(text, at, read.user) || !take_number(text, at, uid) ||
        !take_number(text, at, grace) || !take_number(text, at, max_sessions) ||
        !take_number(text, at, max_per_client) || !take(text, at, read.login) ||
        !take(text, at, read.login_group) || !take(text, at, read.pam_service) ||
        !take_list(text, at, read.env) || !take_list(text, at, read.quiz_options) ||
        at != text.size())
        return false;
    read.server_uid = static_cast<uid_t>(uid);
    read.grace = static_cast<int>(grace);
    read.max_sessions = static_cast<int>(max_sessions);
    read.max_per_client = static_cast<int>(max_per_client);
    config = read;
    return true;
}
