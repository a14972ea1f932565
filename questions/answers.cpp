// Answer store, normalisation and matching of answer lines.
#include "questions/answers.h"

#include <cstring>

char answer_lines[QUESTION_COUNT][ANSWER_CELLS + 1];
int16_t pass_flags[QUESTION_COUNT];
char raw_copy[ANSWER_CELLS + 1];
int16_t arg_count;

namespace {

bool is_mark(char c) {
    return c == '.' || c == ',' || c == ':' || c == ';';
}

} // namespace

// The line is at most 70 characters; anything longer is cut when copied, so the
// copy can never overrun raw_copy.
int16_t normalise_answer(char* line, int16_t upcase, int16_t mode) {
    std::strncpy(raw_copy, line, ANSWER_CELLS);
    raw_copy[ANSWER_CELLS] = '\0';
    if (upcase != 0)
        for (char* p = line; *p; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 'a' + 'A');
    squeeze_blanks(line, mode);
    return 0;
}

// One pass; `prev` starts as 127, neither a blank nor a mark.
int16_t squeeze_blanks(char* text, int16_t mode) {
    size_t w = 0;
    char prev = 127;
    for (size_t r = 0; text[r] != '\0'; ++r) {
        char c = text[r];
        if (mode == 0 && c == ' ')
            continue;
        if (mode == 2 && is_mark(c) && prev == ' ') {
            // The blank before the mark was written at w - 1; the mark takes its place.
            text[w - 1] = c;
            prev = c;
            continue;
        }
        if (!(c == ' ' && prev == ' '))
            text[w++] = c;
        prev = c;
    }
    if (w > 0 && text[w - 1] == ' ')
        --w;
    text[w] = '\0';
    return 0;
}

int16_t split_words(const char* line, word_slot* slots, int16_t limit) {
    for (int16_t i = 0; i < limit; ++i)
        slots[i][0] = '\0';
    int16_t k = 0;
    size_t n = 0;
    for (size_t j = 0; line[j] != '\0'; ++j) {
        char c = line[j];
        bool separator = c == ' ' || (c == '/' && (j == 0 || line[j - 1] != ' '));
        if (separator) {
            ++k;
            if (k == limit)
                break;
            n = 0;
            if (c == '/') {
                slots[k][0] = '/';
                slots[k][1] = '\0';
                n = 1;
            }
            continue;
        }
        // A word cannot outgrow the line it came from; the bound is for lines
        // that did not come from the 70-cell editor.
        if (n < WORD_SLOT_SIZE - 1) {
            slots[k][n] = c;
            slots[k][n + 1] = '\0';
            ++n;
        }
    }
    return k;
}

int16_t strip_drive_c(char* word) {
    if (word[0] == '\0' || word[1] != ':')
        return 1;
    if (word[0] == 'C' || word[0] == 'c') {
        std::memmove(word, word + 2, std::strlen(word + 2) + 1);
        return 1;
    }
    return 0;
}

int16_t in_word_list(const char* word, const char* list) {
    char entry[82];
    size_t n = 0;
    for (size_t i = 0;; ++i) {
        char c = list[i];
        if (c == ' ' || c == '\0') {
            entry[n] = '\0';
            if (std::strcmp(entry, word) == 0)
                return 1;
            n = 0;
            if (c == '\0')
                return 0;
        } else if (n < sizeof entry - 1) {
            entry[n++] = c;
        }
    }
}

int16_t equal_ignoring_case(const char* a, const char* b) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b))
            return 0;
    return *a == *b ? 1 : 0;
}

int16_t equals(const char* line, const char* form) {
    return std::strcmp(line, form) == 0 ? 1 : 0;
}

int16_t drive_c_word_in_list(char* word, const char* list) {
    return strip_drive_c(word) == 1 && in_word_list(word, list) == 1 ? 1 : 0;
}

int16_t directory_command_rule(const char* line, const char* name, const char* long_name,
                               const char* paths, const char* joined) {
    word_slot word_slots[2];
    arg_count = split_words(line, word_slots, 2);
    if (std::strcmp(word_slots[0], name) == 0 || std::strcmp(word_slots[0], long_name) == 0)
        return arg_count == 1 ? drive_c_word_in_list(word_slots[1], paths) : 0;
    return in_word_list(word_slots[0], joined);
}
