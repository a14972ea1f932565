// The submission log's line: what the submission program writes, the class
// results read back the same, and a line that is not whole is refused.
#include "report/submission_log.h"

#include <gtest/gtest.h>

namespace {

// The digest is the SHA-256 of "test", the same one the last test asks of sha256_hex.
submission_line sample() {
    return {1767431702, "anna",
            1001,       "ANDERSON.TK",
            17,         "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"};
}

TEST(SubmissionLog, LineIsWrittenAndReadBack) {
    std::string line = format_submission_line(sample());
    EXPECT_EQ(line, "2026-01-03T09:15:02Z\tanna\t1001\tANDERSON.TK\t17\t"
                    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\n");
    submission_line back{};
    // The parser takes a line without its newline, so the view drops the last character.
    ASSERT_EQ(parse_submission_line(std::string_view(line).substr(0, line.size() - 1), &back), 1);
    EXPECT_EQ(back.time, 1767431702);
    EXPECT_EQ(back.account, "anna");
    EXPECT_EQ(back.uid, 1001u);
    EXPECT_EQ(back.file, "ANDERSON.TK");
    EXPECT_EQ(back.total, 17);
    EXPECT_EQ(back.sha256, sample().sha256);
}

TEST(SubmissionLog, FieldsThatCannotBeInALineAreRefused) {
    // The unary plus turns each lambda into a plain function pointer; without it every lambda has
    // a type of its own and the list cannot be deduced.
    for (auto change : {+[](submission_line& e) { e.account = "an\tna"; },
                        +[](submission_line& e) { e.account = ""; },
                        +[](submission_line& e) { e.file = "A.TK\nforged"; },
                        +[](submission_line& e) { e.total = 21; },
                        +[](submission_line& e) { e.sha256 = "ABC"; }}) {
        // A fresh sample each round, so that only one field is at fault.
        submission_line entry = sample();
        change(entry);
        EXPECT_EQ(format_submission_line(entry), "");
    }
}

TEST(SubmissionLog, LinesThatAreNotWholeAreRefused) {
    std::string good = format_submission_line(sample());
    good.pop_back();
    // The time fills characters 0 to 19, the account 21 to 24 and the uid 26 to 29. So substr(20)
    // starts at a tab, and the last case differs from the good line only in 01001 for 1001: a
    // number has one spelling. The third case leaves the digest one digit short.
    const std::string bad[] = {
        "",
        good + "\textra",
        good.substr(0, good.size() - 1),
        "2026-01-03 09:15:02Z" + good.substr(20),
        "2026-02-30T09:15:02Z" + good.substr(20),
        good.substr(0, 26) + "01001" + good.substr(30),
    };
    for (const std::string& line : bad) {
        submission_line out{};
        EXPECT_EQ(parse_submission_line(line, &out), 0) << line;
    }
}

TEST(SubmissionLog, DigestIsSha256) {
    EXPECT_EQ(sha256_hex("test"),
              "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

} // namespace
