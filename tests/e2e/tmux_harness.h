// End-to-end harness: one program in a pane of a private tmux server (its own
// socket, no configuration file, no status line), driven with send-keys and
// read back with capture-pane. Every wait polls until a deadline.
//
// Every program started here (in a pane or by run_program) gets ASAN_OPTIONS
// and UBSAN_OPTIONS with a log_path in a directory of this test process: a
// sanitizer report in a pane would otherwise be lost with the pane. A report
// that appears there fails the running test (checked after every tmux call,
// every run_program and when a pane is destroyed).
//
// tmux 3.3 writes "Pane is dead" below the last line of a pane that ended,
// which scrolls its top row away: read a shell screen while the shell lives
// (start_recorded keeps it alive).
#pragma once

#include "tests/support/sandbox.h" // slurp: the whole content of a file

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// One cell of the pane as capture-pane -e shows it. Colours are tmux's colour
// numbers (0-7 normal, 8-15 bright, 16-255 the rest) or -1 for the default.
struct pane_cell {
    std::string ch; // one UTF-8 character
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool reverse = false;
};

struct pane_options {
    int width = 80;
    int height = 25;
    std::string lang = "C.UTF-8";
    std::string term;             // TERM in the pane; empty: tmux's default
    std::vector<std::string> env; // more NAME=value settings for the program
    std::string cwd;              // the program's working directory; empty: the test's
};

class tmux_pane {
  public:
    tmux_pane();
    ~tmux_pane(); // kills the server
    tmux_pane(const tmux_pane&) = delete;
    tmux_pane& operator=(const tmux_pane&) = delete;

    // Starts `command` (program and arguments, no shell) in the pane. The pane
    // stays after the program ends, so its exit status can be read.
    bool start(const std::vector<std::string>& command, const pane_options& options = {});
    // The same with a shell script (sh -c).
    bool start_shell(const std::string& script, const pane_options& options = {});
    // Starts `command` from a shell that first records the terminal settings
    // (stty -g) and writes SHELL_SCREEN_MARK on the shell screen, then runs
    // the command, records its exit status and the settings after it, writes
    // "rc=N" and stays, so the shell screen can still be read.
    bool start_recorded(const std::vector<std::string>& command, const pane_options& options = {});
    // What start_recorded found: the settings before and after, and the exit
    // status once the command has ended (128 + N for signal N).
    std::string stty_before();
    std::string stty_after();
    std::optional<int> recorded_status();
    std::optional<int> wait_recorded(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // tmux key names: "F1", "Up", "BTab", "C-c", "Enter", "a"...
    void send_keys(const std::vector<std::string>& keys);
    // Text sent literally, character by character.
    void send_text(const std::string& text);
    // The same one key or character at a time at a person's pace: TYPING_GAP
    // after each, so that no two of them reach the program as one key.
    void type_keys(const std::vector<std::string>& keys);
    void type_text(const std::string& text);
    // Bytes written to the program as they are (NUL, invalid UTF-8, escape
    // sequences), the way a paste arrives: through a tmux buffer.
    // `bracketed`: paste-buffer -p, markers around it if the program asked.
    void paste_bytes(const std::string& bytes, bool bracketed = false);
    void resize(int width, int height);

    // The pane's rows as plain text (trailing blanks cut).
    std::vector<std::string> lines();
    std::string screen(); // the rows joined with '\n'
    // The pane's cells with their colours.
    std::vector<std::vector<pane_cell>> cells();
    // A tmux format for the pane ("#{cursor_x}", "#{pane_pid}"...).
    std::string query(const std::string& format);

    // Polls `done` until it holds or `timeout` has passed.
    bool wait_for(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool wait_for_text(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The exit status once the program has ended. tmux 3.3 now and then never
    // collects it; start_recorded's shell always does.
    std::optional<int> exit_status();
    // False once the pane's program has ended.
    bool running();
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs tmux on this server with the given arguments; its standard output.
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr);
    // The command line of a tmux client attached to this server's session,
    // for a terminal of the test's own (the program as a path).
    std::vector<std::string> attach_command() const;

  private:
    std::string server_;
    bool started_ = false;
    std::string record_dir_;
};

constexpr const char* SHELL_SCREEN_MARK = "SHELL-SCREEN";
// The time between two keys that a quick typist presses one after the other.
constexpr std::chrono::milliseconds TYPING_GAP{60};

// A fresh directory under the temporary directory, removed with everything
// in it when the object goes.
struct e2e_temp_dir {
    std::string path;
    e2e_temp_dir();
    ~e2e_temp_dir();
    e2e_temp_dir(const e2e_temp_dir&) = delete;
    e2e_temp_dir& operator=(const e2e_temp_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Whether a process still runs (a zombie has ended); a process and all its
// descendants as /proc shows them now.
bool process_running(pid_t pid);
std::vector<pid_t> process_tree(pid_t root);
// A word for sh, quoted so that the shell takes it as it is.
std::string shell_quote(const std::string& word);
// Fails the running test for each sanitizer report not reported yet.
void check_sanitizer_reports();
// The directory the sanitizer reports of this test process go to.
const std::string& sanitizer_log_dir();

// The program `name` in a directory of PATH (/usr/bin:/bin when unset), or
// empty when there is none.
std::string find_on_path(const std::string& name);
// The environment for a tmux client: this process's, outside any tmux, with
// TERM naming the terminal it runs in.
std::vector<std::string> tmux_client_environment(const std::string& term);
// Splits capture-pane -e output into cells (exposed for its own test).
std::vector<std::vector<pane_cell>> parse_capture(const std::string& text);
// Runs a program without a shell; its standard output, the exit status in `status`.
std::string run_program(const std::vector<std::string>& argv, int* status = nullptr);
