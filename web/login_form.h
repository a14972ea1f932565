// The login form's body as the browser posts it
// (application/x-www-form-urlencoded, the fields "account" and "password").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest body taken, and the longest account name.
constexpr size_t LOGIN_BODY_MAX = 1024;
constexpr size_t ACCOUNT_MAX = 32;

// Both fields, each once; false for any other body, or an account name with
// a character no account name has.
bool read_login_form(std::string_view body, std::string& account, std::string& password);

// Whether `name` has the form of an account name: letters, digits and
// . _ - (a $ at the end), not starting with -, at most ACCOUNT_MAX long.
bool account_name_form(const std::string& name);

// Overwrites `secret` in place, so that no copy of it outlives its use.
void wipe(std::string& secret);
