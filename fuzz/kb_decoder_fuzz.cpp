// The key decoder under random bytes: decoding the input in one read, in
// chunks cut where the input says and byte by byte gives the same keys; every
// key is a code the program knows (never a plain 0, never an extended code
// without a key); after the time-out nothing is held.
//
// Input: byte 0 options (bit 0 UTF-8, bit 1 the Linux console's Shift-Tab),
// byte 1 the number of cuts (0-7), then that many chunk lengths, then the
// bytes from the terminal.
#include "platform/kb_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct key {
    bool extended;
    uint8_t code;
    bool operator==(const key& other) const {
        return extended == other.extended && code == other.code;
    }
};

void collect(void* context, bool extended, uint8_t code) {
    static_cast<std::vector<key>*>(context)->push_back({extended, code});
}

bool valid(const key& k) {
    if (k.extended) {
        switch (k.code) {
        case 15:
        case 71:
        case 72:
        case 73:
        case 75:
        case 77:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83:
        case 133:
        case 134:
            return true;
        default:
            return k.code >= 59 && k.code <= 68;
        }
    }
    // NUL is dropped, LF and DEL come as Enter and Backspace.
    return k.code != 0 && k.code != '\n' && k.code != 0x7F;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    bool utf8 = (data[0] & 1) != 0;
    static kb_key_table table;
    kb_table_clear(table);
    if ((data[0] & 2) != 0)
        kb_table_add(table, "\033\t", 15);
    kb_table_add_common(table);

    size_t cuts = data[1] % 8;
    if (size < 2 + cuts)
        return 0;
    const uint8_t* lengths = data + 2;
    const uint8_t* bytes = data + 2 + cuts;
    size_t count = size - 2 - cuts;

    kb_decoder decoder;
    std::vector<key> whole, chunked, single;

    kb_decoder_init(decoder, &table, utf8);
    kb_decode(decoder, bytes, count, collect, &whole);
    kb_decoder_flush(decoder, collect, &whole);
    if (kb_decoder_waiting(decoder))
        __builtin_trap();

    kb_decoder_init(decoder, &table, utf8);
    size_t at = 0;
    for (size_t i = 0; i < cuts && at < count; ++i) {
        size_t n = lengths[i] < count - at ? lengths[i] : count - at;
        kb_decode(decoder, bytes + at, n, collect, &chunked);
        at += n;
    }
    kb_decode(decoder, bytes + at, count - at, collect, &chunked);
    kb_decoder_flush(decoder, collect, &chunked);

    kb_decoder_init(decoder, &table, utf8);
    for (size_t i = 0; i < count; ++i)
        kb_decode(decoder, bytes + i, 1, collect, &single);
    kb_decoder_flush(decoder, collect, &single);

    if (!(chunked == whole) || !(single == whole))
        __builtin_trap();
    for (const key& k : whole)
        if (!valid(k))
            __builtin_trap();
    return 0;
}
