/*
 * Builds key strings for scripts and reads video memory back as text through vt_cell, with rows
 * and columns counted from 1. SetUp selects the script backend and resets the display before a
 * test queues keys.
 */
#include "tests/support/harness.h"

#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace keys {
std::string ext(uint8_t code) {
    return std::string(1, '\0') + static_cast<char>(code);
}
std::string f(int n) {
    // The codes jump after F10: F1 gives 59, F10 gives 68, but F11 gives 133 and F12 gives 134.
    return ext(static_cast<uint8_t>(n <= 10 ? 58 + n : 122 + n));
}
} // namespace keys

std::string cells_text(int page, int row, int col, int width) {
    std::string out;
    for (int c = col; c < col + width && c <= VIDEO_COLS; ++c) {
        uint8_t ch = vt_cell(page, row, c).ch;
        out += ch == 205 ? '=' : static_cast<char>(ch);
    }
    return out;
}

std::string row_text(int page, int row) {
    return cells_text(page, row, 1, VIDEO_COLS);
}

std::string page_dump(int page) {
    std::string out;
    for (int r = 1; r <= VIDEO_ROWS; ++r) {
        std::string line = row_text(page, r);
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        if (r < VIDEO_ROWS)
            out += '\n';
    }
    return out;
}

uint8_t attr_at(int page, int row, int col) {
    return vt_cell(page, row, col).attr;
}
uint8_t char_at(int page, int row, int col) {
    return vt_cell(page, row, col).ch;
}

void scripted::SetUp() {
    use_script_backend();
    // As the program leaves the display after opening the screen.
    vt_set_wrap(false);
    vt_set_video_mode(3);
    cursor_shape_saved = 0;
    saved_cursor_shape = 0;
}

void scripted::queue(std::string_view script) {
    kb_script(script);
}
