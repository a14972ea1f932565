// The fixed table of the twenty topics and the rules of the score built on it.
#include "report/topics.h"

#include <cstdio>

topic_row topic_table[QUESTION_COUNT];

void fill_topic_table() {
    for (int i = 0; i < QUESTION_COUNT; ++i) {
        std::snprintf(topic_table[i].topic_text, sizeof topic_table[i].topic_text, "%-11s%s",
                      TOPICS[i].advanced ? "Advanced" : "Basic", TOPICS[i].topic);
        std::snprintf(topic_table[i].command_name, sizeof topic_table[i].command_name, "%s",
                      TOPICS[i].command);
    }
}

bool is_advanced_question(int question) {
    return TOPICS[question - 1].advanced;
}

int64_t whole_percent(int64_t passed, int64_t count) {
    return count == 0 ? 0 : passed * 100 / count;
}

int16_t pass_percentage(int16_t passed, int16_t count) {
    return static_cast<int16_t>(whole_percent(passed, count));
}
