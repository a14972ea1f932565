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
constexpr int16_t EXT_F10 = 68;
constexpr int16_t EXT_HOME = 71;
constexpr int16_t EXT_UP = 72;
constexpr int16_t EXT_LEFT = 75;
constexpr int16_t EXT_RIGHT = 77;
constexpr int16_t EXT_END = 79;
constexpr int16_t EXT_DOWN = 80;
constexpr int16_t EXT_INS = 82;
constexpr int16_t EXT_DEL = 83;
constexpr int16_t EXT_F11 = 133;
constexpr int16_t EXT_F12 = 134;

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
