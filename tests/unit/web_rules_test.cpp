// The web server's rules that need no network: paths, origins, client
// addresses, the frames to the session keeper, its settings, and tokens.
#include "web/http_rules.h"
#include "web/keeper_config.h"
#include "web/link.h"
#include "web/token.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// An empty result is a refusal. Names below /xterm/ are taken one by one, so other.js there is
// refused. An escape such as %2f is refused rather than decoded, so it cannot turn into a slash
// later.
TEST(web_rules, page_file) {
    struct {
        const char* path;
        const char* file;
    } cases[] = {
        {"/", "index.html"},
        {"/tarvik.js", "tarvik.js"},
        {"/xterm/xterm.js", "xterm/xterm.js"},
        {"/xterm/xterm.css", "xterm/xterm.css"},
        {"/xterm/addon-fit.js", "xterm/addon-fit.js"},
        {"/xterm/other.js", ""},
        {"/.htaccess", ""},
        {"/..", ""},
        {"/a/b.js", ""},
        {"/a b", ""},
        {"/a%2fb", ""},
        {"", ""},
        {"tarvik.js", ""},
        {"/ws", "ws"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_file(c.path), c.file) << c.path;
    // The letter a is allowed, so only the length of 65 can refuse this name.
    EXPECT_EQ(page_file("/" + std::string(65, 'a')), "");
}

TEST(web_rules, same_origin) {
    EXPECT_TRUE(same_origin("http://127.0.0.1:4200", "127.0.0.1:4200"));
    EXPECT_TRUE(same_origin("https://Lab.Example.org", "lab.example.org"));
    EXPECT_FALSE(same_origin("http://127.0.0.1:4201", "127.0.0.1:4200"));
    EXPECT_FALSE(same_origin("http://evil.org", "lab.example.org"));
    EXPECT_FALSE(same_origin("http://lab.example.org.evil.org", "lab.example.org"));
    EXPECT_FALSE(same_origin("", "lab.example.org"));
    EXPECT_FALSE(same_origin("null", ""));
    EXPECT_FALSE(same_origin("http://", ""));
}

TEST(web_rules, client_address) {
    // An empty address means the forwarded text was there but its last entry was unusable; the
    // code does not fall back to an earlier entry, which the client could have written itself.
    // With no forwarded text the peer's own address is the result.
    struct {
        const char* peer;
        const char* forwarded;
        const char* address;
    } cases[] = {
        {"192.0.2.5", "", "192.0.2.5"},
        // Only a proxy on this machine is believed.
        {"192.0.2.5", "198.51.100.1", "192.0.2.5"},
        {"127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"::ffff:127.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"::1", "2001:db8::1", "2001:db8::1"},
        // The proxy appends the address it saw: the last one counts.
        {"127.0.0.1", "10.0.0.1, 198.51.100.2", "198.51.100.2"},
        {"127.0.0.1", "198.51.100.1 ,  ", ""},
        {"127.0.0.1", "evil\nline", ""},
        {"127.0.0.1", "", "127.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_address(c.peer, c.forwarded), c.address) << c.peer << " " << c.forwarded;
}

TEST(web_rules, frames_come_back_whole_and_in_order) {
    std::string stream;
    // Ten bytes more than one frame may carry, so append_frame has to split it.
    std::string big(FRAME_MAX + 10, 'x');
    append_frame(stream, FRAME_SESSION, "0123");
    append_frame(stream, FRAME_OUTPUT, big);
    append_frame(stream, FRAME_ENDED, "");
    std::string received;
    frame f;
    std::string types, output;
    // Byte by byte, as a socket may deliver them.
    for (char c : stream) {
        received += c;
        // next_frame takes a whole frame off the front of received and returns false while one is
        // incomplete. The loop is needed because one read may complete more than one frame.
        while (next_frame(received, f)) {
            types += f.type;
            if (f.type == FRAME_OUTPUT)
                output += f.payload;
        }
    }
    // One session frame, two output frames for the split text, then the ended frame, which arrives
    // although its payload is empty.
    EXPECT_EQ(types, "soo" + std::string(1, FRAME_ENDED));
    EXPECT_EQ(output, big);
    EXPECT_TRUE(received.empty());
}

TEST(web_rules, keeper_config_round_trip) {
    keeper_config config;
    // Blanks, quotes and shell characters have to come back byte for byte.
    config.work_dir = "/srv/class 'q' $(id)";
    config.quiz = "/usr/bin/tarvik";
    config.user = "nobody";
    config.server_uid = 65534;
    // Zero is a value of its own here and must not come back as a default.
    config.grace = 0;
    config.max_sessions = 7;
    config.max_per_client = 2;
    config.login = "pam";
    config.login_group = "students";
    config.pam_service = "tarvik-web";
    config.env = {"TZ=Europe/Tallinn"};
    config.quiz_options = {"/q", "/s0"};
    keeper_config read;
    ASSERT_TRUE(decode_config(encode_config(config), read));
    EXPECT_EQ(read.work_dir, config.work_dir);
    EXPECT_EQ(read.user, "nobody");
    EXPECT_EQ(read.server_uid, 65534u);
    EXPECT_EQ(read.grace, 0);
    EXPECT_EQ(read.max_sessions, 7);
    EXPECT_EQ(read.login, "pam");
    EXPECT_EQ(read.login_group, "students");
    EXPECT_EQ(read.pam_service, "tarvik-web");
    EXPECT_EQ(read.env, config.env);
    EXPECT_EQ(read.quiz_options, config.quiz_options);
    std::string text = encode_config(config);
    // One byte short, one byte too many and nothing at all: the decoder accepts only text that it
    // uses up exactly.
    for (std::string broken : {text.substr(0, text.size() - 1), text + "x", std::string("")})
        EXPECT_FALSE(decode_config(broken, read));
}

TEST(web_rules, tokens) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string token = new_token();
        EXPECT_TRUE(token_form(token)) << token;
        seen.insert(token);
    }
    // A set keeps equal strings once, so 100 entries mean that no token was repeated.
    EXPECT_EQ(seen.size(), 100u);
    std::string token = *seen.begin();
    EXPECT_TRUE(tokens_equal(token, token));
    std::string other = token;
    // Picks a letter that differs from the last one, so the two tokens have equal length and
    // differ in their final character only.
    other.back() = other.back() == 'a' ? 'b' : 'a';
    EXPECT_FALSE(tokens_equal(token, other));
    // Two empty strings are equal, yet they must not pass as a matching token.
    EXPECT_FALSE(tokens_equal("", ""));
    // Each breaks one rule of the form, 32 lowercase hex digits: too short, upper case, not a hex
    // digit.
    for (std::string bad : {std::string(31, 'a'), std::string(32, 'A'), std::string(32, 'g')})
        EXPECT_FALSE(token_form(bad));
}

} // namespace
