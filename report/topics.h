// The twenty questions as the score and the report list them: level, topic and
// command, which of them are advanced, and how a count of passes becomes a
// percentage. Shared by the final score, the report text and the class results.
#pragma once

#include <cstdint>

#include "questions/answers.h"

// The level of each question is its row's flag; the counts follow from it.
struct topic_entry {
    bool advanced;
    const char* topic;
    const char* command;
};

inline constexpr topic_entry TOPICS[QUESTION_COUNT] = {
    {false, "Log onto a drive", "C:"},
    {true, "Change the DOS Prompt", "PROMPT"},
    {false, "Show a directory listing", "DIR"},
    {false, "Clear the screen", "CLS"},
    {false, "Show/Set the system date", "DATE"},
    {true, "Display the current DOS version", "VER"},
    {false, "Create a subdirectory", "MKDIR"},
    {false, "Change the current working directory", "CHDIR"},
    {false, "Copy a file from one directory to another", "COPY"},
    {false, "Rename a file", "RENAME"},
    {false, "Show the contents of a file onscreen", "TYPE"},
    {false, "Delete a file", "DEL"},
    {false, "Make root directory current directory", "CD \\"},
    {false, "Remove a directory", "RMDIR"},
    {false, "Format a diskette", "FORMAT"},
    {true, "Check a diskette", "CHKDSK"},
    {true, "Use F3 to repeat last command", "F3"},
    {true, "Copy a like diskette", "DISKCOPY"},
    {true, "Show the DOS environment", "SET"},
    {true, "Set a DOS environment variable", "SET"},
};

constexpr int count_advanced_questions() {
    int n = 0;
    for (const topic_entry& t : TOPICS)
        n += t.advanced ? 1 : 0;
    return n;
}

constexpr int ADVANCED_QUESTION_COUNT = count_advanced_questions();
constexpr int BASIC_QUESTION_COUNT = QUESTION_COUNT - ADVANCED_QUESTION_COUNT;
static_assert(ADVANCED_QUESTION_COUNT > 0 && BASIC_QUESTION_COUNT > 0,
              "the percentages divide by both counts");
struct topic_row {
    char topic_text[54];  // level word in 11 characters, then the topic
    char command_name[9]; // the command (or key) the question tests
};

extern topic_row topic_table[QUESTION_COUNT];

void fill_topic_table();
// Question 1 to 20.
bool is_advanced_question(int question);
// The one percentage rule: `passed` out of `count` in whole percent,
// truncated; 0 when there is nothing to count.
int64_t whole_percent(int64_t passed, int64_t count);
// The score's form of it, in 16-bit arithmetic.
int16_t pass_percentage(int16_t passed, int16_t count);
