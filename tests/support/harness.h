// Test support: key scripts for the in-memory backend and text dumps of the
// video memory, so tests compare screens as text.
#pragma once

#include <gtest/gtest.h>

#include "platform/keyboard.h"

#include <cstdint>
#include <string>
#include <string_view>

// Key codes as read_key delivers them.
namespace keys {
inline const std::string ENTER = "\r";
inline const std::string ESC = "\x1b";
inline const std::string BACKSPACE = "\b";
inline const std::string TAB = "\t";
std::string ext(uint8_t code); // 0 followed by the extended code
std::string f(int n);          // F1 to F12
inline const std::string HOME = ext(71);
inline const std::string UP = ext(72);
inline const std::string PGUP = ext(73);
inline const std::string LEFT = ext(75);
inline const std::string RIGHT = ext(77);
inline const std::string END = ext(79);
inline const std::string DOWN = ext(80);
inline const std::string PGDN = ext(81);
inline const std::string INS = ext(82);
inline const std::string DEL = ext(83);
inline const std::string SHIFT_TAB = ext(15);
} // namespace keys

// One row of a page as its 80 characters (code 205 shown as '=').
std::string row_text(int page, int row);
// Columns col .. col + width - 1 of one row.
std::string cells_text(int page, int row, int col, int width);
// The whole page, one line per row, trailing blanks cut, rows joined by '\n'.
std::string page_dump(int page);
uint8_t attr_at(int page, int row, int col);
uint8_t char_at(int page, int row, int col);

// Base fixture: fresh in-memory display and key queue, cursor state reset.
class scripted : public ::testing::Test {
  protected:
    void SetUp() override;
    // Queues the keys and runs `body`; a script that runs out fails the test.
    template <typename F> void run(std::string_view script, F body) {
        queue(script);
        try {
            body();
        } catch (const script_exhausted&) {
            ADD_FAILURE() << "the key script ran out before the code under test finished";
        }
    }
    void queue(std::string_view script);
};
