// Answer store, normalisation and matching of answer lines.
#include "questions/answers.h"

#include <cstdint>
#include <cstring>

char answer_lines[QUESTION_COUNT][ANSWER_CELLS + 1];
int16_t pass_flags[QUESTION_COUNT];
thread_local char raw_copy[ANSWER_CELLS + 1];
thread_local int16_t arg_count;

namespace {

bool is_mark(char c) {
    return c == '.' || c == ',' || c == ':' || c == ';';
}

} // namespace

namespace {

// `length` less the blanks at the end of `text`'s first `length` bytes,
// eight at a time: a stored line is padded with blanks to its 70 cells.
size_t without_end_blanks(const char* text, size_t length) {
    constexpr uint64_t BLANKS = 0x2020202020202020u;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, text + length - 8, 8);
        if (word != BLANKS)
            break;
        length -= 8;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

// squeeze_blanks on the first `length` bytes of `text`, which has no '\0'
// among them. Blanks at the end are dropped before the pass: a run there
// would be squeezed to one and then dropped, and nothing follows it that a
// mark could move into, so the result is the same at a fraction of the work
// on a blank-padded line.
void squeeze_span(char* text, size_t length, int16_t mode) {
    length = without_end_blanks(text, length);
    size_t w = 0;
    char prev = 127; // neither a blank nor a mark
    for (size_t r = 0; r < length; ++r) {
        char c = text[r];
        if (c == ' ') {
            if (mode != 0 && prev != ' ')
                text[w++] = c;
        } else if (mode == 2 && prev == ' ' && is_mark(c)) {
            text[w - 1] = c; // the mark takes the place of the blank before it
        } else {
            text[w++] = c;
        }
        prev = c;
    }
    if (w > 0 && text[w - 1] == ' ')
        --w;
    text[w] = '\0';
}

} // namespace

// The line is at most 70 characters; anything longer is cut when copied, so the
// copy can never overrun raw_copy.
int16_t normalise_answer(char* line, int16_t upcase, int16_t mode) {
    size_t length = std::strlen(line);
    size_t copied = length < ANSWER_CELLS ? length : ANSWER_CELLS;
    std::memcpy(raw_copy, line, copied);
    std::memset(raw_copy + copied, 0, sizeof raw_copy - copied);
    length = without_end_blanks(line, length);
    if (upcase != 0)
        for (size_t i = 0; i < length; ++i)
            if (line[i] >= 'a' && line[i] <= 'z')
                line[i] = static_cast<char>(line[i] - 'a' + 'A');
    squeeze_span(line, length, mode);
    return 0;
}

// One pass; a blank before a mark in mode 2 gives way to the mark.
int16_t squeeze_blanks(char* text, int16_t mode) {
    squeeze_span(text, std::strlen(text), mode);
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
