// The key decoder against the sequences real terminals send: the key table is
// built from the installed terminfo entry of each terminal type, as the
// program builds it, and every case is also decoded split into two reads at
// every point, both within the wait, which must not change the keys. Then the
// wait itself, on a fake clock.
#include "platform/kb_decoder.h"
#include "platform/tt_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <curses.h>
#include <string>
#include <term.h>
#include <unistd.h>
#include <vector>

namespace {

void collect(void* context, bool extended, uint8_t code) {
    auto& out = *static_cast<std::vector<int>*>(context);
    if (extended)
        out.push_back(0);
    out.push_back(code);
}

// The codes as the program reads them ("0 59" for F1), after the bytes and
// one Esc time-out.
std::string codes_of(kb_decoder& decoder, const std::vector<std::string>& reads) {
    std::vector<int> out;
    for (const std::string& read : reads)
        kb_decode(decoder, reinterpret_cast<const uint8_t*>(read.data()), read.size(), collect,
                  &out);
    kb_decoder_flush(decoder, collect, &out);
    std::string text;
    for (int code : out)
        text += (text.empty() ? "" : " ") + std::to_string(code);
    return text;
}

class kb_decoder_keys : public ::testing::Test {
  public:
    kb_key_table table = {};

    // The table the program builds for terminal type `term`.
    void use_terminal(const char* term) {
        int error = 0;
        TERMINAL* previous = cur_term;
        ASSERT_EQ(setupterm(term, STDOUT_FILENO, &error), OK) << "no terminfo entry " << term;
        tt_build_key_table(table);
        TERMINAL* made = cur_term;
        set_curterm(previous);
        del_curterm(made);
    }

    // A string capability of terminal type `term`; empty when it has none.
    static std::string capability(const char* term, const char* name) {
        int error = 0;
        TERMINAL* previous = cur_term;
        if (setupterm(term, STDOUT_FILENO, &error) != OK)
            return "";
        char* value = tigetstr(name);
        std::string text =
            value != nullptr && value != reinterpret_cast<char*>(-1) ? std::string(value) : "";
        TERMINAL* made = cur_term;
        set_curterm(previous);
        del_curterm(made);
        return text;
    }

    struct key_case {
        const char* bytes;
        const char* codes;
    };

    void expect_keys(const std::vector<key_case>& cases, bool utf8 = true) {
        for (const key_case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
            EXPECT_EQ(decode(c.bytes, utf8), c.codes);
        }
    }

    // Decodes `bytes` whole and split at every point; the whole result, and
    // a failure for any split that differs.
    std::string decode(const std::string& bytes, bool utf8 = true) {
        kb_decoder decoder;
        kb_decoder_init(decoder, &table, utf8);
        std::string whole = codes_of(decoder, {bytes});
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            kb_decoder_init(decoder, &table, utf8);
            EXPECT_EQ(codes_of(decoder, {bytes.substr(0, cut), bytes.substr(cut)}), whole)
                << "split after byte " << cut;
        }
        return whole;
    }
};

// What each terminal type sends for the keys with an extended code: its
// terminfo entry, and the forms its users' emulators send besides.
struct terminal_keys {
    const char* term;
    std::vector<kb_decoder_keys::key_case> cases;
};

const terminal_keys TERMINALS[] = {
    {"xterm-256color",
     {{"\033OP", "0 59"},   {"\033OQ", "0 60"},   {"\033OR", "0 61"},    {"\033OS", "0 62"},
      {"\033[15~", "0 63"}, {"\033[17~", "0 64"}, {"\033[18~", "0 65"},  {"\033[19~", "0 66"},
      {"\033[20~", "0 67"}, {"\033[21~", "0 68"}, {"\033[23~", "0 133"}, {"\033[24~", "0 134"},
      {"\033[A", "0 72"},   {"\033[B", "0 80"},   {"\033[C", "0 77"},    {"\033[D", "0 75"},
      {"\033OA", "0 72"},   {"\033OB", "0 80"},   {"\033OC", "0 77"},    {"\033OD", "0 75"},
      {"\033[H", "0 71"},   {"\033[F", "0 79"},   {"\033OH", "0 71"},    {"\033OF", "0 79"},
      {"\033[2~", "0 82"},  {"\033[3~", "0 83"},  {"\033[5~", "0 73"},   {"\033[6~", "0 81"},
      {"\033[Z", "0 15"},   {"\033[11~", "0 59"}, {"\033[14~", "0 62"}}},
    {"vt220",
     {{"\033OP", "0 59"},
      {"\033OS", "0 62"},
      {"\033[17~", "0 64"},
      {"\033[21~", "0 68"},
      {"\033[23~", "0 133"},
      {"\033[24~", "0 134"},
      {"\033[A", "0 72"},
      {"\033[D", "0 75"},
      {"\033[1~", "0 71"},
      {"\033[4~", "0 79"},
      {"\033[2~", "0 82"},
      {"\033[3~", "0 83"},
      {"\033[5~", "0 73"},
      {"\033[6~", "0 81"},
      {"\033[Z", "0 15"}}},
    {"linux",
     {{"\033[[A", "0 59"},   {"\033[[B", "0 60"},  {"\033[[C", "0 61"},  {"\033[[D", "0 62"},
      {"\033[[E", "0 63"},   {"\033[17~", "0 64"}, {"\033[21~", "0 68"}, {"\033[23~", "0 133"},
      {"\033[24~", "0 134"}, {"\033[A", "0 72"},   {"\033[B", "0 80"},   {"\033[C", "0 77"},
      {"\033[D", "0 75"},    {"\033[1~", "0 71"},  {"\033[4~", "0 79"},  {"\033[2~", "0 82"},
      {"\033[3~", "0 83"},   {"\033[5~", "0 73"},  {"\033[6~", "0 81"},  {"\033\t", "0 15"},
      {"\033[Z", "0 15"}}},
    {"screen",
     {{"\033OP", "0 59"},
      {"\033[15~", "0 63"},
      {"\033[21~", "0 68"},
      {"\033[23~", "0 133"},
      {"\033[24~", "0 134"},
      {"\033OA", "0 72"},
      {"\033[A", "0 72"},
      {"\033[1~", "0 71"},
      {"\033[4~", "0 79"},
      {"\033[2~", "0 82"},
      {"\033[3~", "0 83"},
      {"\033[5~", "0 73"},
      {"\033[6~", "0 81"},
      {"\033[Z", "0 15"},
      {"\033[7~", "0 71"},
      {"\033[8~", "0 79"}}},
    {"rxvt-unicode",
     {{"\033[11~", "0 59"},
      {"\033[14~", "0 62"},
      {"\033[7~", "0 71"},
      {"\033[8~", "0 79"},
      {"\033[A", "0 72"},
      {"\033[Z", "0 15"}}},
    {"tmux-256color",
     {{"\033OP", "0 59"},
      {"\033[24~", "0 134"},
      {"\033OA", "0 72"},
      {"\033[1~", "0 71"},
      {"\033[4~", "0 79"},
      {"\033[Z", "0 15"}}},
};

TEST_F(kb_decoder_keys, extended_keys_of_each_terminal_type) {
    for (const terminal_keys& t : TERMINALS) {
        SCOPED_TRACE(t.term);
        use_terminal(t.term);
        expect_keys(t.cases);
    }
}

TEST_F(kb_decoder_keys, plain_and_control_keys) {
    use_terminal("xterm-256color");
    std::vector<key_case> cases = {
        {"a", "97"},
        {"Z~ ", "90 126 32"},
        {"\x7f", "8"},  // Backspace as most terminals send it
        {"\b", "8"},    // and as the rest do
        {"\r", "13"},   // Enter in raw mode
        {"\n", "10"},   // Ctrl-J, no Enter
        {"\r\n", "13"}, // Enter from a terminal in newline mode
        {"\r\n\n", "13 10"},
        {"\r\r\n", "13 13"},
        {"\t", "9"},    // Tab, Ctrl-I
        {"\x03", "3"},  // Ctrl-C
        {"\x1a", "26"}, // Ctrl-Z
        {"\x1c", "28"}, // Ctrl-backslash
        {"\x13", "19"}, // Ctrl-S
        {"\x11", "17"}, // Ctrl-Q
        {"\x01\x1f", "1 31"},
        {"\033", "27"},          // a lone Esc, after the wait
        {"\xc3\xa9", "130"},     // é in code page 437
        {"\xe2\x95\x90", "205"}, // the double line
        {"\xe2\x82\xac", "254"}, // € is not in the code page
        {"\xf0\x9f\x98\x80", "254"},
    };
    expect_keys(cases);
}

// Esc followed at once by a key is Esc, then that key: tmux and GNU screen
// send an Esc together with the key typed after it, the same bytes a terminal
// sends for Alt with that key.
TEST_F(kb_decoder_keys, escape_followed_at_once_by_a_key_is_esc_then_that_key) {
    use_terminal("xterm-256color");
    std::vector<key_case> cases = {
        {"\033a", "27 97"},
        {"\033Z", "27 90"},
        {"\0331", "27 49"},
        {"\0330", "27 48"},
        {"\033 ", "27 32"},
        {"\033\r", "27 13"}, // Enter
        {"\033\r\n", "27 13"},
        {"\033\x7f", "27 8"}, // Backspace, both ways
        {"\033\b", "27 8"},
        {"\033\t", "27 9"},
        {"\033\033", "27 27"},
        {"\033\033\033", "27 27 27"},
        {"\033c:", "27 99 58"}, // Esc, then an answer
        {"\033\x03", "27 3"},   // Ctrl-C
        {"\033\xc3\xa9", "27 130"},
        {"\033\xc3", "27"}, // a character cut short: the Esc stays
        {"\033\xff", "27"}, // no character at all
        // What would begin a terminal's string, and ESC [ and ESC O with no
        // key after them.
        {"\033P", "27 80"},
        {"\033X", "27 88"},
        {"\033]", "27 93"},
        {"\033^", "27 94"},
        {"\033_", "27 95"},
        {"\033\\", "27 92"},
        {"\033PROMPT", "27 80 82 79 77 80 84"},
        {"\033]0;t\007a", "27 93 48 59 116 7 97"},
        {"\033[", "27 91"},
        {"\033O", "27 79"},
        {"\033[\r", "27 91 13"},
        {"\033O\r", "27 79 13"},
        // ESC O and a character no key ends with: Esc, O, and that character.
        {"\033OK", "27 79 75"},
        {"\033OMq", "27 79 77 113"},
        // Esc before a key's own sequence, as rxvt and the Linux console send
        // Alt with it, and as a multiplexer sends Esc and then that key.
        {"\033\033[A", "27 0 72"},
        {"\033\033OP", "27 0 59"},
        {"\033\033[3~", "27 0 83"},
        {"\033\033[1;5D", "27 0 115"},
        {"\033\033[1;3A", "27 0 152"},
    };
    expect_keys(cases);
    // Without UTF-8 a high byte is a character of its own.
    expect_keys({{"\033\xe9", "27 233"}}, false);
    for (const char* term : {"rxvt-unicode", "linux", "screen", "tmux-256color"}) {
        SCOPED_TRACE(term);
        use_terminal(term);
        expect_keys({{"\033a", "27 97"},
                     {"\033\033", "27 27"},
                     {"\033\r", "27 13"},
                     {"\033\033[A", "27 0 72"},
                     {"\033\033[11~", "27 0 59"},
                     {"\033\033[24~", "27 0 134"},
                     {"\033\033[7~", "27 0 71"},
                     {"\033\033[5~", "27 0 73"}});
    }
    // The Linux console's description names ESC Tab as its Shift-Tab, and a
    // key sequence the terminal type declares is that key.
    use_terminal("linux");
    expect_keys({{"\033\033[[A", "27 0 59"}, {"\033\t", "0 15"}});
}

TEST_F(kb_decoder_keys, sequences_without_a_key_meaning_are_dropped_whole) {
    use_terminal("xterm-256color");
    std::string digits80(80, '1');
    std::vector<key_case> cases = {
        {"\033[I\033[O", ""},              // focus in, focus out
        {"\033[?1;2c", ""},                // a device attributes answer
        {"\033[200~ab\033[201~", "97 98"}, // paste markers; the pasted text stays
        {"\033[99~q", "113"},              // numbers that are no key
        {"\033[2;5Aq", "113"},
        {"\033[1;5Eq", "113"},     // the keypad's 5 with Ctrl
        {"\033[27;5;13~q", "113"}, // a key as modifyOtherKeys reports it
        {"\033[<0;10;5Mq", "113"}, // a mouse report
        {"\033[12\033[A", "0 72"}, // a sequence broken by the next one
        {"\033[1\x03", "3"},       // and by a control key
        {"\033[[Zq", "113"},       // a Linux console F-key we do not know
        {"\033[[\rq", "13 113"},
    };
    expect_keys(cases);
    // NUL is nothing; and sequences of a length a literal cannot show.
    EXPECT_EQ(decode(std::string("a\0b\0", 4)), "97 98");
    EXPECT_EQ(decode("\033[" + digits80 + "~x"), "120");
    EXPECT_EQ(decode("\033[" + digits80 + "A"), ""); // not Up: nothing of it is a key
    EXPECT_EQ(decode("\033[" + digits80 + ";" + digits80 + "Hq"), "113");
}

// Keys with Shift, Ctrl and Alt: the sequence from the terminal type's terminfo
// entry where it lists one, else the form its terminals send, and the PC code.
struct modified_key {
    const char* capability; // nullptr: no terminfo entry names it
    const char* bytes;      // what the terminals send where their entry is silent
    const char* codes;
};

// xterm's forms, which tmux sends whatever TERM says and screen passes on.
const std::vector<modified_key> XTERM_MODIFIED = {
    {"kf13", "\033[1;2P", "0 84"},   {"kf15", "\033[1;2R", "0 86"},
    {"kf17", "\033[15;2~", "0 88"},  {"kf22", "\033[21;2~", "0 93"},
    {"kf23", "\033[23;2~", "0 135"}, {"kf24", "\033[24;2~", "0 136"},
    {"kf25", "\033[1;5P", "0 94"},   {"kf28", "\033[1;5S", "0 97"},
    {"kf34", "\033[21;5~", "0 103"}, {"kf35", "\033[23;5~", "0 137"},
    {"kf36", "\033[24;5~", "0 138"}, {"kf37", "\033[1;6P", "0 94"}, // Ctrl-Shift: Ctrl
    {"kf49", "\033[1;3P", "0 104"},  {"kf53", "\033[15;3~", "0 108"},
    {"kf58", "\033[21;3~", "0 113"}, {"kf59", "\033[23;3~", "0 139"},
    {"kf60", "\033[24;3~", "0 140"}, {"kLFT5", "\033[1;5D", "0 115"},
    {"kRIT5", "\033[1;5C", "0 116"}, {"kEND5", "\033[1;5F", "0 117"},
    {"kNXT5", "\033[6;5~", "0 118"}, {"kHOM5", "\033[1;5H", "0 119"},
    {"kPRV5", "\033[5;5~", "0 132"}, {"kUP5", "\033[1;5A", "0 141"},
    {"kDN5", "\033[1;5B", "0 145"},  {"kIC5", "\033[2;5~", "0 146"},
    {"kDC5", "\033[3;5~", "0 147"},  {"kHOM3", "\033[1;3H", "0 151"},
    {"kUP3", "\033[1;3A", "0 152"},  {"kPRV3", "\033[5;3~", "0 153"},
    {"kLFT3", "\033[1;3D", "0 155"}, {"kRIT3", "\033[1;3C", "0 157"},
    {"kEND3", "\033[1;3F", "0 159"}, {"kDN3", "\033[1;3B", "0 160"},
    {"kNXT3", "\033[6;3~", "0 161"}, {"kIC3", "\033[2;3~", "0 162"},
    {"kDC3", "\033[3;3~", "0 163"},  {"kLFT7", "\033[1;7D", "0 155"}, // Ctrl-Alt: Alt
    {"kLFT", "\033[1;2D", "0 75"},   {"kRIT", "\033[1;2C", "0 77"},   // Shift: the plain key
    {"kUP", "\033[1;2A", "0 72"},    {"kDN", "\033[1;2B", "0 80"},
    {"kHOM", "\033[1;2H", "0 71"},   {"kEND", "\033[1;2F", "0 79"},
    {"kPRV", "\033[5;2~", "0 73"},   {"kNXT", "\033[6;2~", "0 81"},
    {"kIC", "\033[2;2~", "0 82"},    {"kDC", "\033[3;2~", "0 83"},
    {nullptr, "\033O2R", "0 86"}, // older xterms: SS3 with the modifier
    {nullptr, "\033O5D", "0 115"},   {nullptr, "\033[1;2Z", "0 15"},
};

// rxvt: Shift-F3 to F10 as F13 to F20, then $ for Shift, ^ for Ctrl, @ for
// both, ESC [ a and ESC O a for Shift and Ctrl with an arrow.
const std::vector<modified_key> RXVT_MODIFIED = {
    {"kf13", "\033[25~", "0 86"},   {"kf20", "\033[34~", "0 93"},   {nullptr, "\033[23$", "0 135"},
    {nullptr, "\033[24$", "0 136"}, {nullptr, "\033[11^", "0 94"},  {nullptr, "\033[21^", "0 103"},
    {nullptr, "\033[23^", "0 137"}, {nullptr, "\033[24^", "0 138"}, {nullptr, "\033[13@", "0 96"},
    {"kLFT5", "\033Od", "0 115"},   {"kRIT5", "\033Oc", "0 116"},   {"kUP5", "\033Oa", "0 141"},
    {"kDN5", "\033Ob", "0 145"},    {"kHOM5", "\033[7^", "0 119"},  {"kEND5", "\033[8^", "0 117"},
    {"kPRV5", "\033[5^", "0 132"},  {"kNXT5", "\033[6^", "0 118"},  {"kIC5", "\033[2^", "0 146"},
    {"kDC5", "\033[3^", "0 147"},   {"kDC6", "\033[3@", "0 147"},   {"kLFT", "\033[d", "0 75"},
    {"kUP", "\033[a", "0 72"},      {"kHOM", "\033[7$", "0 71"},    {"kDC", "\033[3$", "0 83"},
};

// The Linux console: Shift-F3 to F10 as F13 to F20 (its Shift-F1 and
// Shift-F2 are F11 and F12).
const std::vector<modified_key> LINUX_MODIFIED = {
    {"kf13", "\033[25~", "0 86"},
    {"kf14", "\033[26~", "0 87"},
    {"kf15", "\033[28~", "0 88"},
    {"kf20", "\033[34~", "0 93"},
};

TEST_F(kb_decoder_keys, modified_keys_of_each_terminal_type) {
    const std::pair<const char*, const std::vector<modified_key>*> types[] = {
        {"xterm-256color", &XTERM_MODIFIED}, {"tmux-256color", &XTERM_MODIFIED},
        {"screen", &XTERM_MODIFIED},         {"rxvt-unicode", &RXVT_MODIFIED},
        {"linux", &LINUX_MODIFIED},
    };
    for (const auto& [term, keys] : types) {
        SCOPED_TRACE(term);
        use_terminal(term);
        int listed = 0;
        for (const modified_key& k : *keys) {
            std::string bytes = k.bytes;
            if (k.capability != nullptr && !capability(term, k.capability).empty()) {
                bytes = capability(term, k.capability);
                ++listed;
            }
            SCOPED_TRACE(std::string(k.capability ? k.capability : "") + " " +
                         ::testing::PrintToString(bytes));
            EXPECT_EQ(decode(bytes), k.codes);
        }
        // The entries that list these keys were read (screen's lists none).
        if (std::string(term) != "screen") {
            EXPECT_GT(listed, 0);
        }
    }
}

TEST_F(kb_decoder_keys, broken_utf8_is_dropped_and_the_next_key_kept) {
    use_terminal("xterm-256color");
    std::vector<key_case> cases = {
        {"\xc3", ""},           // cut short
        {"\xc3q", "113"},       // broken by a plain byte
        {"\xc3\033[A", "0 72"}, // broken by a key sequence
        {"\x80q", "113"},       // a lone continuation byte
        {"\xffq", "113"},       // never valid
        {"\xfe\xc0\xc1q", "113"},
        {"\xc0\xafq", "113"},         // overlong '/'
        {"\xe0\x80\xafq", "113"},     // overlong, three bytes
        {"\xed\xa0\x80q", "113"},     // a surrogate
        {"\xf4\x90\x80\x80q", "113"}, // above U+10FFFF
        {"\xe2\x95q", "113"},
        {"\xc3\xc3\xa9", "130"}, // a lead byte breaks a character and starts one
    };
    expect_keys(cases);
}

TEST_F(kb_decoder_keys, without_utf8_high_bytes_are_codes_as_they_come) {
    use_terminal("linux");
    expect_keys({{"\x82\xcd", "130 205"}, {"\xc3\xa9", "195 169"}, {"\033[[A\xe9", "0 59 233"}},
                false);
}

// The reader's loop on a fake clock: before bytes that come at time t the
// reader has waited until then, so a wait that ended before t has expired.
struct timed_bytes {
    int64_t at_ms;
    std::string bytes;
};

std::string keys_on_clock(const std::vector<timed_bytes>& reads, int wait_ms = KB_WAIT_MS) {
    kb_key_table table = {};
    kb_table_add_common(table);
    kb_decoder decoder;
    kb_decoder_init(decoder, &table, true, wait_ms);
    std::vector<int> out;
    int64_t now = 0;
    for (const timed_bytes& read : reads) {
        now = read.at_ms;
        kb_decoder_expire(decoder, now, collect, &out);
        kb_receive(decoder, now, reinterpret_cast<const uint8_t*>(read.bytes.data()),
                   read.bytes.size(), collect, &out);
    }
    kb_decoder_expire(decoder, now + 100000, collect, &out);
    EXPECT_FALSE(kb_decoder_waiting(decoder));
    std::string text;
    for (int code : out)
        text += (text.empty() ? "" : " ") + std::to_string(code);
    return text;
}

TEST(kb_decoder_wait, bytes_belong_together_only_within_the_wait) {
    struct {
        const char* what;
        std::vector<timed_bytes> reads;
        const char* codes;
    } cases[] = {
        {"Esc, then P after the wait", {{0, "\033"}, {40, "P"}}, "27 80"},
        {"Esc and P at once", {{0, "\033"}, {10, "P"}}, "27 80"},
        {"Esc and Enter at once", {{0, "\033"}, {10, "\r"}}, "27 13"},
        {"Esc and Esc at once", {{0, "\033"}, {10, "\033"}}, "27 27"},
        {"Esc, then Up within the wait", {{0, "\033"}, {10, "\033[A"}}, "27 0 72"},
        {"Esc, then Up split", {{0, "\033\033"}, {10, "[A"}}, "27 0 72"},
        {"Up split within the wait", {{0, "\033["}, {10, "A"}}, "0 72"},
        {"Up split in three", {{0, "\033"}, {5, "["}, {20, "A"}}, "0 72"},
        // The wait runs from the first byte held, not from the last.
        {"ESC [ A slower than the wait", {{0, "\033"}, {20, "["}, {40, "A"}}, "27 91 65"},
        {"Esc, O, R at a person's pace", {{0, "\033"}, {80, "O"}, {160, "R"}}, "27 79 82"},
        {"F3 in one read", {{0, "\033OR"}}, "0 61"},
        {"Esc alone at the end", {{0, "\033"}}, "27"},
        {"a sequence cut short", {{0, "\033[1;"}, {30, "5A"}}, "53 65"},
        {"a new ESC gets its own wait", {{0, "\033"}, {20, "[A\033"}, {40, "[B"}}, "0 72 0 80"},
        {"CR and LF together", {{0, "\r"}, {3, "\n"}}, "13"},
        {"an ESC after a CR gets its own wait", {{0, "\r"}, {20, "\033"}, {40, "[A"}}, "13 0 72"},
        {"Enter, then Ctrl-J", {{0, "\r"}, {100, "\n"}}, "13 10"},
        {"Ctrl-J alone", {{0, "\n"}}, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keys_on_clock(c.reads), c.codes);
    }
    // "abc", Esc, "PROMPT $P$G" at 80 ms a key: Esc clears, nothing is lost.
    std::vector<timed_bytes> typed;
    std::string keys = std::string("abc\033") + "PROMPT $P$G";
    for (size_t i = 0; i < keys.size(); ++i)
        typed.push_back({static_cast<int64_t>(80 * i), std::string(1, keys[i])});
    EXPECT_EQ(keys_on_clock(typed), "97 98 99 27 80 82 79 77 80 84 32 36 80 36 71");
    // The same keys 5 ms apart, as a multiplexer or a slow link passes them
    // on: each arrives within the wait of the one before, and nothing changes.
    for (timed_bytes& t : typed)
        t.at_ms /= 16;
    EXPECT_EQ(keys_on_clock(typed), "97 98 99 27 80 82 79 77 80 84 32 36 80 36 71");
    // A longer wait from ESCDELAY.
    EXPECT_EQ(keys_on_clock({{0, "\033"}, {80, "[A"}}, 100), "0 72");
    EXPECT_EQ(keys_on_clock({{0, "\033"}, {1, "[A"}}, 0), "27 91 65");
}

TEST(kb_decoder_wait, the_reader_waits_only_the_rest_of_the_wait) {
    kb_key_table table = {};
    kb_decoder decoder;
    kb_decoder_init(decoder, &table, true);
    std::vector<int> out;
    auto receive = [&](int64_t now, const char* bytes) {
        kb_receive(decoder, now, reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes),
                   collect, &out);
    };
    receive(1000, "a");
    EXPECT_EQ(kb_decoder_timeout(decoder, 1000), -1); // nothing held: wait for a key
    receive(2000, "\033");
    EXPECT_EQ(kb_decoder_timeout(decoder, 2000), KB_WAIT_MS);
    receive(2010, "[");
    EXPECT_EQ(kb_decoder_timeout(decoder, 2010), KB_WAIT_MS - 10);
    kb_decoder_expire(decoder, 2024, collect, &out); // woken early: still held
    EXPECT_TRUE(kb_decoder_waiting(decoder));
    EXPECT_EQ(kb_decoder_timeout(decoder, 2030), 0);
    kb_decoder_expire(decoder, 2030, collect, &out);
    EXPECT_EQ(kb_decoder_timeout(decoder, 2030), -1);
    EXPECT_EQ(out, (std::vector<int>{'a', 27, '['}));
}

TEST(kb_decoder_wait, escdelay_sets_the_wait) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, KB_WAIT_MS},
        {"", KB_WAIT_MS},
        {"100", 100},
        {"0", 0},
        {"abc", KB_WAIT_MS},
        {"-5", KB_WAIT_MS},
        {"10000", 10000},
        {"10001", KB_WAIT_MS},
        {"99999999999999999999", KB_WAIT_MS},
    };
    for (const auto& [value, wait] : cases)
        EXPECT_EQ(kb_wait_from_env(value), wait) << (value ? value : "unset");
}

TEST(kb_decoder, table_takes_only_escape_sequences_that_fit) {
    kb_key_table table = {};
    kb_table_add(table, "\033[Z", 15);
    kb_table_add(table, "\033[Z", 72);                // the first entry for the same bytes wins
    kb_table_add(table, "x", 59);                     // not a sequence
    kb_table_add(table, "\033", 59);                  // Esc alone is the Esc key
    kb_table_add(table, "\033[123456789012345~", 59); // longer than any key sequence
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].code, 15);
    for (int i = 0; i < KB_MAX_KEYS + 10; ++i)
        kb_table_add(table, ("\033[" + std::to_string(i) + "x").c_str(), 59);
    EXPECT_EQ(table.count, KB_MAX_KEYS);
}

} // namespace
