// The pseudo-terminal driver of the benchmark: one child per run, its output
// read as it comes, keys typed into it, and its end and resource usage taken.
#include "bench/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bench {

namespace {

// Rounds up, so 0.3 ms left becomes 1 and a wait doesn't end just short of its moment; a moment
// already past gives 0. Longer waits are cut to a minute, which is harmless because the callers
// loop and ask again.
int ms_until(steady::time_point when) {
    auto left = std::chrono::ceil<milliseconds>(when - steady::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Takes what the terminal holds; false once nothing holds its other side.
bool read_some(pty_run& run) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(run.master, buf, sizeof buf);
        if (n > 0) {
            // One call takes at most one buffer; the callers loop for the rest. The time noted is
            // that of the read, and a read that finds nothing leaves it alone, so an empty wake-up
            // doesn't prolong the quiet period.
            run.output.append(buf, static_cast<size_t>(n));
            run.last_output = steady::now();
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // EIO (or 0): the child and everything it started have closed the terminal.
        run.hung_up = true;
        return false;
    }
}

// wait4 has no timeout, so the child is asked after every 2 ms. The deadline is tested after the
// asking: even one already past gives the child one try, which finish relies on when reading has
// used up its time.
bool reap(pty_run& run, steady::time_point until) {
    while (!run.ended) {
        int status = 0;
        pid_t got = wait4(run.pid, &status, WNOHANG, &run.usage);
        if (got == run.pid) {
            run.ended = true;
            run.status = status;
            break;
        }
        if (got < 0 && errno != EINTR)
            break; // not our child any more: nothing to wait for
        if (steady::now() >= until)
            return false;
        usleep(2000);
    }
    return run.ended;
}

void remove_workdir(pty_run& run) {
    if (run.workdir.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(run.workdir, ignored);
    // With the path cleared, a second call does nothing.
    run.workdir.clear();
}

} // namespace

bool start(pty_run& run, const pty_setup& setup, std::string& error) {
    // Overwrites the old pid and descriptor, so a run used before must have gone through finish
    // first.
    run = pty_run{};
    if (setup.argv.empty()) {
        error = "no program to run";
        return false;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        error = std::string("cannot make a working directory: ") + std::strerror(errno);
        return false;
    }
    run.workdir = tmpl;

    // Everything the child needs is built before the fork: after it, the child
    // only changes directory and executes.
    std::vector<char*> argv, envp;
    for (auto& a : setup.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : setup.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* dir = run.workdir.c_str();
    const bool nonblocking = setup.nonblocking;

    // The child reports a failed exec through this pipe; a successful exec
    // closes it unseen.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        remove_workdir(run);
        return false;
    }

    winsize size{};
    size.ws_col = setup.cols;
    size.ws_row = setup.rows;
    // Taken before the fork, so times measured from here include starting the program.
    run.started = steady::now();
    run.last_output = run.started;
    pid_t pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (pid == 0) {
        close(report[0]);
        // The flag belongs to the open terminal, which the child's standard input, output and
        // error share, so its writes become nonblocking too; it survives the exec.
        if (nonblocking)
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        if (chdir(dir) == 0)
            execve(argv[0], argv.data(), envp.data());
        // Reached when either chdir or execve failed. errno is saved before write can change it,
        // and _exit skips the exit handlers and stdio buffers copied from the parent.
        int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // The parent's own copy of the write end must go first, or the read below would never see the
    // end of the pipe after a successful exec.
    close(report[1]);
    if (pid < 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        close(report[0]);
        remove_workdir(run);
        return false;
    }
    run.pid = pid;

    int err = 0;
    ssize_t n;
    do
        n = read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    // A whole int means the exec failed; 0 bytes means the pipe closed because the program is
    // running. The failed child still has to be reaped, and finish also closes the terminal and
    // removes the directory.
    if (n == static_cast<ssize_t>(sizeof err)) {
        error = "cannot run " + setup.argv[0] + ": " + std::strerror(err);
        finish(run, milliseconds(2000));
        return false;
    }
    // read_some and send depend on this: they take EAGAIN as "nothing now" instead of blocking.
    fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
    return true;
}

settled settle(pty_run& run, milliseconds quiet, milliseconds deadline, std::string_view expect) {
    const auto give_up = steady::now() + deadline;
    const size_t from = run.output.size();
    bool seen = expect.empty();
    while (!run.hung_up) {
        const bool got = run.output.size() > from;
        // Searches everything since the call began, not just the last chunk, so a text or escape
        // sequence split between two reads is still found.
        if (got && !seen)
            seen = plain_text(std::string_view(run.output).substr(from)).find(expect) !=
                   std::string::npos;
        const auto now = steady::now();
        // Without `got`, silence from before this call would count as the answer to the keys just
        // sent.
        if (got && seen && now - run.last_output >= quiet)
            return settled::quiet;
        if (now >= give_up) {
            if (!got)
                return settled::no_output;
            // With 50 ms of quiet and a deadline of 1000 ms, last output at 900 gives missing and
            // at 980 gives busy, even if the expected text was seen.
            return now - run.last_output >= quiet ? settled::missing : settled::busy;
        }
        auto until = got ? std::min(run.last_output + quiet, give_up) : give_up;
        pollfd p{run.master, POLLIN, 0};
        // While the expected text is still missing after the quiet period, `until` lies in the
        // past; waiting at least 1 ms keeps the loop from spinning.
        int r = poll(&p, 1, std::max(ms_until(until), 1));
        if (r > 0)
            read_some(run);
    }
    reap(run, steady::now() + milliseconds(2000));
    return settled::exited;
}

bool send(pty_run& run, std::string_view keys) {
    while (!keys.empty()) {
        if (run.hung_up)
            return false;
        ssize_t n = write(run.master, keys.data(), keys.size());
        if (n > 0) {
            // The terminal may accept part of the keys; the rest goes round again.
            keys.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The child is not reading: take its output meanwhile so that
            // neither side waits on the other.
            pollfd p{run.master, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN))
                read_some(run);
            continue;
        }
        return false;
    }
    return true;
}

// Also true when settle has already reaped the child, since nothing is left to stop.
bool finish(pty_run& run, milliseconds deadline, bool keep_workdir) {
    bool by_itself = true;
    if (run.pid > 0 && !run.ended) {
        const auto give_up = steady::now() + deadline;
        // Output is drained before reaping, because a child blocked on a full terminal could not
        // end.
        while (run.master >= 0 && !run.hung_up && steady::now() < give_up) {
            pollfd p{run.master, POLLIN, 0};
            if (poll(&p, 1, std::max(ms_until(give_up), 1)) > 0)
                read_some(run);
        }
        if (!reap(run, give_up)) {
            by_itself = false;
            kill(run.pid, SIGTERM);
            if (!reap(run, steady::now() + milliseconds(1000))) {
                kill(run.pid, SIGKILL);
                reap(run, steady::now() + milliseconds(5000));
            }
        }
    }
    if (run.master >= 0) {
        close(run.master);
        run.master = -1;
    }
    if (!keep_workdir)
        remove_workdir(run);
    return by_itself;
}

std::string plain_text(std::string_view s) {
    std::string out;
    // Collapses a stretch of blanks and breaks to one character, a break winning: "a", blank,
    // break, blank, "b" becomes "a", break, "b".
    auto put = [&](char c) {
        if ((c == ' ' || c == '\n') && !out.empty() && (out.back() == ' ' || out.back() == '\n')) {
            if (c == '\n')
                out.back() = '\n';
            return;
        }
        out.push_back(c);
    };
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b && i + 1 < s.size()) {
            char kind = s[++i];
            if (kind == '[') { // CSI: parameters, then one final byte
                size_t j = i + 1;
                while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e))
                    ++j;
                // Other finals, such as the colour change 'm', leave no trace, so a word
                // recoloured halfway stays whole. A sequence cut off by the end of the input gives
                // 0 and ends the scan.
                char final = j < s.size() ? s[j] : 0;
                if (final == 'H' || final == 'f' || final == 'd' || final == 'J')
                    put('\n');
                else if (final == 'C' || final == 'G' || final == 'X' || final == 'K' ||
                         final == 'b')
                    put(' ');
                i = j;
            } else if (kind == ']' || kind == 'P') { // OSC, DCS: up to BEL or ESC backslash
                size_t j = i + 1;
                while (j < s.size() && s[j] != '\a' && !(s[j] == 0x1b && j + 1 < s.size()))
                    ++j;
                // Lands on the BEL or on the byte after ESC, which the loop then steps over; an
                // unterminated string swallows the rest.
                i = (j < s.size() && s[j] == 0x1b) ? j + 1 : j;
            } else { // ESC, intermediates, final
                // For ESC ( B this stops on the B, so the character-set letter is not taken for
                // text.
                while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f)
                    ++i;
            }
        } else if (c == '\r' || c == '\n') {
            // Both halves of a CR LF arrive here, and put merges them into one break.
            put('\n');
        } else if (c >= 0x20 && c != 0x7f) {
            // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text searchable; other control
            // characters are dropped.
            put(static_cast<char>(c));
        }
    }
    return out;
}

std::string describe_status(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ")";
    return "wait status " + std::to_string(status);
}

} // namespace bench
