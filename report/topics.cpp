// The fixed table of the twenty topics and the rules of the score built on it.
#include "report/topics.h"

#include <cstdio>

topic_row topic_table[QUESTION_COUNT];

namespace {

struct topic_entry {
    bool advanced;
    const char* topic;
    const char* command;
};

constexpr topic_entry TOPICS[QUESTION_COUNT] = {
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

} // namespace

void fill_topic_table() {
    for (int i = 0; i < QUESTION_COUNT; ++i) {
        std::snprintf(topic_table[i].topic_text, sizeof topic_table[i].topic_text, "%-11s%s",
                      TOPICS[i].advanced ? "Advanced" : "Basic", TOPICS[i].topic);
        std::snprintf(topic_table[i].command_name, sizeof topic_table[i].command_name, "%s",
                      TOPICS[i].command);
    }
}

bool is_advanced_question(int question) {
    return question == 2 || question == 6 || question > 15;
}

int16_t pass_percentage(int16_t passed, int16_t count) {
    return static_cast<int16_t>(passed * 100 / count);
}
