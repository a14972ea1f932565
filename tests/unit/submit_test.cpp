// The submission program's parts: the names it takes, the input it reads as
// a report, the folders it refuses, and one report put in a class folder
// with its log line, never replacing a file, never leaving one behind.
#include "platform/submit_codes.h"
#include "report/submission_log.h"
#include "submit/submit.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The limits show in pairs: eight characters before the dot pass and nine fail, three after it
// pass and four fail. A byte above 0x7f is allowed, while separators, blanks, wildcards and a
// leading dot are not.
TEST(submit_name, only_plain_dos_names) {
    for (const char* good : {"A", "A.TK", "JOHN_SMI.TK", "12345678.123", "-X.$$$", "\xc3\xa9T.TK"})
        EXPECT_EQ(submit_name_ok(good), 1) << good;
    for (const char* bad :
         {"", ".TK", ".", "..", "../A.TK", "A/B.TK", "A\\B.TK", "A.", ".tarvik-log", "123456789.T",
          "A.1234", "A B.TK", "A.B.C", "A\tB", "C:A.TK", "A*.TK"})
        EXPECT_EQ(submit_name_ok(bad), 0) << bad;
}

TEST(submit_input, a_saved_report_with_its_answers_judged_again) {
    std::string report = fixture_text("report_file.txt");
    int16_t total = -1;
    std::string why;
    ASSERT_EQ(submit_read_report(report.data(), report.size(), &total, &why), 1) << why;
    // A report whose every verdict was made YES counts what its answers earn.
    std::string forged = report;
    // Both strings are five characters long, so the report keeps its size and layout. A replaced
    // verdict no longer matches, so searching from the start each time still ends.
    for (size_t at; (at = forged.find("NO \r\n")) != std::string::npos;)
        forged.replace(at, 5, "YES\r\n");
    // If the fixture had no wrong answer, nothing would have been forged and the equal totals
    // below would prove nothing.
    ASSERT_NE(forged, report);
    int16_t forged_total = -1;
    ASSERT_EQ(submit_read_report(forged.data(), forged.size(), &forged_total, &why), 1) << why;
    EXPECT_EQ(forged_total, total);
}

TEST(submit_input, what_is_no_saved_report_is_refused) {
    std::string report = fixture_text("report_file.txt");
    struct {
        const char* what;
        // The garbage literal is written in two pieces because a hex escape takes every hex digit
        // after it, and the E of ELF is one.
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"garbage", "\x7f"
                    "ELF\x01\x02 not a report at all"},
        {"half a report", report.substr(0, report.size() / 2)},
        {"the printed form", fixture_text("report_printer.txt")},
        {"a report and more than 64 KB", report + std::string(64 * 1024, ' ')},
    };
    for (auto& c : cases) {
        int16_t total = -1;
        std::string why;
        EXPECT_EQ(submit_read_report(c.bytes.data(), c.bytes.size(), &total, &why), 0) << c.what;
        // A refusal has to come with a reason, whatever the input was.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// A class folder of the test's own group, and the report to submit.
class submit_folder : public ::testing::Test {
  protected:
    // Declared before folder, whose initializer uses it: members are initialized in the order they
    // are declared.
    temp_dir top;
    std::string folder = top / "class";
    std::string report = fixture_text("report_file.txt");
    // TearDown runs even when SetUp stops at a failed ASSERT; close(-1) then just returns an
    // error.
    int dir = -1;

    void SetUp() override {
        ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
        // The umask cuts the mode given to mkdir, for example 0770 to 0750 under 022, but not the
        // one given to chmod. The leading 3 is setgid, which hands the folder's group to new
        // files, and sticky, which keeps members from removing each other's files.
        ASSERT_EQ(chmod(folder.c_str(), 03770), 0);
        // O_PATH gives a handle that names the folder without opening it for reading, so the code
        // under test has to manage with no more than that.
        dir = open(folder.c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(dir, 0);
    }
    void TearDown() override { close(dir); }

    // The report is passed as a pointer into the fixture's string, which must stay unchanged while
    // the submission is in use. Total, account, uid and time are fixed here so that the log line
    // can be checked exactly.
    submission entry(const char* name) const {
        return submission{dir, getegid(), name, report.data(), report.size(),
                          9,   "taker",   4242, 1798967702};
    }

    // Only text ended by a newline counts as a line: "a\nb" gives just "a", so a half-written last
    // line is missing from the count.
    std::vector<std::string> log_lines() const {
        std::string log = slurp(folder + "/" + SUBMISSION_LOG_NAME);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(log.substr(at, end - at));
        return lines;
    }
};

TEST_F(submit_folder, the_folders_it_refuses) {
    EXPECT_EQ(submit_check_folder(dir, getegid(), nullptr), SUBMIT_SAVED);
    std::string why;
    // The mode is still right here, so the group alone causes the refusal.
    EXPECT_EQ(submit_check_folder(dir, getegid() + 1, &why), SUBMIT_FOLDER_UNUSABLE);
    EXPECT_NE(why.find("group"), std::string::npos) << why;
    // The last octal digit is what others may do: 1, 2 and 4 show that a single permission is
    // enough to refuse the folder. The handle in dir names the folder itself, so it sees each new
    // mode without being opened again.
    for (mode_t open_to_others : {03771, 03772, 03774, 02777}) {
        ASSERT_EQ(chmod(folder.c_str(), open_to_others), 0);
        EXPECT_EQ(submit_check_folder(dir, getegid(), &why), SUBMIT_FOLDER_UNUSABLE)
            << std::oct << open_to_others;
    }
    put(top / "file", "x");
    int file = open((top / "file").c_str(), O_PATH);
    EXPECT_EQ(submit_check_folder(file, getegid(), &why), SUBMIT_FOLDER_UNUSABLE);
    close(file);
}

TEST_F(submit_folder, saves_the_report_and_its_log_line) {
    std::string why;
    ASSERT_EQ(submit_report(entry("JOHN_SMI.TK"), &why), SUBMIT_SAVED) << why;
    // The whole listing is compared, so a leftover temporary file would fail this too.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{SUBMISSION_LOG_NAME, "JOHN_SMI.TK"}));
    EXPECT_EQ(slurp(folder + "/JOHN_SMI.TK"), report);
    struct stat st;
    ASSERT_EQ(stat((folder + "/JOHN_SMI.TK").c_str(), &st), 0);
    // The group may read a saved report but not change it, while the log below is writable for the
    // group. The mask keeps the setuid, setgid and sticky bits in the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, getegid());
    ASSERT_EQ(stat((folder + "/" + SUBMISSION_LOG_NAME).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    // An ASSERT, since the next check takes the first element.
    ASSERT_EQ(log_lines().size(), 1u);
    submission_line line;
    ASSERT_EQ(parse_submission_line(log_lines()[0], &line), 1) << log_lines()[0];
    EXPECT_EQ(line.time, 1798967702);
    EXPECT_EQ(line.account, "taker");
    EXPECT_EQ(line.uid, 4242u);
    EXPECT_EQ(line.file, "JOHN_SMI.TK");
    EXPECT_EQ(line.total, 9);
    // The digest ties the log line to the exact bytes that were saved.
    EXPECT_EQ(line.sha256, sha256_hex(report));
}

// Whatever holds the name, a file, a link or a folder, stays as it is.
TEST_F(submit_folder, a_taken_name_is_never_replaced_nor_followed) {
    // The target lies outside the class folder and already exists, so a save that followed the
    // link would overwrite it.
    put(top / "target", "theirs");
    put(folder + "/FILE.TK", "first");
    ASSERT_EQ(symlink((top / "target").c_str(), (folder + "/LINK.TK").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/DIR.TK").c_str(), 0700), 0);
    for (const char* name : {"FILE.TK", "LINK.TK", "DIR.TK"}) {
        std::string why;
        EXPECT_EQ(submit_report(entry(name), &why), SUBMIT_NAME_TAKEN) << name << ": " << why;
    }
    EXPECT_EQ(slurp(folder + "/FILE.TK"), "first");
    EXPECT_EQ(slurp(top / "target"), "theirs");
    // The log file is there although nothing was saved: a refused submission may create it but
    // adds no line.
    EXPECT_EQ(entries(folder),
              (std::vector<std::string>{SUBMISSION_LOG_NAME, "DIR.TK", "FILE.TK", "LINK.TK"}));
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(submit_folder, without_a_log_the_report_is_not_kept) {
    // The first round puts a folder under the log's name, the second a symlink to a file that does
    // not exist. Creating the log through that link would make the file elsewhere, which the last
    // check looks for.
    for (bool link : {false, true}) {
        std::string log = folder + "/" + SUBMISSION_LOG_NAME;
        // Clears what the round before left; a symlink would be removed itself, not what it points
        // to.
        fs::remove_all(log);
        if (link)
            ASSERT_EQ(symlink((top / "elsewhere").c_str(), log.c_str()), 0);
        else
            ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
        std::string why;
        EXPECT_EQ(submit_report(entry("JOHN_SMI.TK"), &why), SUBMIT_LOG_UNUSABLE) << link;
        EXPECT_EQ(entries(folder), (std::vector<std::string>{SUBMISSION_LOG_NAME})) << link;
        EXPECT_FALSE(fs::exists(top / "elsewhere"));
    }
}

// Eight at once under one name: one is saved, the others are told the name
// is taken, and the log holds the one line.
TEST_F(submit_folder, many_saving_one_name_at_once) {
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            std::string why;
            // The result travels as the exit status, which holds 0 to 255. _exit skips the
            // destructors and exit handlers copied from the parent, among them temp_dir's, which
            // belongs to the parent's folder.
            _exit(submit_report(entry("SAME.TK"), &why));
        }
        children.push_back(pid);
    }
    int saved = 0, taken = 0;
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Each comparison adds 0 or 1. One saved and seven taken make up all eight children, so no
        // other result can have slipped in.
        saved += WEXITSTATUS(status) == SUBMIT_SAVED;
        taken += WEXITSTATUS(status) == SUBMIT_NAME_TAKEN;
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(taken, 7);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{SUBMISSION_LOG_NAME, "SAME.TK"}));
    EXPECT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(slurp(folder + "/SAME.TK"), report);
}

TEST(submit_full_disk, leaves_nothing_and_says_the_folder_cannot_be_written) {
    // The folder is made out here: the mount lives in the child's namespace
    // only, so that the folder can be removed once the child is gone.
    temp_dir top;
    std::string folder = top / "class";
    ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
    RUN_ISOLATED([&] {
        // The mode is octal without its leading zero and gives the same bits as the fixture's
        // 03770, so the folder is not refused for its permissions.
        ASSERT_TRUE(mount_tmpfs(folder, "size=4k,mode=3770"));
        // The one page the file system has goes to the log.
        put(folder + "/" + SUBMISSION_LOG_NAME, std::string(4000, 'x'));
        // Opened only after the mount: a handle taken earlier would name the directory underneath
        // it, which is not full.
        int dir = open(folder.c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(dir, 0);
        std::string report = fixture_text("report_file.txt");
        submission s{dir, getegid(), "FULL.TK", report.data(), report.size(), 9, "taker", 1, 0};
        std::string why;
        EXPECT_EQ(submit_report(s, &why), SUBMIT_FOLDER_UNUSABLE) << why;
        // The report's name must be gone as well, not left on an empty or cut file.
        EXPECT_EQ(entries(folder), (std::vector<std::string>{SUBMISSION_LOG_NAME}));
        close(dir);
    });
}

} // namespace
