// The terminfo key capabilities that have a PC key code.
#include "platform/tt_keys.h"

#include <curses.h>
#include <term.h>

namespace {

struct capability_key {
    const char* name;
    uint8_t code;
};

constexpr capability_key CAPABILITIES[] = {
    {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},
    {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134},
    {"khome", 71}, {"kend", 79},  {"kich1", 82}, {"kdch1", 83}, {"kcuu1", 72}, {"kcud1", 80},
    {"kcub1", 75}, {"kcuf1", 77}, {"kcbt", 15},  {"kpp", 73},   {"knp", 81},
};

} // namespace

void tt_build_key_table(kb_key_table& table) {
    kb_table_clear(table);
    if (cur_term != nullptr) {
        for (const capability_key& c : CAPABILITIES) {
            char* value = tigetstr(c.name);
            if (value != nullptr && value != reinterpret_cast<char*>(-1))
                kb_table_add(table, value, c.code);
        }
    }
    kb_table_add_common(table);
}
