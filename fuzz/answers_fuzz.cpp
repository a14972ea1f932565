// Normalising, squeezing and splitting arbitrary lines: no write past the
// 70-character line, the 71-character copy or the 81-character word slots;
// and the squeezing gives, byte for byte, what the plain one-pass rule gives
// (reference_squeeze), so no verdict depends on how fast it is done.
#include "questions/answers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The squeezing rule as first written: one pass over every byte; mode 0
// drops every blank, mode 1 keeps one of each run, mode 2 also lets a
// '.', ',', ':' or ';' take the place of the blank before it; no blank at
// the end.
std::string reference_squeeze(std::string text, int16_t mode) {
    auto is_mark = [](char c) { return c == '.' || c == ',' || c == ':' || c == ';'; };
    size_t w = 0;
    char prev = 127;
    for (size_t r = 0; r < text.size(); ++r) {
        char c = text[r];
        if (mode == 0 && c == ' ')
            continue;
        if (mode == 2 && is_mark(c) && prev == ' ') {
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
    return text.substr(0, w);
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    int16_t mode = static_cast<int16_t>(data[0] % 3);
    ++data;
    --size;

    // A line as the editor leaves it: exactly 70 cells and a terminator, with
    // whatever bytes the fuzzer chose (no terminator inside).
    char line[ANSWER_CELLS + 1];
    std::memset(line, ' ', ANSWER_CELLS);
    line[ANSWER_CELLS] = '\0';
    for (size_t i = 0; i < size && i < ANSWER_CELLS; ++i)
        line[i] = data[i] == 0 ? ' ' : static_cast<char>(data[i]);

    const std::string typed = line;
    normalise_answer(line, 1, mode);
    if (std::strlen(line) > ANSWER_CELLS || std::strlen(raw_copy) != ANSWER_CELLS)
        __builtin_trap();
    if (line != reference_squeeze(upper(typed), mode) || raw_copy != typed)
        __builtin_trap();

    word_slot slots[3];
    int16_t count = split_words(line, slots, 3);
    if (count < 0 || count > 3)
        __builtin_trap();
    for (auto& slot : slots)
        if (std::strlen(slot) > ANSWER_CELLS)
            __builtin_trap();
    char word[WORD_SLOT_SIZE];
    std::memcpy(word, slots[1], sizeof word);
    strip_drive_c(word);
    in_word_list(word, "\\ \\*.* \\* . .\\ .\\*.* .\\* *.* *");

    // An 80-character text such as the score heading.
    char text[81];
    size_t n = size < 80 ? size : 80;
    for (size_t i = 0; i < n; ++i)
        text[i] = data[i] == 0 ? ' ' : static_cast<char>(data[i]);
    text[n] = '\0';
    const std::string before = text;
    squeeze_blanks(text, mode);
    if (std::strlen(text) > n || text != reference_squeeze(before, mode))
        __builtin_trap();
    return 0;
}
