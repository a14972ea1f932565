// DOS paths on the drive directories: what a typed path names, what is
// refused, and report files that appear whole or not at all.
#include "platform/dos.h"
#include "platform/dos_files.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(dos_path, names_what_dos_would_name) {
    struct {
        const char* typed;
        int16_t drive;
        const char* dir;
        const char* name;
    } cases[] = {
        {"JOHN_SMI.TK", 2, "", "JOHN_SMI.TK"},
        {"A:JOHN.TK", 0, "", "JOHN.TK"},
        {"a:\\REPORTS\\JOHN.TK", 0, "REPORTS", "JOHN.TK"},
        {"B:/X/Y/Z.TK", 1, "X/Y", "Z.TK"},
        {"\\QUIZ\\R.TK", 2, "QUIZ", "R.TK"},
        {"C:\\..\\..\\X.TK", 2, "", "X.TK"},
        {"C:..\\X.TK", 2, "", "X.TK"},
        {"A\\.\\B\\..\\C\\X.TK", 2, "A/C", "X.TK"},
        {"D\\..\\..\\E\\X.TK", 2, "E", "X.TK"},
        {"ABCDEFGH.TXT", 2, "", "ABCDEFGH.TXT"},
        {"NOEXT", 2, "", "NOEXT"},
        {"TRAIL.", 2, "", "TRAIL"},
        {"COM", 2, "", "COM"},
        {"CONFIG.SYS", 2, "", "CONFIG.SYS"},
        {"LPT0", 2, "", "LPT0"},
        {"A!#$%&'(.)-@", 2, "", "A!#$%&'(.)-@"},
        {"Q:X.TK", 16, "", "X.TK"},
    };
    for (auto& c : cases) {
        dos_path p{};
        int16_t ok = dos_parse_path(c.typed, &p);
        ASSERT_EQ(ok, 1) << c.typed;
        EXPECT_EQ(p.drive, c.drive) << c.typed;
        EXPECT_STREQ(p.dir, c.dir) << c.typed;
        EXPECT_STREQ(p.name, c.name) << c.typed;
    }
}

TEST(dos_path, refuses_what_dos_would_refuse) {
    const char* refused[] = {"", "A:", "A:\\", "C:\\", "\\", "DIR\\", "DIR\\\\X.TK", "C:\\X\\/Y.TK",
                             "X.TK\\", ".", "..", "DIR\\..",
                             // device names, with or without extension, anywhere in the path
                             "CON", "con.tk", "PRN.X", "AUX", "NUL.TK", "COM1", "COM9.TXT", "LPT1",
                             "LPT3.TK", "CLOCK$", "NUL\\X.TK",
                             // characters DOS forbids in names
                             "A*B.TK", "A?.TK", "A<B", "A>B", "A|B", "A+B", "A,B", "A;B", "A=B",
                             "A[B]", "A\"B", "A B", "A:B:C", "X\x01.TK",
                             // longer than 8.3, extra dots, no base name
                             "ABCDEFGHI.TK", "ABC.TEXT", "A.B.C", ".HIDDEN", "...",
                             "DIRECTORYNAME\\X.TK",
                             // not a drive letter
                             "1:X.TK", "::X"};
    for (const char* typed : refused) {
        dos_path p{};
        EXPECT_EQ(dos_parse_path(typed, &p), 0) << '"' << typed << '"';
    }
}

// The codes the critical-error handler was called with.
std::vector<uint16_t> critical_errors;

int16_t record_critical_error(uint16_t, uint16_t error_code, const void*) {
    critical_errors.push_back(error_code);
    return CRITICAL_FAIL;
}

// On the drive directories of drive_dirs: C:, A: beside it, B: unmapped.
class dos_files : public ::testing::Test, protected drive_dirs {
  protected:
    void SetUp() override { dos_install_critical_error_handler(record_critical_error); }
    void TearDown() override { dos_install_critical_error_handler(nullptr); }
    static void save(const char* path, const char* text, int16_t expect_close = DOS_CLOSE_DONE,
                     int16_t replace = 1) {
        int16_t h = dos_file_create(path, replace);
        ASSERT_GE(h, 0) << path;
        EXPECT_EQ(dos_file_write(h, text), 1);
        EXPECT_EQ(dos_file_close(h), expect_close);
    }
};

TEST_F(dos_files, text_mode_file_owner_only_under_its_typed_name) {
    ASSERT_TRUE(made);
    fs::create_directory(a + "/SUB");
    save("A:\\SUB\\..\\SUB/R1.TK", "one\ntwo\n\n");
    EXPECT_EQ(slurp(a + "/SUB/R1.TK"), "one\r\ntwo\r\n\r\n");
    struct stat st;
    ASSERT_EQ(stat((a + "/SUB/R1.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    save("R2.TK", "x");
    EXPECT_EQ(slurp(c + "/R2.TK"), "x");
    EXPECT_EQ(entries(c), (std::vector<std::string>{"R2.TK"}));
    EXPECT_EQ(entries(a + "/SUB"), (std::vector<std::string>{"R1.TK"}));
}

TEST_F(dos_files, existence_test) {
    ASSERT_TRUE(made);
    put(c + "/OLD.TK", "old");
    fs::create_directory(c + "/DIR");
    EXPECT_EQ(dos_file_exists("OLD.TK"), 1);
    EXPECT_EQ(dos_file_exists("C:\\OLD.TK"), 1);
    EXPECT_EQ(dos_file_exists("C:\\DIR\\..\\OLD.TK"), 1);
    EXPECT_EQ(dos_file_exists("NEW.TK"), 0);
    EXPECT_EQ(dos_file_exists("A:OLD.TK"), 0);
    EXPECT_EQ(dos_file_exists("NODIR\\OLD.TK"), 0);
    EXPECT_EQ(dos_file_exists("B:OLD.TK"), 0);
    EXPECT_EQ(dos_file_exists("OLD.TK\\"), 0);
}

TEST_F(dos_files, create_fails_where_no_file_can_be) {
    ASSERT_TRUE(made);
    fs::create_directory(c + "/DIR.TK");
    const char* refused[] = {"B:X.TK", "D:X.TK", "NODIR\\X.TK", "DIR.TK", "CON", "A*.TK", ""};
    for (const char* path : refused)
        EXPECT_EQ(dos_file_create(path, 1), -1) << '"' << path << '"';
    {
        env_setting gone("TARVIK_DRIVE_A", (top / "missing").c_str());
        EXPECT_EQ(dos_file_create("A:X.TK", 1), -1);
    }
    EXPECT_EQ(entries(c), (std::vector<std::string>{"DIR.TK"}));
    EXPECT_TRUE(entries(a).empty());
}

TEST_F(dos_files, old_file_stays_until_the_new_one_is_complete) {
    ASSERT_TRUE(made);
    put(c + "/R.TK", "old report");
    chmod((c + "/R.TK").c_str(), 0644);
    int16_t h = dos_file_create("R.TK", 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_file_write(h, "new\n"), 1);
    EXPECT_EQ(slurp(c + "/R.TK"), "old report");
    EXPECT_EQ(dos_file_close(h), 1);
    EXPECT_EQ(slurp(c + "/R.TK"), "new\r\n");
    struct stat st;
    ASSERT_EQ(stat((c + "/R.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"R.TK"}));
    EXPECT_EQ(dos_file_write(h, "late"), 0);
    EXPECT_EQ(dos_file_close(h), 0);
}

// Without leave to replace, a file of the name is never replaced, even one
// that appears after the create (another program saving the same name).
TEST_F(dos_files, no_replace_keeps_a_file_that_appeared_meanwhile) {
    ASSERT_TRUE(made);
    int16_t h = dos_file_create("R.TK", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_file_write(h, "mine\n"), 1);
    put(c + "/R.TK", "theirs");
    EXPECT_EQ(dos_file_close(h), DOS_CLOSE_EXISTS);
    EXPECT_EQ(slurp(c + "/R.TK"), "theirs");
    EXPECT_EQ(entries(c), (std::vector<std::string>{"R.TK"}));
    // A symlink counts as a file there too; with leave, the name is replaced.
    fs::create_symlink(outside + "/NONE", c + "/L.TK");
    save("L.TK", "x", DOS_CLOSE_EXISTS, 0);
    EXPECT_TRUE(fs::is_symlink(c + "/L.TK"));
    save("R.TK", "mine", DOS_CLOSE_DONE, 1);
    EXPECT_EQ(slurp(c + "/R.TK"), "mine");
    save("NEW.TK", "new", DOS_CLOSE_DONE, 0);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"L.TK", "NEW.TK", "R.TK"}));
}

// A read-only file cannot be opened for writing, as under DOS: it keeps its
// content and its mode, whether it was so at the create or became so later.
TEST_F(dos_files, a_read_only_file_is_not_replaced) {
    ASSERT_TRUE(made);
    put(c + "/RO.TK", "kept");
    chmod((c + "/RO.TK").c_str(), 0444);
    EXPECT_EQ(dos_file_create("RO.TK", 1), -1);
    EXPECT_EQ(dos_file_create("RO.TK", 0), -1);
    put(c + "/LATE.TK", "kept too");
    int16_t h = dos_file_create("LATE.TK", 1);
    ASSERT_GE(h, 0);
    chmod((c + "/LATE.TK").c_str(), 0400);
    EXPECT_EQ(dos_file_close(h), DOS_CLOSE_FAILED);
    EXPECT_EQ(slurp(c + "/RO.TK"), "kept");
    EXPECT_EQ(slurp(c + "/LATE.TK"), "kept too");
    struct stat st;
    ASSERT_EQ(stat((c + "/RO.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"LATE.TK", "RO.TK"}));
}

TEST_F(dos_files, a_full_disk_fails_the_save_and_keeps_the_old_file) {
    ASSERT_TRUE(made);
    std::string small = a;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(small, "size=8k"))
            return;
        put(small + "/R.TK", "old");
        critical_errors.clear();
        int16_t h = dos_file_create("A:R.TK", 1);
        ASSERT_GE(h, 0);
        std::string big(64 * 1024, 'x');
        EXPECT_EQ(dos_file_write(h, big.c_str()), 0);
        EXPECT_EQ(dos_file_write(h, "more"), 0);
        EXPECT_EQ(dos_file_close(h), 0);
        EXPECT_EQ(slurp(small + "/R.TK"), "old");
        EXPECT_EQ(entries(small), (std::vector<std::string>{"R.TK"}));
        // The device's failure reached the handler once: general failure.
        EXPECT_EQ(critical_errors, (std::vector<uint16_t>{0x0C}));
    });
}

TEST_F(dos_files, a_write_protected_drive_refuses_the_file) {
    ASSERT_TRUE(made);
    std::string locked = a;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(locked, "ro"))
            return;
        critical_errors.clear();
        EXPECT_EQ(dos_file_create("A:R.TK", 1), -1);
        EXPECT_EQ(critical_errors, (std::vector<uint16_t>{0x00})); // write-protected
    });
}

// A name DOS refuses or a missing directory is no device error.
TEST_F(dos_files, only_device_failures_reach_the_critical_error_handler) {
    ASSERT_TRUE(made);
    critical_errors.clear();
    EXPECT_EQ(dos_file_create("NODIR\\R.TK", 1), -1);
    EXPECT_EQ(dos_file_create("CON", 1), -1);
    EXPECT_EQ(critical_errors, std::vector<uint16_t>());
}

// Symlinks planted in the drive can neither lead a save outside it nor be
// written through.
TEST_F(dos_files, planted_symlinks_stay_inside_the_drive) {
    ASSERT_TRUE(made);
    put(outside + "/TARGET.TK", "precious");
    fs::create_directory_symlink(outside, c + "/ABS");
    fs::create_directory_symlink("../outside", c + "/REL");
    fs::create_symlink(outside + "/TARGET.TK", c + "/LINK.TK");

    EXPECT_EQ(dos_file_create("ABS\\NEW.TK", 1), -1);
    EXPECT_EQ(dos_file_exists("ABS\\TARGET.TK"), 0);
    // "../outside" from the root of the drive is "outside" inside it.
    EXPECT_EQ(dos_file_create("REL\\NEW.TK", 1), -1);
    fs::create_directory(c + "/outside");
    save("REL\\NEW.TK", "inside");
    EXPECT_EQ(slurp(c + "/outside/NEW.TK"), "inside");
    // The link itself is replaced; what it pointed at is untouched.
    EXPECT_EQ(dos_file_exists("LINK.TK"), 1);
    save("LINK.TK", "report");
    EXPECT_FALSE(fs::is_symlink(c + "/LINK.TK"));
    EXPECT_EQ(slurp(c + "/LINK.TK"), "report");
    EXPECT_EQ(slurp(outside + "/TARGET.TK"), "precious");
    EXPECT_EQ(entries(outside), (std::vector<std::string>{"TARGET.TK"}));
}

// At the program's end a report still being written leaves nothing behind,
// and an earlier report of that name stays; a report already in place stays
// too.
TEST_F(dos_files, an_end_during_the_save_removes_only_the_temporary_file) {
    ASSERT_TRUE(made);
    put(c + "/OLD.TK", "earlier report");
    int16_t old_name = dos_file_create("OLD.TK", 1);
    int16_t new_name = dos_file_create("NEW.TK", 0);
    ASSERT_GE(old_name, 0);
    ASSERT_GE(new_name, 0);
    EXPECT_EQ(dos_file_write(old_name, "half"), 1);
    EXPECT_EQ(entries(c).size(), 3u); // OLD.TK and two temporary files
    dos_remove_unfinished_files();
    EXPECT_EQ(entries(c), (std::vector<std::string>{"OLD.TK"}));
    EXPECT_EQ(dos_file_close(old_name), DOS_CLOSE_FAILED);
    EXPECT_EQ(dos_file_close(new_name), DOS_CLOSE_FAILED);
    EXPECT_EQ(slurp(c + "/OLD.TK"), "earlier report");

    save("R.TK", "report");
    dos_remove_unfinished_files();
    EXPECT_EQ(slurp(c + "/R.TK"), "report");
    EXPECT_EQ(entries(c), (std::vector<std::string>{"OLD.TK", "R.TK"}));
}

// Who may read a report, as a test taker's own account saves it: in a class
// folder (set-group-ID, another group's) the folder's group may read it and
// nobody else; in any other folder its owner alone, whatever the umask.
TEST(report_mode, class_folder_gives_the_group_read_elsewhere_owner_only) {
    EXPECT_EQ(report_mode_for_directory(S_IFDIR | 02733), REPORT_MODE_CLASS_FOLDER);
    EXPECT_EQ(report_mode_for_directory(S_IFDIR | 0777), REPORT_MODE_OWNER_ONLY);
    if (geteuid() != 0)
        GTEST_SKIP() << "saving as another account needs root";
    constexpr uid_t TAKER = 64101;
    constexpr gid_t TAKER_GROUP = 64101, INSTRUCTORS = 64200;
    temp_dir top;
    std::string classroom = top / "class", own = top / "own";
    ASSERT_EQ(chmod(top.path().c_str(), 0711), 0);
    ASSERT_EQ(mkdir(classroom.c_str(), 0700), 0);
    ASSERT_EQ(chown(classroom.c_str(), 0, INSTRUCTORS), 0);
    ASSERT_EQ(chmod(classroom.c_str(), 02733), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), TAKER, TAKER_GROUP), 0);

    env_setting drive_a("TARVIK_DRIVE_A", classroom.c_str());
    env_setting drive_b("TARVIK_DRIVE_B", own.c_str());
    pid_t child = fork();
    if (child == 0) {
        bool ok = setgroups(0, nullptr) == 0 &&
                  setresgid(TAKER_GROUP, TAKER_GROUP, TAKER_GROUP) == 0 &&
                  setresuid(TAKER, TAKER, TAKER) == 0;
        umask(077);
        for (const char* path : {"A:R.TK", "B:R.TK"}) {
            int16_t h = ok ? dos_file_create(path, 0) : -1;
            ok = h >= 0 && dos_file_write(h, "report") == 1 && dos_file_close(h) == DOS_CLOSE_DONE;
        }
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the save as the test taker failed";
    struct stat st;
    ASSERT_EQ(stat((classroom + "/R.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, TAKER);
    EXPECT_EQ(st.st_gid, INSTRUCTORS);
    ASSERT_EQ(stat((own + "/R.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_gid, TAKER_GROUP);
}

} // namespace
