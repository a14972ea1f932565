// The temporary file is made in the target's own directory, so the rename
// that replaces the target never crosses a file system.
#include "results/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A threshold, not a limit: the buffer is written once it reaches 65536 bytes, with whatever the
// last piece added beyond that.
constexpr size_t FLUSH_AT = 64 * 1024;
constexpr int WATCHED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The type a signal handler may write to. 0 stands for none, as no signal has that number; a later
// signal overwrites an earlier one.
volatile std::sig_atomic_t stop_signal = 0;

// Only notes the signal; the main flow acts on it.
void note_stop(int signal) {
    stop_signal = signal;
}

// The outputs whose temporary files are on disk (the table's and the page's),
// so that a stop removes every one, not only the one being written.
output_file* open_outputs[4] = {};

// Opening looks for an empty slot, closing for the output's own address; if none matches, nothing
// changes. As the address is kept, an output must not be moved or destroyed while it is listed.
void note_open(output_file* out, bool open) {
    for (output_file*& slot : open_outputs)
        if (slot == (open ? nullptr : out)) {
            slot = open ? out : nullptr;
            return;
        }
}

bool write_all(output_file& out, const char* data, size_t size) {
    // One write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        ssize_t n = write(out.fd, data, size);
        if (n < 0 && errno == EINTR) {
            end_if_stopped(out);
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and flush would store a stale or zero value; EIO
            // makes it count as a failure.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// After the first failure later text is dropped unwritten, which keeps the first errno and stops
// the buffer from growing.
void flush(output_file& out) {
    if (out.error == 0 && out.why == nullptr &&
        !write_all(out, out.buffer.data(), out.buffer.size()))
        out.error = errno;
    out.buffer.clear();
}

} // namespace

int16_t open_output(output_file& out, const char* path) {
    out = output_file{};
    out.buffer.reserve(FLUSH_AT);
    if (path == nullptr || path[0] == '\0' || std::strcmp(path, "-") == 0) {
        out.fd = STDOUT_FILENO;
        return 1;
    }
    out.path = path;
    struct stat st {};
    // lstat looks at a link itself, not at its target, so a link passes and is replaced by the
    // rename. A name that does not exist yet passes too.
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        out.why =
            S_ISDIR(st.st_mode) ? "a directory, not replaced" : "not a regular file, not replaced";
        return 0;
    }
    size_t slash = out.path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : out.path.substr(0, slash + 1);
    if (slash != std::string::npos && slash + 1 == out.path.size()) {
        out.why = "names a directory, not a file";
        return 0;
    }
    // mkostemp overwrites the six X in place, so `temp` then holds the real name.
    out.temp = dir + ".tarvik-results-XXXXXX";
    // Created with mode 0600: the output holds names and numbers.
    out.fd = mkostemp(out.temp.data(), O_CLOEXEC);
    if (out.fd < 0) {
        out.error = errno;
        // No file was made, so the name is cleared to keep abandon_output from unlinking it.
        out.temp.clear();
        return 0;
    }
    note_open(&out, true);
    return 1;
}

int16_t same_output(const output_file& a, const output_file& b) {
    if (a.path.empty() || b.path.empty())
        return 0;
    auto split = [](const std::string& path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::pair<std::string, std::string>(".", path);
        return std::pair<std::string, std::string>(path.substr(0, slash + 1),
                                                   path.substr(slash + 1));
    };
    auto [dir_a, name_a] = split(a.path);
    auto [dir_b, name_b] = split(b.path);
    struct stat st_a {
    }, st_b{};
    // "a.csv" and "./a.csv" split into "." and "./", which have the same device and inode, so they
    // clash. A directory that cannot be looked up counts as different.
    if (name_a != name_b || stat(dir_a.c_str(), &st_a) != 0 || stat(dir_b.c_str(), &st_b) != 0)
        return 0;
    return st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino ? 1 : 0;
}

void put_output(output_file& out, std::string_view text) {
    end_if_stopped(out);
    out.buffer.append(text);
    if (out.buffer.size() >= FLUSH_AT)
        flush(out);
}

int16_t close_output(output_file& out) {
    flush(out);
    if (out.path.empty())
        return out.error == 0 ? 1 : 0;
    if (out.fd >= 0) {
        // A full disk may show only at fsync or close, so both must succeed before the rename
        // replaces the earlier file.
        if (out.error == 0 && fsync(out.fd) != 0)
            out.error = errno;
        if (close(out.fd) != 0 && out.error == 0)
            out.error = errno;
        out.fd = -1;
    }
    if (out.error == 0 && out.why == nullptr && rename(out.temp.c_str(), out.path.c_str()) != 0)
        out.error = errno;
    if (out.error != 0 || out.why != nullptr) {
        abandon_output(out);
        return 0;
    }
    out.temp.clear();
    note_open(&out, false);
    return 1;
}

// Standard output is never closed here. `error`, `why` and `path` are left alone, so output_error
// still works afterwards, and a second call does nothing.
void abandon_output(output_file& out) {
    if (out.fd >= 0 && !out.path.empty()) {
        close(out.fd);
        out.fd = -1;
    }
    if (!out.temp.empty())
        unlink(out.temp.c_str());
    out.temp.clear();
    note_open(&out, false);
}

std::string output_error(const output_file& out) {
    std::string name = out.path.empty() ? "standard output" : out.path;
    return name + ": " + (out.why != nullptr ? out.why : std::strerror(out.error));
}

void watch_for_termination() {
    // SA_RESTART is left unset, so a signal interrupts a blocked write with EINTR and write_all
    // gets to act on it.
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : WATCHED_SIGNALS) {
        struct sigaction before {};
        // A signal ignored by whoever started the program (nohup) stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

void end_if_stopped(output_file& out) {
    int signal = stop_signal;
    if (signal == 0)
        return;
    abandon_output(out);
    for (output_file* open : open_outputs)
        if (open != nullptr)
            abandon_output(*open);
    // The default action is restored first; with note_stop still in place, raise would only note
    // the signal again.
    std::signal(signal, SIG_DFL);
    raise(signal);
}
