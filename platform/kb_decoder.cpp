// The key decoder's state machine, the CSI and SS3 grammar of the keys with
// and without Shift, Ctrl and Alt, and the PC codes they stand for.
#include "platform/kb_decoder.h"

#include "platform/keyboard.h"
#include "platform/vt_charset.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint8_t ESC = 0x1B;

// The Linux console's F1 to F5: ESC [ [ and a letter.
struct common_key {
    const char* bytes;
    uint8_t code;
};
constexpr common_key COMMON[] = {
    {"\033[[A", EXT_F1}, {"\033[[B", EXT_F2}, {"\033[[C", EXT_F3},
    {"\033[[D", EXT_F4}, {"\033[[E", EXT_F5},
};

// Modifier bits as xterm counts them (its parameter is 1 + these).
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;

// The extended codes of a key alone and with Shift, Ctrl and Alt, as the PC
// enhanced keyboard gives them: Shift on a cursor key changes nothing, and
// where several modifiers are held Alt counts before Ctrl before Shift. F1 to
// F10 are counted from F1 of each set.
struct modified_codes {
    uint8_t plain, shift, ctrl, alt;
};
constexpr modified_codes MODIFIED[] = {
    {EXT_F1, EXT_SHIFT_F1, EXT_CTRL_F1, EXT_ALT_F1},
    {EXT_F11, EXT_SHIFT_F11, EXT_CTRL_F11, EXT_ALT_F11},
    {EXT_F12, EXT_SHIFT_F12, EXT_CTRL_F12, EXT_ALT_F12},
    {EXT_HOME, EXT_HOME, EXT_CTRL_HOME, EXT_ALT_HOME},
    {EXT_UP, EXT_UP, EXT_CTRL_UP, EXT_ALT_UP},
    {EXT_PGUP, EXT_PGUP, EXT_CTRL_PGUP, EXT_ALT_PGUP},
    {EXT_LEFT, EXT_LEFT, EXT_CTRL_LEFT, EXT_ALT_LEFT},
    {EXT_RIGHT, EXT_RIGHT, EXT_CTRL_RIGHT, EXT_ALT_RIGHT},
    {EXT_END, EXT_END, EXT_CTRL_END, EXT_ALT_END},
    {EXT_DOWN, EXT_DOWN, EXT_CTRL_DOWN, EXT_ALT_DOWN},
    {EXT_PGDN, EXT_PGDN, EXT_CTRL_PGDN, EXT_ALT_PGDN},
    {EXT_INS, EXT_INS, EXT_CTRL_INS, EXT_ALT_INS},
    {EXT_DEL, EXT_DEL, EXT_CTRL_DEL, EXT_ALT_DEL},
    {EXT_SHIFT_TAB, EXT_SHIFT_TAB, EXT_CTRL_TAB, EXT_ALT_TAB},
};

uint8_t with_modifiers(uint8_t plain, int mods) {
    int offset = 0; // F2 to F10 from the row of F1
    if (plain > EXT_F1 && plain <= EXT_F10) {
        offset = plain - EXT_F1;
        plain = EXT_F1;
    }
    for (const modified_codes& m : MODIFIED) {
        if (m.plain != plain)
            continue;
        uint8_t code = m.plain;
        if ((mods & (MOD_ALT | MOD_META)) != 0)
            code = m.alt;
        else if ((mods & MOD_CTRL) != 0)
            code = m.ctrl;
        else if ((mods & MOD_SHIFT) != 0)
            code = m.shift;
        return static_cast<uint8_t>(code + offset);
    }
    return plain;
}

// The key of a final byte in ESC [ 1;m X and ESC O m X; 0 when none.
uint8_t letter_key(uint8_t final) {
    switch (final) {
    case 'A':
        return EXT_UP;
    case 'B':
        return EXT_DOWN;
    case 'C':
        return EXT_RIGHT;
    case 'D':
        return EXT_LEFT;
    case 'H':
        return EXT_HOME;
    case 'F':
        return EXT_END;
    case 'P':
        return EXT_F1;
    case 'Q':
        return EXT_F2;
    case 'R':
        return EXT_F3;
    case 'S':
        return EXT_F4;
    case 'Z':
        return EXT_SHIFT_TAB;
    default:
        return 0;
    }
}

// The key of the number in ESC [ n ~ (and rxvt's ESC [ n $, ^, @); 0 when
// none. 25 to 34 are the VT220's F13 to F20, which rxvt and the Linux console
// send for Shift-F3 to Shift-F10 (their Shift-F1 and Shift-F2 are F11, F12).
uint8_t tilde_key(int n, int& mods) {
    switch (n) {
    case 1:
    case 7:
        return EXT_HOME;
    case 2:
        return EXT_INS;
    case 3:
        return EXT_DEL;
    case 4:
    case 8:
        return EXT_END;
    case 5:
        return EXT_PGUP;
    case 6:
        return EXT_PGDN;
    case 23:
        return EXT_F11;
    case 24:
        return EXT_F12;
    default:
        break;
    }
    if (n >= 11 && n <= 15)
        return static_cast<uint8_t>(EXT_F1 + n - 11);
    if (n >= 17 && n <= 21)
        return static_cast<uint8_t>(EXT_F6 + n - 17);
    constexpr int SHIFTED[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i) {
        if (SHIFTED[i] == n) {
            mods |= MOD_SHIFT;
            return static_cast<uint8_t>(EXT_F3 + i);
        }
    }
    return 0;
}

// The key of a complete CSI or SS3 sequence in `pending` (its plain code and
// its modifiers), or false when it is no key.
bool parse_sequence(const kb_decoder& d, uint8_t& code, int& mods) {
    if (d.pending_overflow || d.pending_length < 3)
        return false;
    uint8_t intro = d.pending[1];
    uint8_t final = d.pending[d.pending_length - 1];
    int values[2] = {0, 0};
    int count = 0;
    for (int i = 2; i < d.pending_length - 1; ++i) {
        uint8_t c = d.pending[i];
        if (c >= '0' && c <= '9') {
            if (count == 0)
                count = 1;
            values[count - 1] = values[count - 1] * 10 + (c - '0');
            if (values[count - 1] > 999)
                return false;
        } else if (c == ';' && count < 2) {
            count = 2; // an empty first number counts as 1
        } else {
            return false;
        }
    }
    auto modifier = [](int value) { return value > 1 ? (value - 1) & 0x0F : 0; };
    mods = 0;
    if (final >= 'a' && final <= 'd' && count == 0) {
        // rxvt: Shift with an arrow as ESC [ a, Ctrl as ESC O a.
        mods = intro == '[' ? MOD_SHIFT : MOD_CTRL;
        code = letter_key(static_cast<uint8_t>(final - 'a' + 'A'));
        return true;
    }
    if (intro == 'O') {
        code = letter_key(final); // ESC O X, and ESC O m X of older xterms
        if (count == 2)
            return false;
        mods = count == 1 ? modifier(values[0]) : 0;
        return code != 0;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (count == 0 || (count == 2 && final != '~'))
            return false;
        code = tilde_key(values[0], mods);
        if (count == 2)
            mods |= modifier(values[1]);
        else if (final == '$')
            mods |= MOD_SHIFT;
        else if (final == '^')
            mods |= MOD_CTRL;
        else if (final == '@')
            mods |= MOD_CTRL | MOD_SHIFT;
        return code != 0;
    }
    // ESC [ X and ESC [ 1;m X.
    code = letter_key(final);
    if (count >= 1 && values[0] > 1)
        return false;
    mods = count == 2 ? modifier(values[1]) : 0;
    return code != 0;
}

bool is_parameter(uint8_t b) {
    return b >= 0x20 && b <= 0x3F && b != '$'; // rxvt ends a key with $
}
bool is_final(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || b == '$';
}

// Looks the pending bytes up: the code of an exact match (or -1), and whether
// some longer sequence starts with them.
int lookup(const kb_decoder& d, bool& longer) {
    longer = false;
    int exact = -1;
    if (d.pending_overflow || d.table == nullptr)
        return exact;
    for (int i = 0; i < d.table->count; ++i) {
        const kb_sequence& s = d.table->entries[i];
        if (s.length < d.pending_length ||
            std::memcmp(s.bytes, d.pending, static_cast<size_t>(d.pending_length)) != 0)
            continue;
        if (s.length == d.pending_length) {
            if (exact < 0)
                exact = s.code;
        } else {
            longer = true;
        }
    }
    return exact;
}

void to_ground(kb_decoder& d) {
    d.state = kb_state::ground;
    d.pending_length = 0;
    d.pending_overflow = false;
}

void start_escape(kb_decoder& d) {
    d.state = kb_state::escape;
    d.pending[0] = ESC;
    d.pending_length = 1;
    d.pending_overflow = false;
}

void emit_key(kb_decoder& d, uint8_t plain, int mods, kb_emit emit, void* ctx) {
    uint8_t code = with_modifiers(plain, mods);
    to_ground(d);
    emit(ctx, true, code);
}

void ground_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx);

// ESC and bytes after it that make no key sequence: the Esc key, then those
// bytes as keys of their own.
void escape_then(kb_decoder& d, const uint8_t* rest, int count, kb_emit emit, void* ctx) {
    uint8_t bytes[KB_MAX_SEQUENCE];
    std::memcpy(bytes, rest, static_cast<size_t>(count));
    to_ground(d);
    emit(ctx, false, KB_ESC);
    for (int i = 0; i < count; ++i)
        ground_byte(d, bytes[i], emit, ctx);
}

// A lead byte starts a character (false when `b` is none).
bool start_utf8(kb_decoder& d, uint8_t b) {
    d.utf8_low = 0x80;
    d.utf8_high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        d.utf8_left = 1;
        d.code_point = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.utf8_left = 2;
        d.code_point = b & 0x0F;
        if (b == 0xE0)
            d.utf8_low = 0xA0; // no overlong forms
        if (b == 0xED)
            d.utf8_high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.utf8_left = 3;
        d.code_point = b & 0x07;
        if (b == 0xF0)
            d.utf8_low = 0x90;
        if (b == 0xF4)
            d.utf8_high = 0x8F; // nothing above U+10FFFF
    } else {
        return false;
    }
    d.state = kb_state::utf8;
    d.pending_length = 0;
    return true;
}

void utf8_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    if (b < d.utf8_low || b > d.utf8_high) {
        // A broken character is dropped; the byte that broke it starts afresh.
        to_ground(d);
        ground_byte(d, b, emit, ctx);
        return;
    }
    d.code_point = (d.code_point << 6) | (b & 0x3F);
    d.utf8_low = 0x80;
    d.utf8_high = 0xBF;
    if (--d.utf8_left == 0) {
        to_ground(d);
        emit(ctx, false, vt_code_for(d.code_point));
    }
}

void ground_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    switch (b) {
    case 0x00:
        return; // NUL (Ctrl-Space, a break) means nothing here
    case ESC:
        start_escape(d);
        return;
    case 0x08:
    case 0x7F:
        emit(ctx, false, KB_BACKSPACE); // whichever the terminal sends
        return;
    case '\r':
        d.after_cr = true;
        emit(ctx, false, KB_ENTER);
        return;
    default:
        break;
    }
    if (b < 0x80 || !d.utf8)
        emit(ctx, false, b);
    else if (!start_utf8(d, b))
        d.state = kb_state::ground; // not a lead byte: dropped
}

// The held bytes when the wait ends or a byte breaks them off: a key where
// they make one, else nothing. Leaves the decoder in the ground state.
void resolve(kb_decoder& d, kb_emit emit, void* ctx) {
    switch (d.state) {
    case kb_state::escape:
        emit(ctx, false, KB_ESC);
        break;
    case kb_state::csi:
    case kb_state::ss3:
    case kb_state::held: {
        bool longer = false;
        int exact = lookup(d, longer);
        uint8_t code = 0;
        int mods = 0;
        if (exact >= 0) {
            emit_key(d, static_cast<uint8_t>(exact), 0, emit, ctx);
        } else if (d.pending_length == 2) {
            escape_then(d, d.pending + 1, 1, emit, ctx); // ESC [ or ESC O alone
            return;
        } else if (d.state == kb_state::held && parse_sequence(d, code, mods)) {
            emit_key(d, code, mods, emit, ctx);
        }
        break;
    }
    default:
        break; // a character or the Linux console's sequence cut short
    }
    to_ground(d);
}

// The byte after ESC where no table sequence goes on.
void escape_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    if (b == '[') {
        d.state = kb_state::csi;
    } else if (b == 'O') {
        d.state = kb_state::ss3;
    } else if (b == ESC) {
        emit(ctx, false, KB_ESC); // and this ESC may begin a key's sequence
        start_escape(d);
    } else {
        escape_then(d, &b, 1, emit, ctx);
    }
}

// The grammar of an escape sequence once the table no longer matches.
void sequence_grammar(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    switch (d.state) {
    case kb_state::escape:
        escape_byte(d, b, emit, ctx);
        return;
    case kb_state::csi:
    case kb_state::ss3:
        if (is_parameter(b))
            return;
        if (is_final(b)) {
            if (d.state == kb_state::csi && b == '[' && d.pending_length == 3) {
                d.state = kb_state::fkey;
                return;
            }
            uint8_t code = 0;
            int mods = 0;
            if (parse_sequence(d, code, mods)) {
                emit_key(d, code, mods, emit, ctx);
            } else if (d.state == kb_state::ss3 && d.pending_length == 3) {
                // ESC O and a character that ends no key: what a person
                // typed, Esc, O and that character.
                escape_then(d, d.pending + 1, 2, emit, ctx);
            } else {
                to_ground(d); // a complete sequence with no key meaning
            }
            return;
        }
        break; // broken off by a control or non-ASCII byte
    case kb_state::fkey:
        if (is_final(b)) {
            to_ground(d); // an F-key of the Linux console that we do not know
            return;
        }
        break;
    default: // held
        break;
    }
    if (!d.pending_overflow)
        --d.pending_length; // the bytes before the one that broke them off
    resolve(d, emit, ctx);
    ground_byte(d, b, emit, ctx);
}

// The state a byte would lead to while the table still matches, so that the
// grammar can take over where the table stops matching.
void follow_grammar(kb_decoder& d, uint8_t b) {
    switch (d.state) {
    case kb_state::escape:
        d.state = b == '[' ? kb_state::csi : b == 'O' ? kb_state::ss3 : kb_state::held;
        return;
    case kb_state::csi:
        if (b == '[' && d.pending_length == 3)
            d.state = kb_state::fkey;
        else if (!is_parameter(b))
            d.state = kb_state::held;
        return;
    case kb_state::ss3:
        if (!is_parameter(b))
            d.state = kb_state::held;
        return;
    case kb_state::fkey:
        d.state = kb_state::held;
        return;
    default:
        return;
    }
}

void sequence_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    if (d.pending_length < KB_MAX_SEQUENCE)
        d.pending[d.pending_length++] = b;
    else
        d.pending_overflow = true;
    bool longer = false;
    int exact = lookup(d, longer);
    if (exact >= 0 && !longer) {
        emit_key(d, static_cast<uint8_t>(exact), 0, emit, ctx);
        return;
    }
    if (longer) {
        follow_grammar(d, b);
        return;
    }
    sequence_grammar(d, b, emit, ctx);
}

void decode_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    bool after_cr = d.after_cr;
    d.after_cr = false;
    if (after_cr && b == '\n')
        return; // CR LF, as a terminal in newline mode sends Enter
    switch (d.state) {
    case kb_state::ground:
        ground_byte(d, b, emit, ctx);
        break;
    case kb_state::utf8:
        utf8_byte(d, b, emit, ctx);
        break;
    default:
        sequence_byte(d, b, emit, ctx);
        break;
    }
}

} // namespace

int kb_wait_from_env(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0')
        return KB_WAIT_MS;
    int value = 0;
    for (const char* p = escdelay; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return KB_WAIT_MS;
        value = value * 10 + (*p - '0');
        if (value > KB_WAIT_MAX_MS)
            return KB_WAIT_MS;
    }
    return value;
}

void kb_table_clear(kb_key_table& table) {
    table.count = 0;
}

void kb_table_add(kb_key_table& table, const char* bytes, uint8_t code) {
    size_t length = std::strlen(bytes);
    if (length < 2 || length > KB_MAX_SEQUENCE || static_cast<uint8_t>(bytes[0]) != ESC ||
        table.count == KB_MAX_KEYS)
        return;
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].length == length &&
            std::memcmp(table.entries[i].bytes, bytes, length) == 0)
            return;
    kb_sequence& s = table.entries[table.count++];
    std::memcpy(s.bytes, bytes, length);
    s.length = static_cast<uint8_t>(length);
    s.code = code;
}

void kb_table_add_common(kb_key_table& table) {
    for (const common_key& k : COMMON)
        kb_table_add(table, k.bytes, k.code);
}

void kb_decoder_init(kb_decoder& decoder, const kb_key_table* table, bool utf8, int wait_ms) {
    std::memset(&decoder, 0, sizeof decoder);
    decoder.table = table;
    decoder.utf8 = utf8;
    decoder.wait_ms = wait_ms;
    to_ground(decoder);
}

void kb_decode(kb_decoder& d, const uint8_t* bytes, size_t count, kb_emit emit, void* ctx) {
    for (size_t i = 0; i < count; ++i)
        decode_byte(d, bytes[i], emit, ctx);
}

bool kb_decoder_waiting(const kb_decoder& d) {
    return d.state != kb_state::ground || d.after_cr;
}

void kb_decoder_flush(kb_decoder& d, kb_emit emit, void* ctx) {
    resolve(d, emit, ctx);
    d.after_cr = false;
    d.clock_running = false;
}

void kb_receive(kb_decoder& d, int64_t now_ms, const uint8_t* bytes, size_t count, kb_emit emit,
                void* ctx) {
    // The wait starts again when what is held began in this read.
    bool started_here = false;
    for (size_t i = 0; i < count; ++i) {
        if (d.state == kb_state::ground)
            started_here = true;
        decode_byte(d, bytes[i], emit, ctx);
    }
    if (!kb_decoder_waiting(d)) {
        d.clock_running = false;
    } else if (started_here || !d.clock_running) {
        d.clock_running = true;
        d.deadline_ms = now_ms + d.wait_ms;
    }
}

int kb_decoder_timeout(const kb_decoder& d, int64_t now_ms) {
    if (!kb_decoder_waiting(d))
        return -1;
    if (!d.clock_running)
        return d.wait_ms;
    int64_t left = d.deadline_ms - now_ms;
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void kb_decoder_expire(kb_decoder& d, int64_t now_ms, kb_emit emit, void* ctx) {
    if (kb_decoder_timeout(d, now_ms) == 0)
        kb_decoder_flush(d, emit, ctx);
}
