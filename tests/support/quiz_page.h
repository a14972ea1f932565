// Fixture for running question handlers: the in-memory display with the colour
// scheme, the separator line and the counters as the program sets them up
// before a run of the quiz, and a fixed clock.
#pragma once

#include "console/screen.h"
#include "control/options.h"
#include "platform/clock.h"
#include "questions/answers.h"
#include "questions/flow.h"
#include "questions/questions.h"
#include "tests/support/harness.h"

#include <cstring>
#include <map>
#include <string>

// A right answer of each question as a test taker types it; question 17 is
// answered with the key F3, so its line is empty.
inline const std::string RIGHT_ANSWERS[QUESTION_COUNT] = {"C:",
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
                                                          "CD\\",
                                                          "RD QUIZ",
                                                          "FORMAT A:",
                                                          "CHKDSK A:",
                                                          "",
                                                          "DISKCOPY A: B:",
                                                          "SET",
                                                          "SET WP=C:\\WP"};

// A page as page_dump shows it, given its rows that are not blank.
inline std::string screen_of(const std::map<int, std::string>& rows) {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
        auto it = rows.find(r);
        if (it != rows.end())
            out += it->second;
        if (r < 25)
            out += '\n';
    }
    return out;
}

inline const std::string SEPARATOR_TEXT(80, '=');

class quiz_page_test : public scripted {
  protected:
    void SetUp() override {
        scripted::SetUp();
        choose_scheme(0);
        page = screen_scheme.quiz_page;
        fill_chars(separator_line, 80, 205);
        quiz_counters = {0, 20, 1};
        std::memset(pass_flags, 0, sizeof pass_flags);
        // Left-overs of an earlier run, which every question must overwrite.
        for (auto& l : answer_lines)
            fill_chars(l, ANSWER_CELLS, 'x');
        show_page(page);
        clock_fix(675574200); // Thu 1991-05-30 03:30 UTC
    }
    void TearDown() override { clock_use_system(); }

    // Poses question q as the quiz loop does and answers it with `script`.
    void ask(int q, const std::string& script) {
        run(script, [&] {
            EXPECT_EQ(QUESTION_HANDLERS[q - 1](static_cast<int16_t>(q - 1),
                                               static_cast<int16_t>(21 - q),
                                               static_cast<int16_t>(q)),
                      1);
        });
        EXPECT_EQ(kb_left(), 0u) << "question " << q << " left keys unread";
    }
    // Poses question q and stops inside the editor once `script` runs out, so
    // that the screen can be seen as it stands while the answer is typed.
    void ask_until_stopped(int q, const std::string& script) {
        queue(script);
        try {
            QUESTION_HANDLERS[q - 1](static_cast<int16_t>(q - 1), static_cast<int16_t>(21 - q),
                                     static_cast<int16_t>(q));
            ADD_FAILURE() << "question " << q << " finished without a key";
        } catch (const script_exhausted&) {
        }
    }
    std::string answer(int q) { return answer_lines[q - 1]; }
    static std::string padded(const std::string& text) {
        return text + std::string(ANSWER_CELLS - text.size(), ' ');
    }

    int page = 1;
};
