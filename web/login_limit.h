// How many failed logins a client address may have before its next attempt
// is refused without asking PAM: a password cannot be guessed at speed.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>

constexpr int LOGIN_FAILURES_ALLOWED = 5;
constexpr std::chrono::minutes LOGIN_FAILURE_WINDOW{10};

using login_clock = std::chrono::steady_clock;

// The failures of each address within the window.
using login_failures = std::map<std::string, std::deque<login_clock::time_point>>;

// Whether `address` has had LOGIN_FAILURES_ALLOWED failures or more in the
// window before `now`, `pending` attempts still being checked counted as
// failures (so that attempts at once cannot pass the limit); forgets the
// failures older than the window.
bool too_many_failures(login_failures& failures, const std::string& address,
                       login_clock::time_point now, int pending = 0);

void note_failure(login_failures& failures, const std::string& address,
                  login_clock::time_point now);
