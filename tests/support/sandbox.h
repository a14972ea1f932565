// Test support for the file and device tests: temporary directories, and test
// bodies run in a child process inside a private mount namespace, so the
// mounts they make (read-only or tiny file systems) never reach the machine.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// The bytes of a file ("" when it cannot be read), and a file written with
// exactly `text`.
std::string slurp(const std::string& path);
void put(const std::string& path, const std::string& text);
// The names in a directory, sorted.
std::vector<std::string> entries(const std::string& dir);

// The bytes of the test fixture `name` in tests/fixtures/, with a test
// failure when it is missing.
std::string fixture_text(const std::string& name);

// A shell command run to its end: its standard output and standard error
// apart, and its exit code (-1 when it did not exit).
struct command_result {
    std::string out;
    std::string err;
    int code;
};
command_result run_command(const std::string& shell_command);

// A fresh directory under /tmp, removed with everything in it at the end.
class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Makes the directory `dir` the working directory (drive C:) until the end of
// the scope.
class working_dir {
  public:
    explicit working_dir(const std::string& dir);
    ~working_dir();

  private:
    std::string before_;
};

// Sets or (with nullptr) removes an environment variable until the end of
// the scope.
class env_setting {
  public:
    env_setting(const char* name, const char* value);
    ~env_setting();

  private:
    std::string name_;
    std::string before_;
    bool had_;
};

// Drive C: a fresh working directory, A: a directory beside it, B: unmapped,
// and a directory "outside" that no drive reaches; all gone at the end.
struct drive_dirs {
    temp_dir top;
    std::string c = top / "c";
    std::string a = top / "a";
    std::string outside = top / "outside";
    bool made = make_dirs({c, a, outside});
    working_dir cwd{c};
    env_setting drive_a{"TARVIK_DRIVE_A", a.c_str()};
    env_setting drive_b{"TARVIK_DRIVE_B", nullptr};

    static bool make_dirs(std::initializer_list<std::string> dirs);
};

enum class isolated_result { passed, failed, unavailable };

// Runs `body` in a child in its own mount namespace (inside a user namespace
// when not root). The child's test failures are printed and make the result
// `failed`; `unavailable` means the machine cannot make the namespaces.
// A child still running after `timeout_seconds` is killed and counts as failed.
isolated_result run_isolated(const std::function<void()>& body, int timeout_seconds = 60);

// Inside run_isolated only: mounts a tmpfs with `options` (e.g. "ro",
// "size=4k") on `dir`. Adds a test failure and returns false when it cannot.
bool mount_tmpfs(const std::string& dir, const std::string& options);

// 1 under continuous integration (CI=true), where a test that cannot run
// fails instead of being skipped.
bool under_ci();

// Runs `body` isolated and turns the result into the test's outcome. A
// machine that cannot make the namespaces skips the test, or fails it under
// continuous integration, saying why.
#define RUN_ISOLATED(...)                                                                          \
    do {                                                                                           \
        isolated_result result_ = run_isolated(__VA_ARGS__);                                       \
        if (result_ == isolated_result::unavailable) {                                             \
            if (under_ci())                                                                        \
                FAIL() << "this machine cannot make a private mount namespace (CI=true)";          \
            GTEST_SKIP() << "this machine cannot make a private mount namespace";                  \
        }                                                                                          \
        EXPECT_TRUE(result_ == isolated_result::passed) << "the isolated part failed (see above)"; \
    } while (0)
