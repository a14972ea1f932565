// The terminfo key capabilities that have a PC key code.
#include "platform/tt_keys.h"

#include "platform/keyboard.h"

#include <curses.h>
#include <term.h>

namespace {

struct capability_key {
    const char* name;
    uint8_t code;
};

constexpr capability_key CAPABILITIES[] = {
    {"kf1", EXT_F1},         {"kf2", EXT_F2},     {"kf3", EXT_F3},     {"kf4", EXT_F4},
    {"kf5", EXT_F5},         {"kf6", EXT_F6},     {"kf7", EXT_F7},     {"kf8", EXT_F8},
    {"kf9", EXT_F9},         {"kf10", EXT_F10},   {"kf11", EXT_F11},   {"kf12", EXT_F12},
    {"khome", EXT_HOME},     {"kend", EXT_END},   {"kich1", EXT_INS},  {"kdch1", EXT_DEL},
    {"kcuu1", EXT_UP},       {"kcud1", EXT_DOWN}, {"kcub1", EXT_LEFT}, {"kcuf1", EXT_RIGHT},
    {"kcbt", EXT_SHIFT_TAB}, {"kpp", EXT_PGUP},   {"knp", EXT_PGDN},
};

} // namespace

void tt_build_key_table(kb_key_table& table) {
    // Opening the terminal again fills the same table, so what an earlier terminal left there has
    // to go first.
    kb_table_clear(table);
    // Null until newterm or setupterm has loaded an entry; the table then gets the common
    // sequences alone.
    if (cur_term != nullptr) {
        for (const capability_key& c : CAPABILITIES) {
            char* value = tigetstr(c.name);
            // tigetstr returns null for a string the entry lacks and (char*)-1 for a name that is
            // no string capability; neither is a key sequence.
            if (value != nullptr && value != reinterpret_cast<char*>(-1))
                kb_table_add(table, value, c.code);
        }
    }
    kb_table_add_common(table);
}
