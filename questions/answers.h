// The answer store and the string routines with which the questions judge a
// typed line. All comparisons are on bytes; only ASCII letters fold.
#pragma once

#include <cstdint>

constexpr int QUESTION_COUNT = 20;
constexpr int ANSWER_CELLS = 70;
constexpr int WORD_SLOT_SIZE = 81;

extern char answer_lines[QUESTION_COUNT][ANSWER_CELLS + 1];
extern int16_t pass_flags[QUESTION_COUNT];
// Scratch of the judging, one per thread, so that lines are judged on several
// threads at once.
extern thread_local char raw_copy[ANSWER_CELLS + 1];
extern thread_local int16_t arg_count;

using word_slot = char[WORD_SLOT_SIZE];

int16_t normalise_answer(char* line, int16_t upcase, int16_t mode);
int16_t squeeze_blanks(char* text, int16_t mode);
int16_t split_words(const char* line, word_slot* slots, int16_t limit);
int16_t strip_drive_c(char* word);
int16_t in_word_list(const char* word, const char* list);
// Equality of two strings when ASCII letters are folded; other bytes must match.
int16_t equal_ignoring_case(const char* a, const char* b);
// Exact equality: the rule of the questions with one accepted form.
int16_t equals(const char* line, const char* form);
// The drive test and a list lookup on one argument: 1 when the word names no
// drive or drive C and, without the "C:", is in the list.
int16_t drive_c_word_in_list(char* word, const char* list);
// The rule shared by the directory questions: split in two; with the command
// word `name` or `long_name`, right when there is one argument that passes
// drive_c_word_in_list on `paths`; otherwise right when the command word is one
// of `joined`, the forms written without a blank (what follows is not looked at).
int16_t directory_command_rule(const char* line, const char* name, const char* long_name,
                               const char* paths, const char* joined);
