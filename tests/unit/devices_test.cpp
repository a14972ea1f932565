// Readiness checks of the diskette drives and the printer, against real
// directories, mounts and a private spooler.
#include "platform/disk.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "report/devices.h"
#include "tests/support/print_server.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cups/cups.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<int> disk_log() {
    int n = 0;
    const uint8_t* codes = bios_disk_log(&n);
    return std::vector<int>(codes, codes + n);
}

// What check_diskette asked of the BIOS: 4 verify, 0 reset, 1 status, 2 read, 3 write.
const std::vector<int> VERIFY_GOOD = {4, 1};
const std::vector<int> VERIFY_FAILS = {4, 0, 4, 4, 4, 1};

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The check and the file services read the drive alike: where what stands
// before the colon is no letter, there is no drive to check and the name is
// refused.
TEST(drive_of_path, letter_or_current_drive_as_the_file_services_read_it) {
    struct {
        const char* path;
        int16_t drive;
    } cases[] = {{"a:JOHN.TK", 0}, {"A:\\X", 0},   {"b:", 1},      {"C:X", 2},
                 {"z:X", 25},      {"JOHN.TK", 2}, {"", 2},        {"\\A:X", 2},
                 {"1:X.TK", -1},   {"::X", -1},    {"@:X.TK", -1}, {"[:X.TK", -1}};
    for (auto& c : cases) {
        EXPECT_EQ(drive_of_path(c.path), c.drive) << c.path;
        dos_path parts{};
        if (dos_parse_path(c.path, &parts)) {
            EXPECT_EQ(parts.drive, c.drive) << c.path;
        }
    }
    for (const char* refused : {"1:X.TK", "::X", "@:X.TK"}) {
        dos_path parts{};
        EXPECT_EQ(dos_parse_path(refused, &parts), 0) << refused;
    }
}

class diskette : public ::testing::Test {
  protected:
    temp_dir top;
    std::string a = top / "a";
    bool made = fs::create_directory(a);
    env_setting drive_a{"TARVIK_DRIVE_A", a.c_str()};
    env_setting drive_b{"TARVIK_DRIVE_B", nullptr};
    char message[DEVICE_MESSAGE_SIZE] = "untouched";

    int16_t check(int16_t drive, int16_t write_test) {
        bios_disk_log_clear();
        return check_diskette(drive, write_test, message);
    }
};

TEST_F(diskette, a_writable_directory_is_ready_and_left_as_it_was) {
    ASSERT_TRUE(made);
    EXPECT_EQ(check(0, 1), 1);
    EXPECT_STREQ(message, "No error.");
    EXPECT_EQ(disk_log(), (VERIFY_GOOD + std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(fs::is_empty(a));

    EXPECT_EQ(check(0, 0), 1);
    EXPECT_STREQ(message, "No error.");
    EXPECT_EQ(disk_log(), VERIFY_GOOD);
}

// An empty drive, as DOS users know it: no directory behind the letter.
TEST_F(diskette, no_directory_is_no_diskette_after_the_retries) {
    ASSERT_TRUE(made);
    EXPECT_EQ(check(1, 1), 0);
    EXPECT_STREQ(message, "No diskette in drive.");
    EXPECT_EQ(disk_log(), VERIFY_FAILS);
    {
        env_setting missing("TARVIK_DRIVE_A", (top / "gone").c_str());
        EXPECT_EQ(check(0, 0), 0);
        EXPECT_STREQ(message, "No diskette in drive.");
    }
    {
        env_setting empty("TARVIK_DRIVE_A", "");
        EXPECT_EQ(check(0, 1), 0);
        EXPECT_STREQ(message, "No diskette in drive.");
    }
    // Any other write_test value makes the write test whatever the verify
    // gave; its read fails too, and the write table has no message for that.
    EXPECT_EQ(check(1, 2), 0);
    EXPECT_STREQ(message, "Other error.");
    EXPECT_EQ(disk_log(), (VERIFY_FAILS + std::vector<int>{2, 0, 2, 2, 2, 1}));
    // Drives beyond B: never get the write test.
    EXPECT_EQ(check(2, 2), 0);
    EXPECT_EQ(disk_log(), VERIFY_FAILS);
}

// Runs `body` without root's right to pass any permission (as nobody, in a
// child, when the tests run as root); the child's failures fail the test.
void without_privileges(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                       setresuid(65534, 65534, 65534) == 0;
        if (dropped)
            body();
        _exit(!dropped ? 2 : ::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// What a save needs of a drive is to write into it, not to list it.
TEST_F(diskette, messages_follow_what_a_save_needs) {
    ASSERT_TRUE(made);
    chmod(top.path().c_str(), 0711);
    struct {
        mode_t mode;
        int16_t ready;
        const char* message;
    } cases[] = {
        {0333, 1, "No error."},                    // written, never listed
        {0555, 0, "Diskette is write protected."}, // listed, never written
        {0111, 0, "Diskette is write protected."},
    };
    for (auto& c : cases) {
        chmod(a.c_str(), c.mode);
        without_privileges([&] {
            EXPECT_EQ(check(0, 1), c.ready) << std::oct << c.mode;
            EXPECT_STREQ(message, c.message) << std::oct << c.mode;
        });
    }
    chmod(a.c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(a));
}

TEST_F(diskette, a_read_only_file_system_is_write_protected) {
    ASSERT_TRUE(made);
    std::string dir = a;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(dir, "ro"))
            return;
        EXPECT_EQ(check(0, 1), 0);
        EXPECT_STREQ(message, "Diskette is write protected.");
        EXPECT_EQ(disk_log(), (VERIFY_GOOD + std::vector<int>{2, 3, 0, 3, 3, 3, 1}));
        EXPECT_EQ(check(0, 0), 1);
        EXPECT_STREQ(message, "No error.");
    });
}

TEST_F(diskette, a_full_disk_is_still_ready) {
    ASSERT_TRUE(made);
    std::string dir = a;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(dir, "size=4k,nr_inodes=1"))
            return;
        EXPECT_EQ(check(0, 1), 1);
        EXPECT_STREQ(message, "No error.");
    });
}

class printer_check : public with_print_server<::testing::Test> {
  protected:
    void SetUp() override { ASSERT_NE(server, nullptr) << failure; }
};

TEST_F(printer_check, destination_state_gives_the_message) {
    struct {
        const char* printer;
        const char* message; // nullptr: ready
    } cases[] = {
        {nullptr, nullptr},
        {"raw", nullptr},
        {"refuse", nullptr}, // its refusal only shows when a job is sent
        {"stopped", "Printer Timed Out."},
        {"no-such-queue", "Printer Timed Out."},
        {"paper", "Printer Out of Paper."},
        {"closed", "I/O Error with Printer."},
        {"jammed", "I/O Error with Printer."},
        {"offline", "Printer Timed Out."},
        {"ps", nullptr},
        {"slow", nullptr},
        {"unreachable", nullptr}, // nothing tells until a job tries the device
    };
    for (auto& c : cases) {
        env_setting printer("TARVIK_PRINTER", c.printer);
        char message[DEVICE_MESSAGE_SIZE] = "untouched";
        EXPECT_EQ(check_printer(message), c.message ? 0 : 1) << (c.printer ? c.printer : "default");
        EXPECT_STREQ(message, c.message ? c.message : "untouched");
    }
}

TEST_F(printer_check, a_job_arrives_byte_for_byte_and_a_refused_one_reports_failure) {
    const std::string bytes = std::string("line one\nline two\r\n\x1b\x00\xff", 23) + "\f";
    EXPECT_EQ(prn_write(bytes.data(), 10), 1);
    EXPECT_EQ(prn_write(bytes.data() + 10, bytes.size() - 10), 1);
    EXPECT_EQ(prn_flush(), 1);
    auto jobs = server->wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], bytes);

    {
        env_setting printer("TARVIK_PRINTER", "refuse");
        prn_write("x", 1);
        EXPECT_EQ(prn_flush(), 0);
    }
    // The refused job is gone from the stream: the next one holds only its own bytes.
    prn_write("second", 6);
    EXPECT_EQ(prn_flush(), 1);
    jobs = server->wait_for_jobs(2, 30);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1], "second");
}

// A queue with a driver gets the report through the spooler's filters, as
// PostScript; a raw queue gets the bytes as they are (the test above).
TEST_F(printer_check, a_driver_queue_gets_what_its_printer_understands) {
    env_setting printer("TARVIK_PRINTER", "ps");
    size_t before = server->jobs().size();
    prn_write("REPORT LINE\n\f", 13);
    EXPECT_EQ(prn_flush(), 1);
    auto jobs = server->wait_for_jobs(before + 1, 60);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back().rfind("%!PS", 0), 0u) << jobs.back().substr(0, 200);
}

// A filter chain slower than the wait is no failure: the job is the
// spooler's, reported completed at the deadline and never cancelled.
TEST_F(printer_check, a_job_still_being_converted_at_the_deadline_is_left_to_print) {
    env_setting printer("TARVIK_PRINTER", "slow");
    size_t before = server->jobs().size();
    auto start = std::chrono::steady_clock::now();
    prn_write("SLOW REPORT\n", 12);
    EXPECT_EQ(prn_flush(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(SLOW_FILTER_SECONDS));
    auto jobs = server->wait_for_jobs(before + 1, 30);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back(), "SLOW REPORT\n");
}

int active_jobs(const std::string& socket, const char* printer) {
    http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                1000, nullptr);
    if (http == nullptr)
        return -1;
    cups_job_t* jobs = nullptr;
    int active = cupsGetJobs2(http, &jobs, printer, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    httpClose(http);
    return active;
}

// A device that refuses the connection keeps the job while its device
// program retries, saying so only in words, and in the user's language
// unless the job names its own: that is no completed job. It is cancelled at
// the deadline, so nothing is left queued to come out later, and the printer
// counts as timed out.
TEST_F(printer_check, a_job_for_an_unreachable_device_is_cancelled) {
    env_setting printer("TARVIK_PRINTER", "unreachable");
    env_setting all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    for (const char* language : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(language);
        env_setting lang("LANG", language);
        auto start = std::chrono::steady_clock::now();
        prn_write("x\f", 2);
        EXPECT_EQ(prn_flush(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
        EXPECT_STREQ(printer_message(prn_status()), "Printer Timed Out.");
        EXPECT_EQ(active_jobs(server->socket_path(), "unreachable"), 0);
    }
}

// No spooler, or one that takes the connection and then never answers or
// answers a byte now and then: the check and the job each end within their
// deadline of about five seconds, never a hang.
TEST(printer_without_spooler, no_answer_in_time_is_a_time_out) {
    temp_dir dir;
    stalling_server silent, trickling(3);
    ASSERT_TRUE(silent.listening() && trickling.listening());
    for (const std::string& path :
         {dir / "cups.sock", silent.socket_path(), trickling.socket_path()}) {
        SCOPED_TRACE(path);
        env_setting server("CUPS_SERVER", path.c_str());
        auto start = std::chrono::steady_clock::now();
        char message[DEVICE_MESSAGE_SIZE] = "";
        EXPECT_EQ(check_printer(message), 0);
        EXPECT_STREQ(message, "Printer Timed Out.");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
        start = std::chrono::steady_clock::now();
        prn_write("x", 1);
        EXPECT_EQ(prn_flush(), 0);
        EXPECT_STREQ(printer_message(prn_status()), "Printer Timed Out.");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    }
}

} // namespace
