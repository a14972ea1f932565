// Normalisation and matching of answer lines.
#include "questions/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// squeeze_blanks edits its argument in place, so the text goes through a writable buffer. Anything
// beyond 199 characters would be cut; the longest case has 70.
std::string squeezed(std::string text, int16_t mode) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    squeeze_blanks(buf, mode);
    return buf;
}

TEST(squeeze_blanks, modes) {
    // Mode 0 removes the blanks altogether. Mode 1 shrinks a run to one blank, keeps a single
    // leading one and drops those at the end. Mode 2 removes blanks before a comma, semicolon or
    // dot but keeps the one after it: "A , B ; C" becomes "A, B; C".
    struct {
        std::string in;
        int16_t mode;
        std::string out;
    } cases[] = {
        {"dir *.*" + std::string(63, ' '), 1, "dir *.*"},
        {"  FORMAT   A:  ", 1, " FORMAT A:"},
        {" C L S ", 0, "CLS"},
        {std::string(70, ' '), 0, ""},
        {std::string(70, ' '), 1, ""},
        {"A , B ; C", 2, "A, B; C"},
        {"COPY X  .Y", 2, "COPY X.Y"},
        {" .X", 2, ".X"},
        {"A .. B", 2, "A.. B"},
        {"", 0, ""},
        {"", 1, ""},
        {"", 2, ""},
        {"A , B", 1, "A , B"},
        {"X", 1, "X"},
    };
    for (auto& c : cases)
        EXPECT_EQ(squeezed(c.in, c.mode), c.out) << "'" << c.in << "' mode " << c.mode;
}

TEST(squeeze_blanks, mode_1_is_idempotent) {
    for (std::string s : {"  a  b  ", " x", "a    b", "   "}) {
        std::string once = squeezed(s, 1);
        EXPECT_EQ(squeezed(once, 1), once);
    }
}

TEST(normalise_answer, keeps_the_line_as_typed_in_raw_copy) {
    // Seventy columns and the terminator, the blank-padded form in which the line editor leaves
    // its buffer.
    char line[71];
    std::snprintf(line, sizeof line, "%-70s", "prompt $p$g");
    normalise_answer(line, 1, 1);
    EXPECT_STREQ(line, "PROMPT $P$G");
    EXPECT_EQ(std::string(raw_copy), "prompt $p$g" + std::string(59, ' '));
    std::snprintf(line, sizeof line, "%-70s", "Date");
    // With both flags 0 the letters keep their case, yet the padding still goes.
    normalise_answer(line, 0, 0);
    EXPECT_STREQ(line, "Date");
}

struct split_case {
    const char* line;
    int16_t limit;
    // The index of the last word found, not the number of words: "DIR" gives 0 and "DIR /W" gives
    // 1. A count equal to the limit means that text was left over, as with "/V" in "COPY A B /V".
    // A slash starts a new word even without a blank, and a leading blank or slash leaves word 0
    // empty.
    int16_t count;
    const char* words[3];
};

TEST(split_words, table) {
    split_case cases[] = {
        {"COPY \\DOC\\TEST.DOC .", 3, 2, {"COPY", "\\DOC\\TEST.DOC", "."}},
        {"COPY A B /V", 3, 3, {"COPY", "A", "B"}},
        {"DIR/W/P", 2, 2, {"DIR", "/W", ""}},
        {"DIR /W", 2, 1, {"DIR", "/W", ""}},
        {"DIR", 2, 0, {"DIR", "", ""}},
        {"", 2, 0, {"", "", ""}},
        {" MD QUIZ", 2, 2, {"", "MD", ""}},
        {"/W", 2, 1, {"", "/W", ""}},
        {"A/B/C", 3, 2, {"A", "/B", "/C"}},
        {"SET WP= C:\\WP", 3, 2, {"SET", "WP=", "C:\\WP"}},
    };
    for (auto& c : cases) {
        word_slot slots[3];
        int16_t count = split_words(c.line, slots, c.limit);
        EXPECT_EQ(count, c.count) << c.line;
        // Slots below the limit that got no word must hold "", so the loop runs to the limit and
        // not to the count.
        for (int i = 0; i < c.limit; ++i)
            EXPECT_STREQ(slots[i], c.words[i]) << c.line << " word " << i;
    }
}

TEST(split_words, a_word_of_the_whole_line_fits_its_slot) {
    std::string line(70, 'X');
    word_slot slots[2];
    EXPECT_EQ(split_words(line.c_str(), slots, 2), 0);
    EXPECT_EQ(std::string(slots[0]), line);
    // 35 + 1 + 34 fills the 70 columns again, now with a split in the middle.
    std::string two = std::string(35, 'A') + " " + std::string(34, 'B');
    EXPECT_EQ(split_words(two.c_str(), slots, 2), 1);
    EXPECT_EQ(std::string(slots[1]), std::string(34, 'B'));
}

TEST(strip_drive_c, table) {
    // The result is 1 for a path on C: or without a drive, and 0 for another drive, whose word
    // stays untouched. A bare "C:" leaves an empty word.
    struct {
        const char* in;
        int16_t result;
        const char* out;
    } cases[] = {{"c:quiz", 1, "quiz"},
                 {"C:\\QUIZ", 1, "\\QUIZ"},
                 {"C:", 1, ""},
                 {"QUIZ", 1, "QUIZ"},
                 {"B:", 0, "B:"},
                 {"", 1, ""},
                 {"A:\\QUIZ", 0, "A:\\QUIZ"},
                 {"X", 1, "X"}};
    for (auto& c : cases) {
        char word[81];
        std::snprintf(word, sizeof word, "%s", c.in);
        EXPECT_EQ(strip_drive_c(word), c.result) << c.in;
        EXPECT_STREQ(word, c.out) << c.in;
    }
}

TEST(in_word_list, table) {
    // The list is split at blanks and compared by whole words with case: "QUI" does not match
    // "QUIZ", and "*" is an ordinary word, not a wildcard, so "**" is not found.
    const char* dirs = "\\ \\*.* \\* . .\\ .\\*.* .\\* *.* *";
    EXPECT_EQ(in_word_list("QUIZ", "QUIZ \\QUIZ .\\QUIZ"), 1);
    EXPECT_EQ(in_word_list(".\\QUIZ", "QUIZ \\QUIZ .\\QUIZ"), 1);
    EXPECT_EQ(in_word_list("quiz", "QUIZ \\QUIZ .\\QUIZ"), 0);
    EXPECT_EQ(in_word_list("QUI", "QUIZ \\QUIZ .\\QUIZ"), 0);
    EXPECT_EQ(in_word_list("", "QUIZ \\QUIZ .\\QUIZ"), 0);
    EXPECT_EQ(in_word_list("*", dirs), 1);
    EXPECT_EQ(in_word_list("\\", dirs), 1);
    EXPECT_EQ(in_word_list("**", dirs), 0);
}

} // namespace
