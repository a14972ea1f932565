// The keyboard of the stand-in PC: a queue of 8-bit key codes as DOS function
// 07h hands them out (an extended key is 0 followed by its code). The terminal
// decoder fills it in a real run; tests fill it from a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The codes the editors act on (named apart from the curses KEY_ macros).
// Plain codes:
constexpr int16_t KB_BACKSPACE = 8;
constexpr int16_t KB_TAB = 9;
constexpr int16_t KB_ENTER = 13;
constexpr int16_t KB_ESC = 27;
// Extended codes, each read after a 0:
constexpr int16_t EXT_SHIFT_TAB = 15;
constexpr int16_t EXT_F1 = 59;
constexpr int16_t EXT_F2 = 60;
constexpr int16_t EXT_F3 = 61;
constexpr int16_t EXT_F4 = 62;
constexpr int16_t EXT_F5 = 63;
constexpr int16_t EXT_F6 = 64;
constexpr int16_t EXT_F7 = 65;
constexpr int16_t EXT_F8 = 66;
constexpr int16_t EXT_F9 = 67;
constexpr int16_t EXT_F10 = 68;
constexpr int16_t EXT_HOME = 71;
constexpr int16_t EXT_UP = 72;
constexpr int16_t EXT_PGUP = 73;
constexpr int16_t EXT_LEFT = 75;
constexpr int16_t EXT_RIGHT = 77;
constexpr int16_t EXT_END = 79;
constexpr int16_t EXT_DOWN = 80;
constexpr int16_t EXT_PGDN = 81;
constexpr int16_t EXT_INS = 82;
constexpr int16_t EXT_DEL = 83;
constexpr int16_t EXT_F11 = 133;
constexpr int16_t EXT_F12 = 134;
// The same keys with Shift, Ctrl or Alt, as the enhanced keyboard codes them.
// No editor acts on them; they end a pause. F1 to F10 of each set follow one
// another from its F1.
constexpr int16_t EXT_SHIFT_F1 = 84;
constexpr int16_t EXT_CTRL_F1 = 94;
constexpr int16_t EXT_ALT_F1 = 104;
constexpr int16_t EXT_CTRL_LEFT = 115;
constexpr int16_t EXT_CTRL_RIGHT = 116;
constexpr int16_t EXT_CTRL_END = 117;
constexpr int16_t EXT_CTRL_PGDN = 118;
constexpr int16_t EXT_CTRL_HOME = 119;
constexpr int16_t EXT_CTRL_PGUP = 132;
constexpr int16_t EXT_SHIFT_F11 = 135;
constexpr int16_t EXT_SHIFT_F12 = 136;
constexpr int16_t EXT_CTRL_F11 = 137;
constexpr int16_t EXT_CTRL_F12 = 138;
constexpr int16_t EXT_ALT_F11 = 139;
constexpr int16_t EXT_ALT_F12 = 140;
constexpr int16_t EXT_CTRL_UP = 141;
constexpr int16_t EXT_CTRL_DOWN = 145;
constexpr int16_t EXT_CTRL_INS = 146;
constexpr int16_t EXT_CTRL_DEL = 147;
constexpr int16_t EXT_CTRL_TAB = 148;
constexpr int16_t EXT_ALT_HOME = 151;
constexpr int16_t EXT_ALT_UP = 152;
constexpr int16_t EXT_ALT_PGUP = 153;
constexpr int16_t EXT_ALT_LEFT = 155;
constexpr int16_t EXT_ALT_RIGHT = 157;
constexpr int16_t EXT_ALT_END = 159;
constexpr int16_t EXT_ALT_DOWN = 160;
constexpr int16_t EXT_ALT_PGDN = 161;
constexpr int16_t EXT_ALT_INS = 162;
constexpr int16_t EXT_ALT_DEL = 163;
constexpr int16_t EXT_ALT_TAB = 165;

// Thrown by the script backend when a test's keys run out, so the test fails
// at once instead of waiting for a key forever.
struct script_exhausted {};

// DOS interrupt 21h function 07h: one code, no echo, no Ctrl-C check.
uint8_t dos_read_key();

void kb_push(uint8_t code);
void kb_push_extended(uint8_t code);
bool kb_pending();
void kb_clear();
// Keys for the script backend; appended to what is queued.
void kb_script(std::string_view codes);
// How many scripted codes are still unread (tests check that a run used them all).
size_t kb_left();
