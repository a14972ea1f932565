// The fallbacks for the system calls an old kernel, a network file system or a
// broken terminal fails: each forced through the table of platform/syscalls.h.
// Every way of placing a report saves it once, replaces nothing it was not
// asked to and reports what happened; a terminal that cannot be read ends the
// quiz with its reason on standard error once the terminal is given back.
#include "platform/dos_files.h"
#include "platform/syscalls.h"
#include "platform/terminal.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The errno each forced failure sets; 0 leaves the system's call in place.
int openat2_error = 0;
int renameat2_error = 0;
int linkat_error = 0;

long failing_openat2(int, const char*, open_how*, size_t) {
    errno = openat2_error;
    return -1;
}
int failing_renameat2(int, const char*, int, const char*, unsigned) {
    errno = renameat2_error;
    return -1;
}
int failing_linkat(int, const char*, int, const char*, int) {
    errno = linkat_error;
    return -1;
}

void force(int openat2, int renameat2, int linkat) {
    sys_calls_reset();
    openat2_error = openat2;
    renameat2_error = renameat2;
    linkat_error = linkat;
    if (openat2 != 0)
        sys_calls.openat2 = failing_openat2;
    if (renameat2 != 0)
        sys_calls.renameat2 = failing_renameat2;
    if (linkat != 0)
        sys_calls.linkat = failing_linkat;
}

const char* error_name(int error) {
    return error == 0 ? "-" : strerrorname_np(error);
}

// Another program saving the same name just before ours is put in place.
std::string rival_path;
void rival_saves(const char*) {
    put(rival_path, "theirs");
}

class syscall_fallbacks : public ::testing::Test, protected drive_dirs {
  protected:
    void TearDown() override {
        sys_calls_reset();
        dos_set_place_hook(nullptr);
    }

    // Saves "mine" under `path`; the close's result.
    int16_t save(const char* path, int16_t replace) {
        int16_t h = dos_file_create(path, replace);
        if (h < 0)
            return -1;
        EXPECT_EQ(dos_file_write(h, "mine"), 1);
        return dos_file_close(h);
    }
};

// Putting a report in place without replacing: renameat2's no-replace, else
// a hard link, else the test and the rename. A fallback is taken only for
// the errors that say the file system lacks the call; any other error fails
// the save and says so.
TEST_F(syscall_fallbacks, placing_without_replacing) {
    ASSERT_TRUE(made);
    struct {
        int renameat2, linkat;
        int16_t fresh; // the close's result for a name nobody has
    } cases[] = {
        {0, 0, DOS_CLOSE_DONE},
        {ENOSYS, 0, DOS_CLOSE_DONE},       // an old kernel: the hard link
        {EINVAL, 0, DOS_CLOSE_DONE},       // NFS: the hard link
        {EINVAL, EPERM, DOS_CLOSE_DONE},   // no hard links either: test and rename
        {ENOSYS, EPERM, DOS_CLOSE_DONE},   //
        {EINVAL, EXDEV, DOS_CLOSE_FAILED}, // the link fails: no save
        {EINVAL, EIO, DOS_CLOSE_FAILED},   //
        {EIO, 0, DOS_CLOSE_FAILED},        // the rename fails: no fallback
        {EXDEV, 0, DOS_CLOSE_FAILED},      //
        {EPERM, 0, DOS_CLOSE_FAILED},      //
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("renameat2 ") + error_name(k.renameat2) + ", linkat " +
                     error_name(k.linkat));
        for (const std::string& name : entries(c))
            fs::remove_all(c + "/" + name);
        force(0, k.renameat2, k.linkat);

        // A fresh name: saved once, or nothing left at all.
        EXPECT_EQ(save("NEW.TK", 0), k.fresh);
        if (k.fresh == DOS_CLOSE_DONE) {
            EXPECT_EQ(slurp(c + "/NEW.TK"), "mine");
            EXPECT_EQ(entries(c), std::vector<std::string>{"NEW.TK"});
        } else {
            EXPECT_EQ(entries(c), std::vector<std::string>());
        }

        // A name another program takes just before ours is placed: theirs
        // stays, and ours is reported as not saved.
        rival_path = c + "/RIVAL.TK";
        dos_set_place_hook(rival_saves);
        int16_t raced = save("RIVAL.TK", 0);
        dos_set_place_hook(nullptr);
        EXPECT_EQ(raced, k.fresh == DOS_CLOSE_DONE ? DOS_CLOSE_EXISTS : DOS_CLOSE_FAILED);
        EXPECT_EQ(slurp(c + "/RIVAL.TK"), "theirs");
        EXPECT_EQ(entries(c).size(), k.fresh == DOS_CLOSE_DONE ? 2u : 1u);
    }
}

// The directories of a path: openat2 held at the drive's root, else a walk
// one directory at a time that follows no symlink. An old kernel (ENOSYS) and
// a container that filters the call (EPERM) walk; any other error fails.
TEST_F(syscall_fallbacks, reaching_the_directory) {
    ASSERT_TRUE(made);
    put(outside + "/TARGET.TK", "precious");
    struct {
        int openat2;
        bool walks;
    } cases[] = {
        {0, true}, {ENOSYS, true}, {EPERM, true}, {EINVAL, false}, {EXDEV, false}, {EIO, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string("openat2 ") + error_name(k.openat2));
        fs::remove_all(a);
        fs::create_directories(a + "/SUB/DEEP");
        put(a + "/SUB/OLD.TK", "old");
        fs::create_directory_symlink(outside, a + "/SUB/OUT");
        force(k.openat2, 0, 0);

        EXPECT_EQ(dos_file_exists("A:\\SUB\\OLD.TK"), k.walks ? 1 : 0);
        EXPECT_EQ(save("A:\\SUB\\DEEP\\NEW.TK", 0), k.walks ? DOS_CLOSE_DONE : -1);
        EXPECT_EQ(slurp(a + "/SUB/DEEP/NEW.TK"), k.walks ? "mine" : "");
        EXPECT_EQ(save("A:\\SUB\\OLD.TK", 0), k.walks ? DOS_CLOSE_EXISTS : -1);
        EXPECT_EQ(slurp(a + "/SUB/OLD.TK"), "old");
        // Whatever the way, a planted symlink leads nowhere outside.
        EXPECT_EQ(save("A:\\SUB\\OUT\\TARGET.TK", 1), -1);
        EXPECT_EQ(entries(outside), std::vector<std::string>{"TARGET.TK"});
        EXPECT_EQ(slurp(outside + "/TARGET.TK"), "precious");
        EXPECT_EQ(entries(a + "/SUB"), (std::vector<std::string>{"DEEP", "OLD.TK", "OUT"}));
    }
}

// The key loop on a terminal whose poll or read fails.
int key_loop_error = 0;
int failing_poll(pollfd*, nfds_t, int) {
    errno = key_loop_error;
    return -1;
}
ssize_t failing_read(int, void*, size_t) {
    errno = key_loop_error;
    return -1;
}

struct terminal_end {
    int status = -1;
    std::string output; // everything written to the terminal, standard error included
};

// Opens the terminal in a child on a pseudo-terminal of its own, types one
// key, and waits for a key with `call` failing; what the terminal then saw.
terminal_end wait_key_failing(bool poll_fails, int error) {
    terminal_end end;
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    std::fflush(nullptr);
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0)
        return end;
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        if (!TERMINAL_DOOR.open())
            _exit(10);
        key_loop_error = error;
        if (poll_fails)
            sys_calls.poll = failing_poll;
        else
            sys_calls.read = failing_read;
        TERMINAL_DOOR.wait_key();
        _exit(11); // a key was taken where none could be read
    }
    ssize_t typed = write(master, "x", 1);
    (void)typed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break; // the child has ended and the terminal is closed
            end.output.append(buf, static_cast<size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(master);
    return end;
}

TEST(key_loop, a_terminal_that_cannot_be_read_ends_with_its_reason) {
    const std::string LEAVE_ALTERNATE_SCREEN = "\033[?1049l";
    struct {
        bool poll_fails;
        int error;
        const char* message;
    } cases[] = {
        {false, EIO, "tarvik: reading the terminal: Input/output error"},
        {false, EINVAL, "tarvik: reading the terminal: Invalid argument"},
        {true, EIO, "tarvik: reading the terminal: Input/output error"},
        {true, ENOMEM, "tarvik: reading the terminal: Cannot allocate memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.poll_fails ? "poll " : "read ") + strerrorname_np(c.error));
        terminal_end end = wait_key_failing(c.poll_fails, c.error);
        EXPECT_EQ(end.status, 3);
        size_t left = end.output.rfind(LEAVE_ALTERNATE_SCREEN);
        size_t said = end.output.find(c.message);
        ASSERT_NE(said, std::string::npos) << end.output;
        ASSERT_NE(left, std::string::npos) << end.output;
        EXPECT_LT(left, said) << "the message came before the terminal was given back";
        EXPECT_EQ(end.output.find(c.message, said + 1), std::string::npos) << "said twice";
    }
}

} // namespace
