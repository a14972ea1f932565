// How every question judges the answer it stores: the rules of the twenty
// questions in one table, with the normalisation each line gets first. The
// quiz judges a typed line with it as the question ends, and the class results
// judge the answers of a saved report again with it, so the two always agree.
// Nothing here draws or reads a key.
#include "questions/judging.h"

#include "platform/function_key_note.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* QUIZ_DOC_PATHS = "QUIZ.DOC .\\QUIZ.DOC \\QUIZ\\QUIZ.DOC ..\\QUIZ\\QUIZ.DOC";

int16_t rule_01(char* line) {
    return equals(line, "C:");
}

int16_t rule_02(char* line) {
    return equals(line, "PROMPT $P$G");
}

int16_t rule_03(char* line) {
    word_slot word_slots[2];
    arg_count = split_words(line, word_slots, 2);
    if (equal_ignoring_case(word_slots[0], "DIR") == 0)
        return 0;
    if (arg_count == 0)
        return 1;
    return arg_count == 1
               ? drive_c_word_in_list(word_slots[1], "\\ \\*.* \\* . .\\ .\\*.* .\\* *.* *")
               : 0;
}

int16_t rule_04(char* line) {
    return equals(line, "CLS");
}

int16_t rule_05(char* line) {
    return equal_ignoring_case(line, "DATE");
}

int16_t rule_06(char* line) {
    return equals(line, "VER");
}

int16_t rule_07(char* line) {
    return directory_command_rule(line, "MD", "MKDIR", "QUIZ \\QUIZ .\\QUIZ",
                                  "MD\\QUIZ MD.\\QUIZ MKDIR\\QUIZ MKDIR.\\QUIZ");
}

int16_t rule_08(char* line) {
    return directory_command_rule(line, "CD", "CHDIR", "QUIZ \\QUIZ .\\QUIZ",
                                  "CD\\QUIZ CD.\\QUIZ CHDIR\\QUIZ CHDIR.\\QUIZ");
}

// The source must be named; the target may be left out, and three or more
// arguments are wrong.
int16_t rule_09(char* line) {
    word_slot word_slots[3];
    arg_count = split_words(line, word_slots, 3);
    if (std::strcmp(word_slots[0], "COPY") != 0 || arg_count < 1 || arg_count > 2)
        return 0;
    if (drive_c_word_in_list(word_slots[1], "\\DOC\\TEST.DOC ..\\DOC\\TEST.DOC") == 0)
        return 0;
    return arg_count == 1 ||
                   drive_c_word_in_list(
                       word_slots[2], ". TEST.DOC \\QUIZ\\TEST.DOC .\\TEST.DOC ..\\QUIZ\\TEST.DOC")
               ? 1
               : 0;
}

int16_t rule_10(char* line) {
    word_slot word_slots[3];
    arg_count = split_words(line, word_slots, 3);
    if ((std::strcmp(word_slots[0], "REN") != 0 && std::strcmp(word_slots[0], "RENAME") != 0) ||
        arg_count != 2)
        return 0;
    return drive_c_word_in_list(word_slots[1],
                                "TEST.DOC .\\TEST.DOC \\QUIZ\\TEST.DOC ..\\QUIZ\\TEST.DOC") &&
                   std::strcmp(word_slots[2], "QUIZ.DOC") == 0
               ? 1
               : 0;
}

// TYPE the file, or COPY it to the console.
int16_t rule_11(char* line) {
    word_slot word_slots[3];
    arg_count = split_words(line, word_slots, 3);
    if (std::strcmp(word_slots[0], "TYPE") == 0 && arg_count == 1)
        return drive_c_word_in_list(word_slots[1], QUIZ_DOC_PATHS);
    if (std::strcmp(word_slots[0], "COPY") == 0 && arg_count == 2 &&
        in_word_list(word_slots[2], "CON CON:") == 1)
        return drive_c_word_in_list(word_slots[1], QUIZ_DOC_PATHS);
    return 0;
}

int16_t rule_12(char* line) {
    word_slot word_slots[2];
    arg_count = split_words(line, word_slots, 2);
    if (in_word_list(word_slots[0], "DEL ERASE") == 0 || arg_count != 1)
        return 0;
    return drive_c_word_in_list(word_slots[1], QUIZ_DOC_PATHS);
}

// To the parent or the root, with a blank or written as one word.
int16_t rule_13(char* line) {
    word_slot word_slots[2];
    arg_count = split_words(line, word_slots, 2);
    if (arg_count == 1 && in_word_list(word_slots[0], "CD CHDIR") == 1)
        return drive_c_word_in_list(word_slots[1], ".. \\");
    if (arg_count == 0)
        return in_word_list(line, "CD\\ CHDIR\\ CD.. CHDIR..");
    return 0;
}

int16_t rule_14(char* line) {
    return directory_command_rule(line, "RD", "RMDIR", "QUIZ \\QUIZ .\\QUIZ",
                                  "RD\\QUIZ RD.\\QUIZ RMDIR\\QUIZ RMDIR.\\QUIZ");
}

int16_t rule_15(char* line) {
    return equals(line, "FORMAT A:");
}

int16_t rule_16(char* line) {
    return equals(line, "CHKDSK A:");
}

// The right answer is the key F3, which the question records as this note,
// unpadded; a typed line is always blank-padded to the editor's 70 cells, so
// typing the note's text is never taken for the key.
int16_t rule_17(char* line) {
    char note[ANSWER_CELLS + 1];
    function_key_note(note, sizeof note, 3);
    return equals(line, note);
}

int16_t rule_18(char* line) {
    return equals(line, "DISKCOPY A: B:");
}

int16_t rule_19(char* line) {
    return equals(line, "SET");
}

// The arguments are compared whole: no drive test.
int16_t rule_20(char* line) {
    word_slot word_slots[3];
    arg_count = split_words(line, word_slots, 3);
    if (std::strcmp(word_slots[0], "SET") != 0)
        return 0;
    if (arg_count == 1)
        return equals(word_slots[1], "WP=C:\\WP");
    if (arg_count == 2)
        return equals(word_slots[1], "WP=") && equals(word_slots[2], "C:\\WP") ? 1 : 0;
    return 0;
}

} // namespace

const answer_judging ANSWER_JUDGING[QUESTION_COUNT] = {
    // normalised, upcase, mode, rule; question
    {1, 1, 1, rule_01}, // 1
    {1, 1, 1, rule_02}, // 2
    {1, 1, 1, rule_03}, // 3
    {1, 1, 0, rule_04}, // 4
    {1, 0, 0, rule_05}, // 5
    {1, 1, 0, rule_06}, // 6
    {1, 1, 1, rule_07}, // 7
    {1, 1, 1, rule_08}, // 8
    {1, 1, 1, rule_09}, // 9
    {1, 1, 1, rule_10}, // 10
    {1, 1, 1, rule_11}, // 11
    {1, 1, 1, rule_12}, // 12
    {1, 1, 1, rule_13}, // 13
    {1, 1, 1, rule_14}, // 14
    {1, 1, 1, rule_15}, // 15
    {1, 1, 1, rule_16}, // 16
    {0, 0, 0, rule_17}, // 17
    {1, 1, 1, rule_18}, // 18
    {1, 1, 1, rule_19}, // 19
    {1, 1, 1, rule_20}, // 20
};

const char* const RIGHT_ANSWER_SHOWN[QUESTION_COUNT] = {
    "C:",
    "PROMPT $P$G",
    "DIR",
    "CLS",
    "DATE",
    "VER",
    "MD QUIZ",
    "CD QUIZ",
    "COPY \\DOC\\TEST.DOC",
    "REN TEST.DOC QUIZ.DOC",
    "TYPE QUIZ.DOC",
    "DEL QUIZ.DOC",
    "CD \\",
    "RD QUIZ",
    "FORMAT A:",
    "CHKDSK A:",
    "the F3 key",
    "DISKCOPY A: B:",
    "SET",
    "SET WP=C:\\WP",
};

int16_t judge_answer(int16_t question, const char* stored) {
    const answer_judging& j = ANSWER_JUDGING[question - 1];
    char line[ANSWER_CELLS + 1];
    size_t length = strnlen(stored, ANSWER_CELLS);
    std::memcpy(line, stored, length);
    line[length] = '\0';
    if (j.normalised != 0)
        normalise_answer(line, j.upcase, j.mode);
    return j.rule(line) == 1 ? 1 : 0;
}
