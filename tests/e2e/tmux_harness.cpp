// The tmux harness: process plumbing, commands and the capture parser.
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs programs inside a private tmux server, types at them and reads back their screens, exit
// statuses and terminal settings. Commands to a pane go through tmux(), which adds the pane's own
// socket name and hands the words to run_program(), a blocking spawn that collects standard
// output. A pane has to be started before keys, captures or queries have a target, and its session
// is named t, the name the later commands use. Changes on the screen are found by polling with
// wait_for(). Sanitizer reports from the started programs land in one shared directory, which is
// searched after a spawned command ends and once more when a pane is torn down.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Together with the process id this makes each pane's socket name distinct, so several panes can
// live side by side in one test process.
std::atomic<int> server_counter{0};

// Options already set are kept, with log_path joined on after a colon: ASAN_OPTIONS holding a=1
// becomes ASAN_OPTIONS=a=1:log_path=DIR/asan. Sanitizers read the options from left to right, so
// this log_path wins over an earlier one.
std::string sanitizer_setting(const char* name, const char* file) {
    const char* old = std::getenv(name);
    std::string value = old != nullptr && old[0] != '\0' ? std::string(old) + ":" : "";
    return std::string(name) + "=" + value + "log_path=" + sanitizer_log_dir() + "/" + file;
}

// The sanitizer settings every program started here gets.
std::vector<std::string> sanitizer_environment() {
    return {sanitizer_setting("ASAN_OPTIONS", "asan"), sanitizer_setting("UBSAN_OPTIONS", "ubsan")};
}

// The environment for tmux itself: outside any tmux the test may run in.
std::vector<std::string> client_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The equals sign is part of each prefix, so a variable such as TMUX_TMPDIR passes
        // through. The sanitizer variables are dropped because their extended forms are added
        // below, and a name listed twice would leave it open which value counts.
        if (std::strncmp(*e, "TMUX=", 5) == 0 || std::strncmp(*e, "TMUX_PANE=", 10) == 0 ||
            std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0 ||
            std::strncmp(*e, "UBSAN_OPTIONS=", 14) == 0)
            continue;
        env.emplace_back(*e);
    }
    for (const std::string& e : sanitizer_environment())
        env.push_back(e);
    return env;
}

// Runs as an exit handler, where an exception would end the process, hence the error code
// overload.
void remove_sanitizer_dir() {
    std::error_code ignored;
    fs::remove_all(sanitizer_log_dir(), ignored);
}

// Applies one colour and attribute sequence to the running state. Colours are -1 for the default,
// 0 to 7 for the basic set, 8 to 15 for the bright set and otherwise the palette index. For {1,
// 38, 5, 208} it sets bold, then foreground 208. Codes without a branch here leave the state as it
// is.
void apply_sgr(const std::vector<int>& params, pane_cell& state) {
    if (params.empty()) {
        state = {};
        return;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        int p = params[i];
        if (p == 0) {
            state = {};
        } else if (p == 1) {
            state.bold = true;
        } else if (p == 22) {
            state.bold = false;
        } else if (p == 7) {
            state.reverse = true;
        } else if (p == 27) {
            state.reverse = false;
        } else if (p >= 30 && p <= 37) {
            state.fg = p - 30;
        } else if (p == 39) {
            state.fg = -1;
        } else if (p >= 40 && p <= 47) {
            state.bg = p - 40;
        } else if (p == 49) {
            state.bg = -1;
        } else if (p >= 90 && p <= 97) {
            // Bright colours follow the eight basic ones, so 91 gives 9.
            state.fg = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            state.bg = p - 100 + 8;
        } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
            (p == 38 ? state.fg : state.bg) = params[i + 2];
            // Steps over the two arguments, which would otherwise be read as codes of their own:
            // in 38;5;1 the final 1 would turn on bold.
            i += 2;
        } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
            i += 4; // direct colour: not used by the program
        }
    }
}

} // namespace

// The directory is made on the first call and shared by the whole test process. When it can't be
// made, the name of a missing directory stands in, and the search for reports then finds nothing.
const std::string& sanitizer_log_dir() {
    // Never destroyed: the exit handler that removes the directory needs it.
    static const std::string* dir = [] {
        // mkdtemp writes the chosen name into this string, so it has to be a modifiable local, and
        // it is copied only after the call.
        std::string pattern = (fs::temp_directory_path() / "tarvik-sanitizer-XXXXXX").string();
        auto* made = new std::string(mkdtemp(pattern.data()) != nullptr ? pattern : "/nonexistent");
        std::atexit(remove_sanitizer_dir);
        return made;
    }();
    return *dir;
}

void check_sanitizer_reports() {
    // Names stay here for the life of the process, so a report fails the test that first finds it
    // and not the ones after it.
    static std::set<std::string> reported;
    std::error_code error;
    // With the error code overload a missing directory gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(sanitizer_log_dir(), error)) {
        std::string name = entry.path().filename().string();
        if (!reported.insert(name).second)
            continue;
        ADD_FAILURE() << "sanitizer report " << name << ":\n" << slurp(entry.path().string());
    }
}

namespace {

// The parent and state of a process from /proc; false when there is none.
bool process_status(pid_t pid, pid_t& parent, char& state) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The line reads pid, name in parentheses, state, parent. The name may itself hold spaces and
    // parentheses, so the last closing one is the mark to count from. In "42 (a) b) S 7" it is at
    // index 8, the state at 10 and the parent at 12. Text without one, empty text included, yields
    // false.
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 >= stat.size())
        return false;
    state = stat[name_end + 2];
    parent = static_cast<pid_t>(std::atoi(stat.c_str() + name_end + 4));
    return true;
}

} // namespace

bool process_running(pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    // A zombie that nobody collects has ended all the same.
    return process_status(pid, parent, state) && state != 'Z' && state != 'X';
}

// Takes one snapshot of the processes and their parents, then collects the descendants of root.
// The root is in the result even if it has ended, and processes started after the snapshot are
// not.
std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree = {root};
    std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", error)) {
        std::string name = e.path().filename().string();
        // Only the all-digit entries are processes, and the test also keeps stoi from throwing on
        // the other names.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = std::stoi(name), parent = 0;
        char state = 0;
        if (process_status(pid, parent, state) && state != 'Z')
            all.emplace_back(pid, parent);
    }
    // The list grows while it is walked, which is what reaches grandchildren: with root 10 and
    // pairs (11, 10) and (12, 11), the first pass adds 11 and the second adds 12. The loop uses an
    // index because push_back may move the elements.
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : all)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

// Within single quotes the shell leaves everything but the quote itself alone. An inner quote
// closes the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. An empty
// word becomes '' and so remains an argument.
std::string shell_quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The path stays empty when no directory could be made, and the destructor then removes nothing.
e2e_temp_dir::e2e_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "tarvik-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        path = pattern;
}

e2e_temp_dir::~e2e_temp_dir() {
    std::error_code ignored;
    if (!path.empty())
        fs::remove_all(path, ignored);
}

// Returns the standard output of the program once it has closed that stream and ended. The status
// is -1 when it could not be spawned, its exit code when it exited, and 128 plus the signal number
// when it was killed, so signal 9 gives 137. Standard error is not captured.
std::string run_program(const std::vector<std::string>& argv, int* status) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added: the pipe has to be duplicated
    // onto standard output before its original descriptor is closed. Standard input comes from
    // /dev/null, so the child can't read from the terminal the tests run in.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = client_environment();
    // These pointers refer to the strings in env, which must be complete before the first is taken
    // and must outlive the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before reading, or the read below would never see
    // the end of the output.
    close(out[1]);
    std::string result;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        // The output is drained before waitpid, since a child that fills the pipe would block and
        // never exit. A read interrupted by a signal is tried again.
        while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                result.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int wstatus = 0;
    if (rc == 0)
        waitpid(pid, &wstatus, 0);
    // Comes after the wait, so that a report the program writes while exiting is already there.
    check_sanitizer_reports();
    if (status != nullptr)
        *status = rc != 0              ? -1
                  : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus)
                                       : 128 + WTERMSIG(wstatus);
    return result;
}

// Turns captured text into rows of cells, one cell for each character, even one that is two
// columns wide. The attributes in force are copied into each cell and carry over from one row to
// the next. The newline at the end opens an empty row that is dropped again, so "ab" and a newline
// give one row of two cells, and empty text gives no rows.
std::vector<std::vector<pane_cell>> parse_capture(const std::string& text) {
    std::vector<std::vector<pane_cell>> rows(1);
    pane_cell state;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> params;
            // Minus one means no digit yet, which tells an empty parameter from a missing one.
            // "1;;31" yields {1, 0, 31}, while a sequence with nothing before its m yields an
            // empty list, which resets the state.
            int value = -1;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                                       text[j] == ';' || text[j] == ':')) {
                if (text[j] == ';' || text[j] == ':') {
                    params.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    value = (value < 0 ? 0 : value) * 10 + (text[j] - '0');
                }
                ++j;
            }
            if (value >= 0 || !params.empty())
                params.push_back(value < 0 ? 0 : value);
            if (j < text.size() && text[j] == 'm')
                apply_sgr(params, state);
            // j is at the final byte, so this goes past it. Sequences ending in something other
            // than m are skipped without effect.
            i = j + 1;
        } else if (c == 0x1B) {
            i += 2; // other escapes (character set selection): no cell
        } else {
            // The first byte of a UTF-8 character tells its length: bytes C3 A9 start below 0xE0,
            // so two bytes are taken for one cell.
            size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            pane_cell cell = state;
            cell.ch = text.substr(i, length);
            rows.back().push_back(cell);
            i += length;
        }
    }
    if (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// Only picks the socket name; no server runs until start(). With a name of its own, kill-server
// can't hit a tmux the developer is using.
tmux_pane::tmux_pane() {
    server_ = "tarvik" + std::to_string(getpid()) + "_" + std::to_string(server_counter++);
}

tmux_pane::~tmux_pane() {
    if (started_) {
        // The pane's programs end on the hang-up that follows; a sanitizer
        // report they write on the way out still belongs to this test.
        std::string pid = query("#{pane_pid}");
        // Collected while the server still runs: afterwards it can't be asked for the pid, and
        // children whose parent has ended no longer hang below it in the tree.
        std::vector<pid_t> programs =
            pid.empty() ? std::vector<pid_t>() : process_tree(std::stoi(pid));
        tmux({"kill-server"});
        wait_for(
            [&] {
                for (pid_t p : programs)
                    if (process_running(p))
                        return false;
                return true;
            },
            std::chrono::seconds(5));
        check_sanitizer_reports();
    }
    if (!record_dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(record_dir_, ignored);
    }
}

std::string tmux_pane::tmux(const std::vector<std::string>& args, int* status) {
    // -L selects this pane's server, and the empty configuration keeps the user's own settings
    // out.
    std::vector<std::string> argv = {"tmux", "-L", server_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, status);
}

// For a program that runs tmux in a terminal of its own: the same environment as for the other
// commands, with TERM replaced instead of inherited.
std::vector<std::string> tmux_client_environment(const std::string& term) {
    std::vector<std::string> env;
    for (const std::string& e : client_environment())
        if (e.rfind("TERM=", 0) != 0)
            env.push_back(e);
    env.push_back("TERM=" + term);
    return env;
}

// Gives the first executable match in PATH order, or an empty string. Empty PATH entries are
// skipped.
std::string find_on_path(const std::string& name) {
    const char* dirs = std::getenv("PATH");
    std::stringstream search(dirs != nullptr ? dirs : "/usr/bin:/bin");
    for (std::string dir; std::getline(search, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    return "";
}

// The words to attach a client to this pane's session. The socket and configuration have to match
// those in tmux(), or the client would reach another server.
std::vector<std::string> tmux_pane::attach_command() const {
    std::string tmux = find_on_path("tmux");
    if (tmux.empty())
        tmux = "tmux";
    return {tmux, "-L", server_, "-f", "/dev/null", "attach-session", "-t", "t"};
}

bool tmux_pane::start(const std::vector<std::string>& command, const pane_options& options) {
    // A lone semicolon separates tmux commands, so all of this runs in one call, and the options
    // are in place before new-session creates the pane. With status off the pane gets the full
    // height, and remain-on-exit keeps a finished pane, so that its last screen and exit status
    // can still be read.
    std::vector<std::string> args = {
        "start-server",   ";",  "set", "-g",  "status", "off",           ";", "set", "-g",
        "remain-on-exit", "on", ";",   "set", "-g",     "history-limit", "0", ";"};
    if (!options.term.empty())
        args.insert(args.end(), {"set", "-g", "default-terminal", options.term, ";"});
    args.insert(args.end(), {"new-session", "-d", "-s", "t", "-x", std::to_string(options.width),
                             "-y", std::to_string(options.height)});
    if (!options.cwd.empty())
        args.insert(args.end(), {"-c", options.cwd});
    // Empty locale and colour settings count as unset, so nothing of the
    // environment the tests run in reaches the program.
    for (const std::string& e : {"LANG=" + options.lang, std::string("LC_ALL="),
                                 std::string("LC_CTYPE="), std::string("NO_COLOR=")})
        args.insert(args.end(), {"-e", e});
    for (const std::string& e : sanitizer_environment())
        args.insert(args.end(), {"-e", e});
    // The caller's entries come last, so they replace a setting of the same name made above.
    for (const std::string& e : options.env)
        args.insert(args.end(), {"-e", e});
    // Ends the options, so a command word that begins with a dash isn't taken for one. Several
    // words are run directly, while tmux passes a single word to a shell.
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
    int status = 0;
    tmux(args, &status);
    // Set even when the command failed, so the destructor still shuts down a server that came up
    // without its session.
    started_ = true;
    return status == 0;
}

bool tmux_pane::start_shell(const std::string& script, const pane_options& options) {
    return start({"sh", "-c", script}, options);
}

// Runs the command from a shell that saves the terminal settings before and after it, so a test
// can compare the two. The exit code is stored in rc at once, because the next stty would
// overwrite $?. The closing sleep keeps the pane's process alive after the program has ended.
bool tmux_pane::start_recorded(const std::vector<std::string>& command,
                               const pane_options& options) {
    if (record_dir_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tarvik-record-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        record_dir_ = pattern;
    }
    std::string d = shell_quote(record_dir_);
    std::string line;
    for (const std::string& word : command)
        line += shell_quote(word) + " ";
    // The status goes to its file last and in one step, so a reader never
    // sees half of it; the shell then waits for the server to end.
    std::string script = "stty -g > " + d + "/before; echo " + SHELL_SCREEN_MARK + "; " + line +
                         "; rc=$?; stty -g > " + d + "/after; echo $rc > " + d + "/rc.new; mv " +
                         d + "/rc.new " + d + "/rc; echo rc=$rc; exec sleep 3600";
    return start_shell(script, options);
}

std::string tmux_pane::stty_before() {
    return slurp(record_dir_ + "/before");
}

// The script writes this file before the status file, so it is complete once recorded_status() has
// a value.
std::string tmux_pane::stty_after() {
    return slurp(record_dir_ + "/after");
}

std::optional<int> tmux_pane::recorded_status() {
    std::string rc = slurp(record_dir_ + "/rc");
    // Without a recording the path above would be /rc in the root directory, so whatever was read
    // from there is ignored.
    if (rc.empty() || record_dir_.empty())
        return std::nullopt;
    return std::atoi(rc.c_str());
}

std::optional<int> tmux_pane::wait_recorded(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    // The predicate stores what it reads, so the value returned is the very one that ended the
    // wait. After a timeout it is empty.
    wait_for([&] { return (status = recorded_status()).has_value(); }, timeout);
    return status;
}

// tmux looks the words up as key names, so Enter presses the key. They are sent in one command,
// without pauses.
void tmux_pane::send_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void tmux_pane::send_text(const std::string& text) {
    // -l turns off the key name lookup, so the text Enter arrives as five letters.
    tmux({"send-keys", "-t", "t", "-l", text});
}

// One tmux call and a pause for each key, so the program sees separate key presses instead of a
// burst.
void tmux_pane::type_keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        send_keys({key});
        std::this_thread::sleep_for(TYPING_GAP);
    }
}

void tmux_pane::type_text(const std::string& text) {
    // The text is split into single chars, which are whole letters only in ASCII.
    for (char c : text) {
        send_text(std::string(1, c));
        std::this_thread::sleep_for(TYPING_GAP);
    }
}

// The bytes travel through a file because a command argument can't carry a zero byte.
void tmux_pane::paste_bytes(const std::string& bytes, bool bracketed) {
    std::string path = (fs::temp_directory_path() / "tarvik-paste-XXXXXX").string();
    int fd = mkstemp(path.data());
    if (fd < 0)
        return;
    // write may take only part of the data, so it continues from where the last call stopped.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    tmux({"load-buffer", "-b", "e2e", path});
    // The load has finished by now, since tmux() waits for the command, and the contents are in
    // the tmux buffer.
    unlink(path.c_str());
    // -r: line feeds stay line feeds; -d: the buffer goes after use.
    std::vector<std::string> args = {"paste-buffer", "-r", "-d", "-b", "e2e", "-t", "t"};
    // tmux adds the paste markers only if the program in the pane has asked for bracketed paste.
    if (bracketed)
        args.push_back("-p");
    tmux(args);
}

void tmux_pane::resize(int width, int height) {
    tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::vector<std::string> tmux_pane::lines() {
    std::string text = tmux({"capture-pane", "-p", "-t", "t"});
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string row = text.substr(start, end - start);
        // In a row of nothing but spaces the search gives npos, and adding one wraps to 0, so the
        // whole row is erased. The empty row stays in the list, which keeps each index equal to
        // the screen row.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
        start = end + 1;
    }
    return rows;
}

std::string tmux_pane::screen() {
    std::string out;
    for (const std::string& row : lines())
        out += row + "\n";
    return out;
}

std::vector<std::vector<pane_cell>> tmux_pane::cells() {
    // -e adds the colour sequences and -N keeps trailing spaces, so coloured blanks at the end of
    // a row become cells, unlike in lines().
    return parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "t"}));
}

std::string tmux_pane::query(const std::string& format) {
    std::string out = tmux({"display-message", "-p", "-t", "t", format});
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. A slow condition can stretch the wait beyond the timeout.
bool tmux_pane::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool tmux_pane::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_for([&] { return screen().find(text) != std::string::npos; }, timeout);
}

bool tmux_pane::running() {
    // An empty answer, as from a server that is gone, counts as not running.
    return query("#{pane_dead}") == "0";
}

// Has a value only for a dead pane whose result is known. "1:3:" gives 3, "1::9" gives 137, and
// "1::" gives nothing yet, so wait_exit() asks again.
std::optional<int> tmux_pane::exit_status() {
    std::string state = query("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
    if (state.empty() || state[0] != '1')
        return std::nullopt;
    size_t first = state.find(':');
    size_t second = state.find(':', first + 1);
    std::string status = state.substr(first + 1, second - first - 1);
    std::string signal = second == std::string::npos ? "" : state.substr(second + 1);
    // A program killed by a signal has no status, only the signal. tmux may
    // see the pane's terminal close before it has collected the status.
    if (!status.empty())
        return std::stoi(status);
    if (signal.empty())
        return std::nullopt;
    return 128 + std::stoi(signal);
}

std::optional<int> tmux_pane::wait_exit(std::chrono::milliseconds timeout) {
    std::optional<int> status;
    wait_for([&] { return (status = exit_status()).has_value(); }, timeout);
    return status;
}
