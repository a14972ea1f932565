// Decoding the form: '+' is a space, %XX a byte; a NUL in either field, or
// a field given twice, makes the whole form bad.
#include "web/login_form.h"

#include <cctype>
#include <cstring>

namespace {

// Reads the login form's body into an account and a password. read_login_form splits the body at
// '&' and each pair at its first '=', decode turns the value into bytes with the help of
// hex_value, and account_name_form judges the finished name. The outputs may be partly filled when
// the form is refused, so the caller should wipe the password either way.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool decode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // Both digits must be there: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, an
            // 'A'.
            if (i + 2 >= text.size())
                return false;
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%00" is caught as well as a bare NUL. Further on the strings
        // are passed as C strings, which would end at it.
        if (c == '\0')
            return false;
        out += c;
    }
    return true;
}

} // namespace

bool account_name_form(const std::string& name) {
    if (name.empty() || name.size() > ACCOUNT_MAX || name[0] == '-')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A '$' may stand only at the end: "lab$" passes and "la$b" does not.
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' &&
            !(c == '$' && i + 1 == name.size()))
            return false;
    }
    return true;
}

bool read_login_form(std::string_view body, std::string& account, std::string& password) {
    if (body.size() > LOGIN_BODY_MAX)
        return false;
    bool have_account = false, have_password = false;
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        // After the last pair the body becomes empty, which ends the loop. One trailing '&' does
        // no harm, but an empty pair before another has no '=' and is refused.
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            return false;
        std::string_view name = pair.substr(0, eq);
        bool* seen = name == "account"    ? &have_account
                     : name == "password" ? &have_password
                                          : nullptr;
        // Unknown fields are passed over without decoding, so a bad escape in them does not
        // matter.
        if (seen == nullptr)
            continue;
        if (*seen || !decode(pair.substr(eq + 1), name == "account" ? account : password))
            return false;
        *seen = true;
    }
    return have_account && have_password && account_name_form(account);
}

// The whole capacity: a string that shrank keeps old bytes past its end.
void wipe(std::string& secret) {
    // Growing to the present capacity moves nothing, so the bytes cleared next are the ones that
    // held the secret. explicit_bzero is not optimised away, as a plain memset could be.
    secret.resize(secret.capacity());
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}
