// Tokens from the kernel's random source.
#include "web/token.h"

#include <sys/random.h>

std::string new_token() {
    unsigned char bits[TOKEN_LENGTH / 2];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so each pass resumes at the first unfilled
    // byte.
    while (got < sizeof bits) {
        ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
        if (n <= 0)
            return "";
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    // High nibble first: 0x3f becomes "3f", so 16 bytes give 32 digits.
    for (unsigned char byte : bits) {
        token += digits[byte >> 4];
        token += digits[byte & 0xf];
    }
    return token;
}

bool token_form(const std::string& token) {
    if (token.size() != TOKEN_LENGTH)
        return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool tokens_equal(const std::string& a, const std::string& b) {
    // Keeps the indexing below in bounds, and makes two empty strings, as from a failed new_token,
    // compare unequal.
    if (a.size() != TOKEN_LENGTH || b.size() != TOKEN_LENGTH)
        return false;
    unsigned char difference = 0;
    // No early exit: OR keeps any differing bit to the end.
    for (size_t i = 0; i < TOKEN_LENGTH; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
