// The key decoder: bytes from the terminal in, PC key codes out (a plain code,
// or an extended code that reaches the program as 0 followed by it).
//
// We decode ourselves instead of using the curses keypad mode because curses
// hands every sequence it does not know (a modified arrow, a focus report, a
// paste marker) to the program as typed characters, and those would land in
// the answer lines. Here a sequence with no key meaning is dropped whole.
//
// The decoder is a pure state machine: its output depends only on the bytes
// and on the calls to kb_decoder_flush (the Esc time-out), never on how the
// bytes were split into reads.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int KB_MAX_SEQUENCE = 16; // longest key sequence the table can hold
constexpr int KB_MAX_KEYS = 160;
// An OSC, DCS or APC string longer than this is given up, so that one that is
// never terminated cannot swallow the keys typed after it; so is one broken
// by a control character other than its terminators.
constexpr int KB_STRING_LIMIT = 256;

struct kb_sequence {
    uint8_t bytes[KB_MAX_SEQUENCE];
    uint8_t length;
    uint8_t code; // extended code
};

struct kb_key_table {
    kb_sequence entries[KB_MAX_KEYS];
    int count;
};

void kb_table_clear(kb_key_table& table);
// Adds a sequence for an extended code. Only sequences that start with ESC and
// fit are taken; an earlier entry for the same bytes wins.
void kb_table_add(kb_key_table& table, const char* bytes, uint8_t code);
// The sequences that common terminals send whether or not their terminfo entry
// lists them (VT220, xterm in both cursor modes, rxvt, the Linux console).
void kb_table_add_common(kb_key_table& table);

enum class kb_state : uint8_t {
    ground,
    escape,        // after ESC
    csi,           // ESC [ parameters...
    ss3,           // ESC O ...
    held,          // complete or unknown, kept only because a key sequence may follow
    string,        // OSC, DCS, APC, PM, SOS up to BEL or ESC backslash
    string_escape, // ESC inside a string
    utf8,          // inside a multi-byte character
};

struct kb_decoder {
    const kb_key_table* table;
    bool utf8; // the terminal sends UTF-8 (else bytes of 128-255 are codes as they are)
    kb_state state;
    uint8_t pending[KB_MAX_SEQUENCE];
    int pending_length;
    bool pending_overflow; // longer than any key sequence: only the grammar matters
    int string_length;
    char32_t code_point;
    int utf8_left;
    uint8_t utf8_low, utf8_high; // allowed range of the next continuation byte
};

// Receives each decoded key: a plain code, or an extended one.
using kb_emit = void (*)(void* context, bool extended, uint8_t code);

void kb_decoder_init(kb_decoder& decoder, const kb_key_table* table, bool utf8);
void kb_decode(kb_decoder& decoder, const uint8_t* bytes, size_t count, kb_emit emit,
               void* context);
// True while bytes are held that a time-out must resolve (a lone ESC, a partial
// sequence or character); the reader then waits only KB_ESC_TIMEOUT_MS.
bool kb_decoder_waiting(const kb_decoder& decoder);
// The Esc time-out: a lone ESC becomes the Esc key, a complete key sequence its
// key, anything partial is dropped.
void kb_decoder_flush(kb_decoder& decoder, kb_emit emit, void* context);
constexpr int KB_ESC_TIMEOUT_MS = 100;
