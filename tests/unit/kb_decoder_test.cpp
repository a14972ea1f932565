// The key decoder against the sequences real terminals send: the key table is
// built from the installed terminfo entry of each terminal type, as the
// program builds it, and every case is also decoded split into two reads at
// every point, which must not change the keys.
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
        {"\n", "13"},   // Enter as LF, or Ctrl-J
        {"\t", "9"},    // Tab, Ctrl-I
        {"\x03", "3"},  // Ctrl-C
        {"\x1a", "26"}, // Ctrl-Z
        {"\x1c", "28"}, // Ctrl-backslash
        {"\x13", "19"}, // Ctrl-S
        {"\x11", "17"}, // Ctrl-Q
        {"\x01\x1f", "1 31"},
        {"\033", "27"},        // a lone Esc, after the time-out
        {"\033\033", "27 27"}, // Esc twice
        {"\033a", "27 97"},    // Esc and a key right after it (or Alt-a)
        {"\033\r", "27 13"},
        {"\033\033[A", "27 0 72"}, // Alt-Up as some terminals send it
        {"\xc3\xa9", "130"},       // é in code page 437
        {"\xe2\x95\x90", "205"},   // the double line
        {"\xe2\x82\xac", "254"},   // € is not in the code page
        {"\xf0\x9f\x98\x80", "254"},
    };
    expect_keys(cases);
}

TEST_F(kb_decoder_keys, sequences_without_a_key_meaning_are_dropped_whole) {
    use_terminal("xterm-256color");
    std::string digits80(80, '1');
    std::string long_osc = "\033]2;" + std::string(200, 'x') + "\007";
    std::vector<key_case> cases = {
        {"\033[1;5A", ""},                 // Ctrl-Up
        {"\033[1;2P", ""},                 // Shift-F1
        {"\033[15;5~x", "120"},            // Ctrl-F5
        {"\033[I\033[O", ""},              // focus in, focus out
        {"\033[?1;2c", ""},                // a device attributes answer
        {"\033[200~ab\033[201~", "97 98"}, // paste markers; the pasted text stays
        {"\033[99~q", "113"},
        {"\033O5Pq", "113"},       // SS3 with a parameter
        {"\033[<0;10;5Mq", "113"}, // a mouse report
        {"\033]0;title\007a", "97"},
        {"\033]0;title\033\\a", "97"},
        {"\033P1$r0m\033\\a", "97"}, // DCS
        {"\033_apc\033\\a", "97"},
        {"\033^pm\007a", "97"},
        {"\033]0;unterminated", ""},      // ended by the time-out
        {"\033]0;cut\033[Ab", "0 72 98"}, // an ESC that is no terminator starts a sequence
        {"\033[12\033[A", "0 72"},        // a sequence broken by the next one
        {"\033[1\x03", "3"},              // and by a control key
    };
    expect_keys(cases);
    // NUL is nothing; and sequences of a length a literal cannot show.
    EXPECT_EQ(decode(std::string("a\0b\0", 4)), "97 98");
    EXPECT_EQ(decode("\033[" + digits80 + "~x"), "120");
    EXPECT_EQ(decode("\033[" + digits80 + "A"), ""); // not Up: nothing of it is a key
    EXPECT_EQ(decode("\033[" + digits80 + ";" + digits80 + "Hq"), "113");
    EXPECT_EQ(decode(long_osc + "z"), "122");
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

TEST(kb_decoder, waits_only_while_bytes_are_held) {
    kb_key_table table = {};
    kb_table_add_common(table);
    kb_decoder decoder;
    kb_decoder_init(decoder, &table, true);
    std::vector<int> out;
    auto feed = [&](const char* bytes) {
        kb_decode(decoder, reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes), collect,
                  &out);
    };
    feed("a");
    EXPECT_FALSE(kb_decoder_waiting(decoder));
    for (const char* partial : {"\033", "\033[", "\033[1", "\033O", "\xc3", "\033]0;x"}) {
        kb_decoder_init(decoder, &table, true);
        feed(partial);
        EXPECT_TRUE(kb_decoder_waiting(decoder)) << ::testing::PrintToString(std::string(partial));
        kb_decoder_flush(decoder, collect, &out);
        EXPECT_FALSE(kb_decoder_waiting(decoder));
    }
    // "\033[1" is Home on a vt220 only with its "~": the time-out drops it.
    EXPECT_EQ(out, (std::vector<int>{'a', 27}));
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
