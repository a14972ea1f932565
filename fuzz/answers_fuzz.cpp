// Normalising, squeezing and splitting arbitrary lines: no write past the
// 70-character line, the 71-character copy or the 81-character word slots.
#include "questions/answers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

    normalise_answer(line, 1, mode);
    if (std::strlen(line) > ANSWER_CELLS || std::strlen(raw_copy) != ANSWER_CELLS)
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
    squeeze_blanks(text, mode);
    if (std::strlen(text) > n)
        __builtin_trap();
    return 0;
}
