// End-to-end harness: one program in a pane of a private tmux server (its own
// socket, no configuration file, no status line), driven with send-keys and
// read back with capture-pane. Every wait polls until a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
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

    // tmux key names: "F1", "Up", "BTab", "C-c", "Enter", "a"...
    void send_keys(const std::vector<std::string>& keys);
    // Text sent literally, character by character.
    void send_text(const std::string& text);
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
    // The exit status once the program has ended.
    std::optional<int> exit_status();
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs tmux on this server with the given arguments; its standard output.
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr);

  private:
    std::string server_;
    bool started_ = false;
};

// Splits capture-pane -e output into cells (exposed for its own test).
std::vector<std::vector<pane_cell>> parse_capture(const std::string& text);
// Runs a program without a shell; its standard output, the exit status in `status`.
std::string run_program(const std::vector<std::string>& argv, int* status = nullptr);
