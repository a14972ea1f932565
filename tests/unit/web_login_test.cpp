// The login's rules that need neither PAM nor the network: the form's body
// and the failures a client address may have.
#include "web/login_form.h"
#include "web/login_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(web_login, form_body) {
    struct {
        const char* body;
        bool taken;
        const char* account;
        const char* password;
    } cases[] = {
        {"account=ann&password=secret", true, "ann", "secret"},
        {"password=a+b%26c%3D%25&account=ann", true, "ann", "a b&c=%"},
        {"account=ann&password=", true, "ann", ""},
        {"account=ann&password=x&submit=Log+in", true, "ann", "x"}, // other fields ignored
        {"account=ann", false, "", ""},
        {"password=x", false, "", ""},
        {"account=ann&account=bob&password=x", false, "", ""},
        {"account=ann&password=x%00y", false, "", ""}, // no NUL reaches PAM
        {"account=ann&password=x%4", false, "", ""},   // a cut escape
        {"account=ann&password=x%zz", false, "", ""},
        {"account=ann&password", false, "", ""},
        {"account=an%20n&password=x", false, "", ""}, // no account has a blank
        {"account=-ann&password=x", false, "", ""},   // nor starts as an option
        {"account=&password=x", false, "", ""},
        {"account=ann%0Aroot&password=x", false, "", ""},
        {"account=host%24&password=x", true, "host$", "x"},
    };
    for (const auto& c : cases) {
        std::string account, password;
        bool taken = read_login_form(c.body, account, password);
        EXPECT_EQ(taken, c.taken) << c.body;
        if (taken && c.taken) {
            EXPECT_EQ(account, c.account) << c.body;
            EXPECT_EQ(password, c.password) << c.body;
        }
    }
    std::string account, password;
    std::string long_name = "account=" + std::string(ACCOUNT_MAX + 1, 'a') + "&password=x";
    EXPECT_FALSE(read_login_form(long_name, account, password));
    std::string long_body = "account=ann&password=" + std::string(LOGIN_BODY_MAX, 'x');
    EXPECT_FALSE(read_login_form(long_body, account, password));
}

TEST(web_login, failures_per_address_within_the_window) {
    login_failures failures;
    login_clock::time_point start{};
    for (int i = 0; i < LOGIN_FAILURES_ALLOWED; ++i) {
        EXPECT_FALSE(too_many_failures(failures, "192.0.2.1", start)) << i;
        note_failure(failures, "192.0.2.1", start + std::chrono::seconds(i));
    }
    EXPECT_TRUE(too_many_failures(failures, "192.0.2.1", start + std::chrono::minutes(1)));
    EXPECT_FALSE(too_many_failures(failures, "192.0.2.2", start + std::chrono::minutes(1)));
    // Attempts still being checked count: no more at once than may fail.
    EXPECT_FALSE(too_many_failures(failures, "192.0.2.2", start, LOGIN_FAILURES_ALLOWED - 1));
    EXPECT_TRUE(too_many_failures(failures, "192.0.2.2", start, LOGIN_FAILURES_ALLOWED));
    // The first failure leaves the window: one more attempt.
    EXPECT_FALSE(too_many_failures(failures, "192.0.2.1", start + LOGIN_FAILURE_WINDOW));
    note_failure(failures, "192.0.2.1", start + LOGIN_FAILURE_WINDOW);
    EXPECT_TRUE(too_many_failures(failures, "192.0.2.1", start + LOGIN_FAILURE_WINDOW));
    // Gone with all its failures.
    EXPECT_FALSE(too_many_failures(failures, "192.0.2.1",
                                   start + 2 * LOGIN_FAILURE_WINDOW + std::chrono::seconds(5)));
    EXPECT_TRUE(failures.empty());
}

TEST(web_login, wipe_clears_the_whole_buffer) {
    std::string secret(100, 's');
    secret.resize(10); // the old bytes stay past the end
    const char* data = secret.data();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(data, 100), std::string(100, '\0'));
}

} // namespace
