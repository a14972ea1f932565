// The key decoder under random bytes: decoding the input in one read, in
// chunks cut where the input says and byte by byte, all of them arriving on
// the reader's clock within the wait, gives the same keys; every key is a
// code the program knows (never a plain 0, never an extended code without a
// key); after the wait nothing is held. The same chunks each arriving after
// the wait still give only such keys and leave nothing held.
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
        // The PC's extended codes of the function and cursor keys, alone and
        // with Shift, Ctrl and Alt: an ESC before a character is Esc, never
        // Alt with it.
        constexpr uint8_t RANGES[][2] = {
            {15, 15},   {59, 68},   {71, 73},   {75, 75},   {77, 77},   {79, 113},  {115, 119},
            {132, 141}, {145, 148}, {151, 153}, {155, 155}, {157, 157}, {159, 163}, {165, 165},
        };
        for (const auto& range : RANGES)
            if (k.code >= range[0] && k.code <= range[1])
                return true;
        return false;
    }
    // NUL is dropped, DEL comes as Backspace.
    return k.code != 0 && k.code != 0x7F;
}

// Feeds the chunks to a decoder on a clock: chunk i at `start + i * step`,
// the reader looking for an expired wait before each, as it does after a poll.
void timed(kb_decoder& decoder, const uint8_t* bytes, const size_t* cuts, size_t chunks,
           int64_t step, std::vector<key>& out) {
    size_t at = 0;
    int64_t now = 1000;
    for (size_t i = 0; i <= chunks; ++i, now += step) {
        kb_decoder_expire(decoder, now, collect, &out);
        kb_receive(decoder, now, bytes + at, cuts[i] - at, collect, &out);
        at = cuts[i];
    }
    kb_decoder_expire(decoder, now + KB_WAIT_MS, collect, &out);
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

    // Where each chunk ends.
    size_t ends[8];
    size_t at = 0;
    for (size_t i = 0; i < cuts; ++i) {
        at += lengths[i] < count - at ? lengths[i] : count - at;
        ends[i] = at;
    }
    ends[cuts] = count;

    kb_decoder_init(decoder, &table, utf8);
    at = 0;
    for (size_t i = 0; i <= cuts; ++i) {
        kb_decode(decoder, bytes + at, ends[i] - at, collect, &chunked);
        at = ends[i];
    }
    kb_decoder_flush(decoder, collect, &chunked);

    // The chunks 3 ms apart, within the wait; then each after the wait.
    std::vector<key> in_time, late;
    kb_decoder_init(decoder, &table, utf8);
    timed(decoder, bytes, ends, cuts, 3, in_time);
    kb_decoder_init(decoder, &table, utf8);
    timed(decoder, bytes, ends, cuts, KB_WAIT_MS, late);
    if (kb_decoder_waiting(decoder))
        __builtin_trap();
    for (const key& k : late)
        if (!valid(k))
            __builtin_trap();

    kb_decoder_init(decoder, &table, utf8);
    for (size_t i = 0; i < count; ++i)
        kb_decode(decoder, bytes + i, 1, collect, &single);
    kb_decoder_flush(decoder, collect, &single);

    if (!(chunked == whole) || !(single == whole) || !(in_time == whole))
        __builtin_trap();
    for (const key& k : whole)
        if (!valid(k))
            __builtin_trap();
    return 0;
}
