// Session tokens: 128 random bits as 32 lowercase hex digits.
#pragma once

#include <string>

constexpr size_t TOKEN_LENGTH = 32;

// A fresh token; empty when the system has no randomness to give.
std::string new_token();

// Whether `token` has a token's form.
bool token_form(const std::string& token);

// Compares in a time that does not tell how much of a guess was right.
bool tokens_equal(const std::string& a, const std::string& b);
