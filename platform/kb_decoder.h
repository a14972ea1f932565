// The key decoder: bytes from the terminal in, PC key codes out (a plain code,
// or an extended code that reaches the program as 0 followed by it).
//
// Esc followed at once by a character, Enter, Backspace, Tab or another Esc is
// two keys: Esc, then that key; so is Esc before a key's own sequence (ESC ESC
// [ A is Esc, then Up). Multiplexers hold an Esc until the next key comes
// (tmux for its escape-time, 500 ms by default; GNU screen for its maptimeout,
// 300 ms) and then send the two together, the very bytes a terminal sends for
// Alt with that key; quick key rollover and keys sent in batches over a slow
// link do the same. Esc has a role here (it clears the line at the DOS prompt
// and ends a pause) and Alt with a character has none, so the bytes are read
// as what a person typed; ESC O and a character that ends no key are Esc, O
// and the character. The function and cursor keys with Shift, Ctrl or Alt,
// sent with the modifier as a parameter (xterm's ESC [ 1 ; 3 A), keep their
// PC codes.
//
// We decode ourselves instead of using the curses keypad mode because curses
// hands every sequence it does not know (a modified arrow, a focus report, a
// paste marker) to the program as typed characters, and those would land in
// the answer lines. Here a sequence with no key meaning is dropped whole.
//
// What a byte sequence is: a terminal writes the bytes of one key at once, so
// they arrive in one read, or their rest within a few milliseconds. Bytes that
// come before the wait has ended belong together: ESC [ A is Up, CR LF is one
// Enter. A byte that comes after the wait is a key of its own. The program
// never asks the terminal for anything, so no terminal string (OSC, DCS and
// the like) can come from the keyboard: ESC ] is Esc and ].
//
// kb_decode is the state machine on its own: its output depends only on the
// bytes and on the calls to kb_decoder_flush (the end of the wait), never on
// how the bytes were split into reads. kb_receive and kb_decoder_expire add
// the clock that decides when the wait ends.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int KB_MAX_SEQUENCE = 16; // longest key sequence the table can hold
constexpr int KB_MAX_KEYS = 160;

// The wait, counted from the first byte held. 25 ms is ample for the rest of a
// write split on its way through a pty, tmux or a network link, far shorter
// than the time between two keys a person types, and short enough that a lone
// Esc does not feel late. ESCDELAY (milliseconds), when set, replaces it.
constexpr int KB_WAIT_MS = 25;
constexpr int KB_WAIT_MAX_MS = 10000;
// The wait for an ESCDELAY value: KB_WAIT_MS when it is unset or no number
// from 0 to KB_WAIT_MAX_MS.
int kb_wait_from_env(const char* escdelay);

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
// lists them and that the CSI and SS3 grammar cannot tell (the Linux console's
// F1 to F5).
void kb_table_add_common(kb_key_table& table);

enum class kb_state : uint8_t {
    ground,
    escape, // after ESC
    csi,    // ESC [ parameters...
    ss3,    // ESC O ...
    held,   // complete or unknown, kept only because a key sequence may follow
    fkey,   // ESC [ [: the Linux console's function keys, one byte to come
    utf8,   // inside a multi-byte character
};

struct kb_decoder {
    const kb_key_table* table;
    bool utf8; // the terminal sends UTF-8 (else bytes of 128-255 are codes as they are)
    kb_state state;
    bool after_cr; // a CR was the last byte: a LF right after it is part of Enter
    uint8_t pending[KB_MAX_SEQUENCE];
    int pending_length;
    bool pending_overflow; // longer than any key sequence: only the grammar matters
    char32_t code_point;
    int utf8_left;
    uint8_t utf8_low, utf8_high; // allowed range of the next continuation byte
    int wait_ms;
    bool clock_running;  // deadline_ms holds the end of the wait
    int64_t deadline_ms; // on the caller's clock
};

// Receives each decoded key: a plain code, or an extended one.
using kb_emit = void (*)(void* context, bool extended, uint8_t code);

void kb_decoder_init(kb_decoder& decoder, const kb_key_table* table, bool utf8,
                     int wait_ms = KB_WAIT_MS);
// Bytes that came before the wait ended.
void kb_decode(kb_decoder& decoder, const uint8_t* bytes, size_t count, kb_emit emit,
               void* context);
// True while bytes are held that the end of the wait must resolve (an ESC, a
// partial sequence or character, a CR whose LF may follow).
bool kb_decoder_waiting(const kb_decoder& decoder);
// The end of the wait: an ESC alone is the Esc key (ESC [ and ESC O alone are
// Esc and the character), a complete key sequence its key; a sequence or
// character cut short is dropped. Nothing is held afterwards.
void kb_decoder_flush(kb_decoder& decoder, kb_emit emit, void* context);

// The same with a clock in milliseconds (any monotonic clock): bytes read at
// `now_ms`; the wait starts with the first byte held.
void kb_receive(kb_decoder& decoder, int64_t now_ms, const uint8_t* bytes, size_t count,
                kb_emit emit, void* context);
// How long the reader may wait for more bytes: -1 when nothing is held (wait
// for the next key as long as it takes), else the milliseconds left, 0 once
// the wait has ended.
int kb_decoder_timeout(const kb_decoder& decoder, int64_t now_ms);
// Nothing came: flushes if the wait has ended by `now_ms`. Bytes the reader
// finds queued when it looks again count as come in time, so that a sequence
// is never broken by the program's own delay.
void kb_decoder_expire(kb_decoder& decoder, int64_t now_ms, kb_emit emit, void* context);
