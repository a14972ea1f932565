// The form field editor: one fixed-width field edited in place on one row.
#pragma once

#include <cstdint>

// A field type: a base type plus modifiers (FIELD_NO_CURSOR and the others
// added to it).
using field_type = int16_t;
// Position n (1-based) of a key map is "Y" when Fn ends the edit; 13 is Esc.
using key_map = const char*;

// Base types and modifiers of a field type.
constexpr int16_t FIELD_ANY = 0;
constexpr int16_t FIELD_UPPER = 1;
constexpr int16_t FIELD_DIGITS = 2;
constexpr int16_t FIELD_HIDDEN = 3;
constexpr int16_t FIELD_MARK = 4;
constexpr int16_t FIELD_YES_NO = 5;
constexpr int16_t FIELD_NO_CURSOR = 100;
constexpr int16_t FIELD_SHOW_ONLY = 500;
constexpr int16_t FIELD_NAVIGATE = 1000;

// Results: Enter, a function key the key map allows (Fn gives n), and the
// navigation keys and Esc.
constexpr int16_t FIELD_ENTER = 0;
constexpr int16_t FIELD_F1 = 1;
constexpr int16_t FIELD_F2 = 2;
constexpr int16_t FIELD_F3 = 3;
constexpr int16_t FIELD_F8 = 8;
constexpr int16_t FIELD_F11 = 11;
constexpr int16_t FIELD_F12 = 12;
constexpr int16_t FIELD_SHOWN = 1; // a FIELD_SHOW_ONLY field, shown
constexpr int16_t FIELD_NEXT = 98;
constexpr int16_t FIELD_PREVIOUS = 99;
constexpr int16_t FIELD_ESCAPE = 100;

// The key maps of the program.
constexpr key_map KEYS_ENTER_ONLY = "NNNNNNNNNNNN";
constexpr key_map KEYS_FULL_MENU = "YYYNNNNNNNNN";
constexpr key_map KEYS_SHORT_MENU = "NNYNNNNNNNNN";
constexpr key_map KEYS_FILE_NAME = "NNNNNNNYNNNN";

int16_t edit_field(char* buf, int16_t last, int16_t col, int16_t row, int16_t page, int16_t fg,
                   int16_t bg, key_map keys, field_type type);
