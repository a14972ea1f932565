#include "tests/support/print_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// The port in `addr` stays zero, which asks the kernel for a free one; getsockname then reads back
// the port that bind chose. The caller owns the returned descriptor, and `*port` is written only
// on success.
int loopback_listener(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // close may overwrite errno, so the value from the failed call is kept across it for
        // callers that print strerror.
        int error = errno;
        if (fd >= 0)
            close(fd);
        errno = error;
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

namespace {

using clock_type = std::chrono::steady_clock;

// The address sanitizer's allocator of the compiler the tests are built with
// takes no part in fork: a child forked while another thread holds one of
// its locks waits for that lock forever, and a printer helper of the program
// then never answers. The program forks its helpers from its one thread;
// in the tests these servers' threads run beside it, so they allocate and
// free only while they hold this guard, which every fork takes first. They
// leave it while they wait.
std::mutex& fork_guard() {
    static std::mutex guard;
    // The static initializer registers the handlers once, on the first call. From then on fork
    // locks the guard in the parent and both processes unlock their own copy afterwards. The mutex
    // is not recursive, so a thread that already holds the guard must not fork.
    static const bool registered =
        pthread_atfork([] { guard.lock(); }, [] { guard.unlock(); }, [] { guard.unlock(); }) == 0;
    (void)registered;
    return guard;
}

// `serve` on a thread of its own, returned once it runs: a thread that is
// still starting allocates outside any guard.
template <typename F> std::thread serving_thread(F serve) {
    // Called for its side effect: the fork handlers are registered before the new thread exists.
    fork_guard();
    // The thread refers to this local by reference. That works because the function does not
    // return before the flag is true, and the thread does not touch it after setting it. `serve`
    // is captured by copy, since it outlives this call.
    std::atomic<bool> running{false};
    std::thread thread([&running, serve] {
        running = true;
        serve();
    });
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return thread;
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Gives at most the last 2000 bytes, to keep failure messages short: a log of 5000 bytes is cut to
// start at offset 3000. A file that cannot be opened gives an empty string.
std::string read_tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// One queue of printers.conf; `tag` is "Printer" or "DefaultPrinter".
std::string queue(const char* tag, const char* name, const std::string& device, const char* state,
                  const char* accepting, const std::string& extra) {
    // `extra` goes directly before the closing tag, so a non-empty value has to bring its own
    // newline, as "Reason media-jam-error\n" does.
    return std::string("<") + tag + " " + name + ">\nState " + state + "\nAccepting " + accepting +
           "\nShared No\nDeviceURI " + device + "\n" + extra + "</" + tag + ">\n";
}

// Looks up a single queue as the sign that cupsd is up and has read printers.conf, so the name
// here must stay one that start() writes. The server is addressed by its socket path because
// CUPS_SERVER is not yet set while start() polls. The connection attempt is limited to 1000 ms.
bool queues_answer(const std::string& socket) {
    http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                1000, nullptr);
    if (http == nullptr)
        return false;
    cups_dest_t* dest = cupsGetNamedDest(http, "refuse", nullptr);
    bool ok = dest != nullptr;
    cupsFreeDests(ok ? 1 : 0, dest);
    httpClose(http);
    return ok;
}

// A Unix socket named cups.sock listening in a fresh directory made from
// `pattern`, with a stop pipe for the thread that will serve it: the
// listener, or -1.
int listen_in_temp_dir(const char* pattern, int flags, int stop_pipe[2], std::string& dir,
                       std::string& socket_path) {
    // mkdtemp replaces the X's in place, so it works on a copy and `name` then holds the real
    // path.
    std::string name = pattern;
    if (mkdtemp(name.data()) == nullptr || pipe2(stop_pipe, O_CLOEXEC) != 0)
        return -1;
    // Set before the socket is made: if bind or listen fails, the owner's destructor still finds
    // the directory and the pipe through its members and stop_serving clears them.
    dir = name;
    socket_path = dir + "/cups.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 16) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Stops the serving thread through its stop pipe, then closes and removes
// what it served.
void stop_serving(std::thread& thread, int stop_pipe[2], int listener, const std::string& dir) {
    // The thread is joined before the descriptors are closed, since it polls them until it ends.
    // The serving loops never read the byte, so the pipe stays readable and a loop busy elsewhere
    // still sees it at its next poll. Without a listener no thread was started, and just the
    // descriptors and the directory are cleared.
    if (thread.joinable()) {
        char byte = 0;
        ssize_t ignored = write(stop_pipe[1], &byte, 1);
        (void)ignored;
        thread.join();
    }
    for (int fd : {listener, stop_pipe[0], stop_pipe[1]})
        if (fd >= 0)
            close(fd);
    if (!dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

} // namespace

print_server::~print_server() {
    stop();
}

// On failure, what has been made so far stays in the members and the destructor's stop() clears
// it. The environment is changed last, so a failed start leaves it alone.
bool print_server::start(std::string* why) {
    char pattern[] = "/tmp/tarvik-cups-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *why = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    dir_ = pattern;
    // cupsd hands jobs to its backends as an unprivileged user, who must be
    // able to reach the spool directory.
    chmod(dir_.c_str(), 0755);
    socket_ = dir_ + "/cups.sock";
    for (const char* sub : {"/root", "/spool", "/spool/tmp", "/cache", "/state", "/log"})
        mkdir((dir_ + sub).c_str(), 0755);

    // The listener comes before the configuration because the device URIs need its port. It is
    // close-on-exec, so cupsd does not inherit it.
    listener_ = loopback_listener(8, &port_);
    if (listener_ < 0) {
        *why = std::string("printer listener: ") + std::strerror(errno);
        return false;
    }
    thread_ = serving_thread([this] { listen_loop(); });

    std::string me = cupsUser();
    std::string files = "ServerRoot " + dir_ + "/root\nRequestRoot " + dir_ + "/spool\nTempDir " +
                        dir_ + "/spool/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ +
                        "/state\nErrorLog " + dir_ + "/log/error_log\nAccessLog " + dir_ +
                        "/log/access_log\nPageLog " + dir_ + "/log/page_log\n";
    // A spooler that is not started by root cannot switch to another account, so it is told to run
    // its programs as the current user and group. A group id without a name is written as its
    // number.
    if (geteuid() != 0) {
        group* g = getgrgid(getegid());
        std::string group_name = g ? g->gr_name : std::to_string(getegid());
        files += "User " + me + "\nGroup " + group_name + "\nSystemGroup " + group_name + "\n";
    }
    std::string conf = "Listen " + socket_ +
                       "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    // The device programs of the system, and a filter of ours that takes
    // longer than the program waits for a job.
    std::string bin = dir_ + "/bin";
    mkdir(bin.c_str(), 0755);
    mkdir((bin + "/filter").c_str(), 0755);
    namespace fs = std::filesystem;
    std::error_code linked;
    for (const char* sub : {"backend", "cgi-bin", "daemon", "driver", "monitor", "notifier"})
        if (!linked)
            fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, bin + "/" + sub, linked);
    // "filter" is a real directory with one link per entry, unlike the others, which are links to
    // whole directories. That lets tarvik-slow be added beside the system's filters without
    // writing under /usr/lib/cups.
    for (fs::directory_iterator entry("/usr/lib/cups/filter", linked), end; !linked && entry != end;
         entry.increment(linked))
        fs::create_symlink(entry->path(), bin + "/filter/" + entry->path().filename().string(),
                           linked);
    if (linked) {
        *why = "cannot link the spooler's programs: " + linked.message();
        return false;
    }
    std::string slow_filter = bin + "/filter/tarvik-slow";
    // The script becomes "sleep 7" followed by cat of its sixth argument, where CUPS passes a file
    // name to a filter. When that argument is missing or empty, "${6:--}" gives "-" and cat copies
    // standard input.
    if (!write_text(slow_filter, "#!/bin/sh\nsleep " + std::to_string(SLOW_FILTER_SECONDS) +
                                     "\nexec cat \"${6:--}\"\n") ||
        chmod(slow_filter.c_str(), 0755) != 0) {
        *why = "cannot write the slow filter";
        return false;
    }
    files += "ServerBin " + bin + "\n";

    std::string device = "socket://127.0.0.1:" + std::to_string(port_);
    // A device program asks a printer with a driver for its supplies first
    // (SNMP, two seconds per question); the listener does not answer them.
    std::string quiet_device = device + "/?snmp=false";
    // DenyUser takes the name from cupsUser(), the one the CUPS library sends with requests from
    // this process, so "refuse" turns away the very user running the tests.
    std::string printers =
        queue("DefaultPrinter", "raw", device, "Idle", "Yes", "") +
        queue("Printer", "stopped", device, "Stopped", "Yes", "") +
        queue("Printer", "paper", device, "Idle", "Yes", "Reason media-empty-error\n") +
        queue("Printer", "closed", device, "Idle", "No", "") +
        queue("Printer", "jammed", device, "Idle", "Yes", "Reason media-jam-error\n") +
        queue("Printer", "refuse", device, "Idle", "Yes", "DenyUser " + me + "\n") +
        queue("Printer", "offline", device, "Idle", "Yes", "Reason offline-report\n") +
        queue("Printer", "ps", quiet_device, "Idle", "Yes", "") +
        queue("Printer", "slow", quiet_device, "Idle", "Yes", "") +
        queue("Printer", "unreachable", "socket://127.0.0.1:1", "Idle", "Yes", "");
    // cupsd finds a queue's driver by name, in ppd/<queue>.ppd under ServerRoot. "ps" and "slow"
    // therefore get files of those names, and the queues without one stay raw.
    mkdir((dir_ + "/root/ppd").c_str(), 0755);
    std::string ppd = dir_ + "/root/ppd/ps.ppd";
    std::string make_ppd =
        "/usr/lib/cups/daemon/cups-driverd cat drv:///sample.drv/generic.ppd > " + ppd +
        " 2>/dev/null";
    if (std::system(make_ppd.c_str()) != 0) {
        *why = "cannot make the PostScript queue's PPD (cups-driverd)";
        return false;
    }
    // The same printer, whose text goes through the slow filter alone.
    std::ifstream generic(ppd);
    std::stringstream slow_ppd;
    slow_ppd << generic.rdbuf() << "*cupsFilter: \"text/plain 0 tarvik-slow\"\n";
    if (!write_text(dir_ + "/root/ppd/slow.ppd", slow_ppd.str())) {
        *why = "cannot write the slow queue's PPD";
        return false;
    }
    if (!write_text(dir_ + "/cups-files.conf", files) || !write_text(dir_ + "/cupsd.conf", conf) ||
        !write_text(dir_ + "/root/printers.conf", printers)) {
        *why = "cannot write the spooler's configuration";
        return false;
    }

    // Both paths are built before the fork, so the child allocates nothing before execl.
    std::string conf_path = dir_ + "/cupsd.conf";
    std::string files_path = dir_ + "/cups-files.conf";
    cupsd_ = fork();
    if (cupsd_ == 0) {
        // A test that dies without its destructor must not leave the spooler
        // behind holding ctest's output pipe.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // -f keeps cupsd in the foreground, so the forked pid is the server itself and waitpid and
        // kill act on it.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf_path.c_str(), "-s", files_path.c_str(),
              static_cast<char*>(nullptr));
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the test
        // process. The parent's waitpid then reports the failed exec as an end at start-up.
        _exit(127);
    }
    if (cupsd_ < 0) {
        *why = std::string("fork: ") + std::strerror(errno);
        return false;
    }

    auto deadline = clock_type::now() + std::chrono::seconds(20);
    while (!queues_answer(socket_)) {
        int status;
        if (waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
            // The child has been reaped, so its pid may be reused; -1 keeps stop() from signalling
            // it.
            cupsd_ = -1;
            *why = "cupsd ended at start-up: " + read_tail(dir_ + "/log/error_log");
            return false;
        }
        if (clock_type::now() > deadline) {
            *why = "cupsd did not answer within 20 s: " + read_tail(dir_ + "/log/error_log");
            return false;
        }
        usleep(20000);
    }

    for (const char* name : {"CUPS_SERVER", "TARVIK_PRINTER", "LPDEST", "PRINTER"}) {
        const char* old = std::getenv(name);
        // nullopt records a variable that was not set, which stop() unsets again; one set to an
        // empty string is restored as empty.
        saved_env_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    unsetenv("TARVIK_PRINTER");
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    return true;
}

void print_server::listen_loop() {
    std::unique_lock<std::mutex> guard(fork_guard(), std::defer_lock);
    std::string bytes; // kept from job to job: it is freed only as the thread ends
    for (;;) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms limit lets the loop notice `stopping_` even when nobody connects.
        int ready = poll(&p, 1, 100);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        if (ready <= 0)
            continue;
        int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        bytes.clear();
        char buf[4096];
        // A job ends when the sender closes, when a read fails, or after 30 s in all, and what
        // came until then is stored. A connection that sends nothing still counts as a job, an
        // empty one.
        auto deadline = clock_type::now() + std::chrono::seconds(30);
        while (clock_type::now() < deadline) {
            pollfd c{conn, POLLIN, 0};
            if (poll(&c, 1, 100) <= 0)
                continue;
            ssize_t n = read(conn, buf, sizeof buf);
            if (n <= 0)
                break;
            // The guard covers just the append, which may allocate. poll and read wait without it,
            // so a fork in the test thread is not held up by a slow sender.
            guard.lock();
            bytes.append(buf, static_cast<size_t>(n));
            guard.unlock();
        }
        close(conn);
        guard.lock();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(bytes);
            arrived_.notify_all();
        }
        guard.unlock();
    }
}

std::vector<std::string> print_server::wait_for_jobs(size_t count, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is a total since start, because jobs are never removed: after two earlier jobs,
    // waiting for the next one takes `count` 3. The predicate is tested first, so jobs already
    // there return at once. On a time-out the result may hold fewer than `count`.
    arrived_.wait_for(lock, std::chrono::seconds(seconds), [&] { return jobs_.size() >= count; });
    return jobs_;
}

std::vector<std::string> print_server::jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
}

stalling_server::stalling_server(int trickle_seconds) : trickle_seconds_(trickle_seconds) {
    listener_ = listen_in_temp_dir("/tmp/tarvik-stall-XXXXXX", 0, stop_pipe_, dir_, socket_);
    if (listener_ >= 0)
        thread_ = serving_thread([this] { serve(); });
}

stalling_server::~stalling_server() {
    stop_serving(thread_, stop_pipe_, listener_, dir_);
}

void stalling_server::serve() {
    // Declared before `clients`, so the vector is freed while the guard is still held. The guard
    // is given up only around poll.
    std::unique_lock<std::mutex> guard(fork_guard());
    std::vector<int> clients;
    // One schedule serves all connections: with 2 seconds, bytes go out about 2, 4 and 6 s after
    // the thread starts, whenever a client connected. Zero sends none.
    auto next_byte = clock_type::now() + std::chrono::seconds(trickle_seconds_);
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        guard.unlock();
        poll(fds, 2, 100);
        guard.lock();
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents != 0) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                clients.push_back(client);
        }
        if (trickle_seconds_ > 0 && clock_type::now() >= next_byte) {
            // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a
            // SIGPIPE that would end the test process.
            for (int client : clients)
                send(client, "H", 1, MSG_NOSIGNAL);
            next_byte += std::chrono::seconds(trickle_seconds_);
        }
    }
    for (int client : clients)
        close(client);
}

// Each step checks its own member, so this works after a partial start and when called twice.
// cupsd is ended before the listener thread, and the directory goes last because both the
// spooler's files and its socket are in it. `stopping_` stays true, so an object serves for one
// start.
void print_server::stop() {
    for (auto& [name, value] : saved_env_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_env_.clear();
    if (cupsd_ > 0) {
        // SIGTERM lets cupsd shut down in order; after 10 s SIGKILL follows, and the blocking
        // waitpid reaps it.
        kill(cupsd_, SIGTERM);
        auto deadline = clock_type::now() + std::chrono::seconds(10);
        int status;
        while (waitpid(cupsd_, &status, WNOHANG) != cupsd_) {
            if (clock_type::now() > deadline) {
                kill(cupsd_, SIGKILL);
                waitpid(cupsd_, &status, 0);
                break;
            }
            usleep(10000);
        }
        cupsd_ = -1;
    }
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        thread_.join();
    }
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}

stalling_proxy::stalling_proxy(const std::string& server_socket) : server_socket_(server_socket) {
    // The listener is non-blocking because serve() accepts in a loop until no connection is
    // waiting. Sockets accepted from it are blocking on Linux, which send_all relies on to wait
    // for room.
    listener_ =
        listen_in_temp_dir("/tmp/tarvik-proxy-XXXXXX", SOCK_NONBLOCK, stop_pipe_, dir_, socket_);
    if (listener_ >= 0)
        thread_ = serving_thread([this] { serve(); });
}

stalling_proxy::~stalling_proxy() {
    stop_serving(thread_, stop_pipe_, listener_, dir_);
    // The thread has been joined by now, so `connections_` is used without the mutex.
    drop_all();
}

void stalling_proxy::stall_on(int operation, int release_after_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rules add up and each fires separately: the same operation given twice stalls on two
    // separate requests. A negative time waits for resume(), and 0 releases on the next pass of
    // the loop.
    rules_.push_back({operation, release_after_ms, false});
}

void stalling_proxy::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Just leaves a request; the serving thread drops the connections on its next pass. Outside a
    // stall this does nothing, so running connections are not cut.
    if (stalled_)
        drop_ = true;
}

bool stalling_proxy::stalled_once() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ever_stalled_;
}

namespace {

void send_all(int fd, const char* bytes, size_t n) {
    // send may take part of the bytes, so the rest is sent in further rounds. An error ends the
    // loop without a report.
    while (n > 0) {
        ssize_t done = send(fd, bytes, n, MSG_NOSIGNAL);
        if (done <= 0)
            return;
        bytes += done;
        n -= static_cast<size_t>(done);
    }
}

int connect_unix(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

// Finds the IPP operation of each request whose body begins in `bytes`: the
// body follows the header's empty line, after a chunk-size line when the
// body is chunked, and starts with the version (1.x or 2.x) and the
// operation's two bytes.
bool stalling_proxy::starts_stall(connection& c, const std::string& bytes) {
    // Called with `mutex_` held. The last 32 bytes of earlier input are put in front, so a request
    // split between two reads is still recognised; `fresh` is where the new bytes begin.
    std::string all = c.tail + bytes;
    size_t fresh = c.tail.size();
    c.tail = all.substr(all.size() > 32 ? all.size() - 32 : 0);
    for (size_t at = all.find("\r\n\r\n"); at != std::string::npos;
         at = all.find("\r\n\r\n", at + 1)) {
        size_t body = at + 4;
        size_t hex = body;
        while (hex < all.size() && std::isxdigit(static_cast<unsigned char>(all[hex])))
            ++hex;
        if (hex > body && hex + 1 < all.size() && all[hex] == '\r' && all[hex + 1] == '\n')
            body = hex + 2;
        // Skips a body whose four bytes are not all here yet, which the tail brings back on the
        // next read, and one whose operation was complete in an earlier read. With `fresh` 32, a
        // body at 24 ends at 27 and was judged before, while one at 30 ends at 33 and is new.
        if (body + 4 > all.size() || body + 3 < fresh || (all[body] != 1 && all[body] != 2))
            continue;
        // The operation is big-endian: bytes 0x40 0x02 give 0x4002, or 16386. The casts keep bytes
        // from 0x80 up from turning negative.
        int operation = static_cast<unsigned char>(all[body + 2]) << 8 |
                        static_cast<unsigned char>(all[body + 3]);
        for (rule& r : rules_) {
            if (r.fired || r.operation != operation)
                continue;
            r.fired = true;
            // For a negative time the release moment below lies in the past, but `timed_` is false
            // and it is not consulted.
            timed_ = r.release_after_ms >= 0;
            release_at_ = clock_type::now() + std::chrono::milliseconds(r.release_after_ms);
            return true;
        }
    }
    return false;
}

void stalling_proxy::drop_all() {
    for (connection& c : connections_) {
        close(c.client);
        close(c.server);
    }
    connections_.clear();
}

void stalling_proxy::serve() {
    std::unique_lock<std::mutex> guard(fork_guard());
    std::vector<pollfd> fds;
    for (;;) {
        // The layout is fixed: the stop pipe at 0, the listener at 1, then a client and server
        // pair for each connection, in the order of `connections_`. During a stall just the stop
        // pipe is polled, so unread bytes and new clients wait in the kernel.
        fds.assign(1, {stop_pipe_[0], POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (drop_) {
                // What waited unanswered meanwhile never reached the spooler either.
                drop_all();
                // Takes the clients still queued at the listener and closes them too; the loop
                // ends when the non-blocking accept finds none.
                for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    close(fd);
                drop_ = false;
                stalled_ = false;
            }
            if (stalled_ && timed_ && clock_type::now() >= release_at_) {
                stalled_ = false;
                for (connection& c : connections_) {
                    // The held bytes go out before anything more is read from that client, which
                    // keeps the stream in order. `held` is empty for the other connections.
                    send_all(c.server, c.held.data(), c.held.size());
                    c.held.clear();
                }
            }
            if (!stalled_) {
                fds.push_back({listener_, POLLIN, 0});
                for (connection& c : connections_) {
                    fds.push_back({c.client, POLLIN, 0});
                    fds.push_back({c.server, POLLIN, 0});
                }
            }
        }
        guard.unlock();
        // Runs without either lock, so stall_on and resume can get in. The 20 ms limit bounds how
        // late a release or a drop is noticed.
        poll(fds.data(), fds.size(), 20);
        guard.lock();
        if (fds[0].revents != 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // The set was built during a stall and has no listener or connection entries to index
        // below.
        if (fds.size() == 1)
            continue;
        // Survivors are copied to a new list instead of erasing from the old one, so the pairs in
        // `fds` keep matching the connections walked here.
        std::vector<connection> kept;
        size_t next = 2;
        for (connection& c : connections_) {
            short from_client = fds[next++].revents, from_server = fds[next++].revents;
            bool open = true;
            char buf[8192];
            // `stalled_` is tested anew for each connection, since an earlier one in this same
            // pass may have begun the stall; the rest then leave their bytes unread.
            if (!stalled_ && from_client != 0) {
                ssize_t n = read(c.client, buf, sizeof buf);
                if (n <= 0) {
                    open = false;
                } else {
                    std::string bytes(buf, static_cast<size_t>(n));
                    if (starts_stall(c, bytes)) {
                        // The whole read is held back, including anything before the matching
                        // request. Header bytes from an earlier read have already gone to the
                        // spooler.
                        c.held = bytes;
                        stalled_ = true;
                        ever_stalled_ = true;
                    } else {
                        send_all(c.server, bytes.data(), bytes.size());
                    }
                }
            }
            if (open && !stalled_ && from_server != 0) {
                ssize_t n = read(c.server, buf, sizeof buf);
                if (n <= 0)
                    open = false;
                else
                    send_all(c.client, buf, static_cast<size_t>(n));
            }
            if (open) {
                kept.push_back(c);
            } else {
                close(c.client);
                close(c.server);
            }
        }
        connections_ = kept;
        // New clients are accepted after the walk because they have no entries in `fds` yet. If a
        // stall began in this pass, they stay in the listen queue.
        if (!stalled_ && fds[1].revents != 0) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                int server = connect_unix(server_socket_);
                if (server >= 0)
                    connections_.push_back({client, server, "", ""});
                else
                    close(client);
            }
        }
    }
}

namespace {

// Every job the server at `socket` knows: id and state.
std::vector<std::pair<int, int>> jobs_on(const std::string& socket) {
    std::vector<std::pair<int, int>> found;
    http_t* http = httpConnect2(socket.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                2000, nullptr);
    if (http == nullptr)
        return found;
    cups_job_t* jobs = nullptr;
    // No queue name and 0 for "my jobs" ask for every user's jobs on all queues, finished ones
    // included. A failed connection or query gives an empty list, so both callers then return 0,
    // just as for an unknown job.
    int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        found.emplace_back(jobs[i].id, jobs[i].state);
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return found;
}

} // namespace

int job_state_on(const std::string& socket, int job) {
    for (auto [id, state] : jobs_on(socket))
        if (id == job)
            return state;
    return 0;
}

int newest_job_on(const std::string& socket) {
    int newest = 0;
    // Takes the highest id, so the result does not depend on the order in which the server lists
    // its jobs.
    for (auto [id, state] : jobs_on(socket))
        newest = std::max(newest, id);
    return newest;
}
