// The key decoder's state machine and its table of common key sequences.
#include "platform/kb_decoder.h"

#include "platform/vt_charset.h"

#include <cstring>

namespace {

constexpr uint8_t ESC = 0x1B;

struct common_key {
    const char* bytes;
    uint8_t code;
};

constexpr common_key COMMON[] = {
    {"\033OP", 59},    {"\033[11~", 59}, {"\033[[A", 59},  {"\033OQ", 60},   {"\033[12~", 60},
    {"\033[[B", 60},   {"\033OR", 61},   {"\033[13~", 61}, {"\033[[C", 61},  {"\033OS", 62},
    {"\033[14~", 62},  {"\033[[D", 62},  {"\033[15~", 63}, {"\033[[E", 63},  {"\033[17~", 64},
    {"\033[18~", 65},  {"\033[19~", 66}, {"\033[20~", 67}, {"\033[21~", 68}, {"\033[23~", 133},
    {"\033[24~", 134}, {"\033[1~", 71},  {"\033[H", 71},   {"\033OH", 71},   {"\033[7~", 71},
    {"\033[4~", 79},   {"\033[F", 79},   {"\033OF", 79},   {"\033[8~", 79},  {"\033[2~", 82},
    {"\033[3~", 83},   {"\033[5~", 73},  {"\033[6~", 81},  {"\033[A", 72},   {"\033OA", 72},
    {"\033[B", 80},    {"\033OB", 80},   {"\033[C", 77},   {"\033OC", 77},   {"\033[D", 75},
    {"\033OD", 75},    {"\033[Z", 15},
};

bool is_string_introducer(uint8_t b) {
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}
bool is_parameter(uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}
bool is_final(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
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

void ground_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx);

void start_utf8(kb_decoder& d, uint8_t b) {
    d.state = kb_state::utf8;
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
        d.state = kb_state::ground; // not a lead byte: dropped
    }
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
        emit(ctx, false, 8); // Backspace, whichever the terminal sends
        return;
    case '\n':
    case '\r':
        emit(ctx, false, 13);
        return;
    default:
        break;
    }
    if (b < 0x80 || !d.utf8)
        emit(ctx, false, b);
    else
        start_utf8(d, b);
}

// The grammar of an escape sequence once the table no longer matches.
void sequence_grammar(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    switch (d.state) {
    case kb_state::escape:
        if (b == '[') {
            d.state = kb_state::csi;
        } else if (b == 'O') {
            d.state = kb_state::ss3;
        } else if (is_string_introducer(b)) {
            d.state = kb_state::string;
            d.string_length = 0;
        } else if (b == ESC) {
            emit(ctx, false, 27); // the first of two ESCs was the Esc key
            start_escape(d);
        } else {
            emit(ctx, false, 27); // Esc, then a key typed right after it
            to_ground(d);
            ground_byte(d, b, emit, ctx);
        }
        return;
    case kb_state::csi:
    case kb_state::ss3:
        if (is_parameter(b))
            return;
        if (is_final(b)) {
            to_ground(d); // a complete sequence with no key meaning
            return;
        }
        to_ground(d); // broken off by a control or non-ASCII byte
        ground_byte(d, b, emit, ctx);
        return;
    default: // held
        to_ground(d);
        ground_byte(d, b, emit, ctx);
        return;
    }
}

// The state a byte would lead to while the table still matches, so that the
// grammar can take over where the table stops matching.
void follow_grammar(kb_decoder& d, uint8_t b) {
    switch (d.state) {
    case kb_state::escape:
        d.state = b == '[' ? kb_state::csi : b == 'O' ? kb_state::ss3 : kb_state::held;
        return;
    case kb_state::csi:
    case kb_state::ss3:
        if (!is_parameter(b))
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
        to_ground(d);
        emit(ctx, true, static_cast<uint8_t>(exact));
        return;
    }
    if (longer) {
        follow_grammar(d, b);
        return;
    }
    sequence_grammar(d, b, emit, ctx);
}

void string_byte(kb_decoder& d, uint8_t b, kb_emit emit, void* ctx) {
    if (d.state == kb_state::string_escape) {
        if (b == '\\') {
            to_ground(d); // ESC \ ends the string
            return;
        }
        // An ESC that is not a terminator ends the string and starts a sequence.
        start_escape(d);
        sequence_byte(d, b, emit, ctx);
        return;
    }
    if (b == 0x07) {
        to_ground(d);
    } else if (b == ESC) {
        d.state = kb_state::string_escape;
    } else if (b < 0x20) {
        // The strings a terminal sends (answers to queries) hold no other
        // control characters: this one is a key typed after a broken string,
        // Enter or Ctrl-C most likely, and must not be swallowed with it.
        to_ground(d);
        ground_byte(d, b, emit, ctx);
    } else if (++d.string_length > KB_STRING_LIMIT) {
        to_ground(d);
        ground_byte(d, b, emit, ctx);
    }
}

} // namespace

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

void kb_decoder_init(kb_decoder& decoder, const kb_key_table* table, bool utf8) {
    std::memset(&decoder, 0, sizeof decoder);
    decoder.table = table;
    decoder.utf8 = utf8;
    to_ground(decoder);
}

void kb_decode(kb_decoder& d, const uint8_t* bytes, size_t count, kb_emit emit, void* ctx) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (d.state) {
        case kb_state::ground:
            ground_byte(d, b, emit, ctx);
            break;
        case kb_state::utf8:
            utf8_byte(d, b, emit, ctx);
            break;
        case kb_state::string:
        case kb_state::string_escape:
            string_byte(d, b, emit, ctx);
            break;
        default:
            sequence_byte(d, b, emit, ctx);
            break;
        }
    }
}

bool kb_decoder_waiting(const kb_decoder& d) {
    return d.state != kb_state::ground;
}

void kb_decoder_flush(kb_decoder& d, kb_emit emit, void* ctx) {
    if (d.state == kb_state::escape) {
        emit(ctx, false, 27);
    } else if (d.state == kb_state::csi || d.state == kb_state::ss3 || d.state == kb_state::held) {
        bool longer = false;
        int exact = lookup(d, longer);
        if (exact >= 0)
            emit(ctx, true, static_cast<uint8_t>(exact));
    }
    to_ground(d);
}
