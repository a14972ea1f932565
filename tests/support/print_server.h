// A private print spooler for tests: cupsd run in the foreground as a child,
// on a Unix socket in a temporary directory, with raw queues whose device is
// a TCP listener in this process that keeps every byte the "printer" gets.
//
// Queues: "raw" (the default), "stopped" (disabled), "paper" (reason
// media-empty-error), "closed" (not accepting jobs), "jammed" (reason
// media-jam-error), "refuse" (idle, but the current user may not print),
// "offline" (reason offline-report), "ps" (the spooler's generic PostScript
// driver, so the listener gets what the filters make of a job), "slow" (the
// same printer, its text going through a filter that first sleeps
// SLOW_FILTER_SECONDS, longer than the program follows a job), and
// "unreachable" (its device a port where nothing listens).
// While the server runs, CUPS_SERVER points at its socket and TARVIK_PRINTER,
// LPDEST and PRINTER are unset.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

constexpr int SLOW_FILTER_SECONDS = 7;

// A TCP socket listening on 127.0.0.1 at a port the system chooses, the
// printers' and any other test's that needs one; -1 (errno set) when it
// cannot be made.
int loopback_listener(int backlog, int* port);

class print_server {
  public:
    print_server() = default;
    ~print_server();
    print_server(const print_server&) = delete;
    print_server& operator=(const print_server&) = delete;

    // Starts the listener and cupsd and waits (bounded) until the queues
    // answer. False, with the reason in `why`, when that fails.
    bool start(std::string* why);
    const std::string& socket_path() const { return socket_; }
    // Waits up to `seconds` until `count` jobs have arrived in full (the
    // device closed its connection); returns the jobs received by then.
    std::vector<std::string> wait_for_jobs(size_t count, int seconds);
    // The jobs received so far, without waiting.
    std::vector<std::string> jobs();

  private:
    void listen_loop();
    void stop();

    std::string dir_;
    std::string socket_;
    pid_t cupsd_ = -1;
    int listener_ = -1;
    int port_ = 0;
    bool stopping_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> jobs_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// A print server that is there and never helps: it accepts connections on a
// Unix socket and then says nothing at all, or (with `trickle_seconds`) one
// byte every that many seconds on each connection, which keeps any read
// time-out from ever firing.
class stalling_server {
  public:
    explicit stalling_server(int trickle_seconds = 0);
    ~stalling_server();
    stalling_server(const stalling_server&) = delete;
    stalling_server& operator=(const stalling_server&) = delete;
    bool listening() const { return listener_ >= 0; }
    const std::string& socket_path() const { return socket_; }

  private:
    void serve();

    int trickle_seconds_;
    std::string dir_;
    std::string socket_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread thread_;
};

// A spooler that stalls when asked to: a Unix socket forwarded to a print
// server's, which passes every byte both ways until a request of an IPP
// operation given to stall_on arrives. From then on nothing passes, on any
// connection, and new connections wait unanswered: the spooler has stopped.
// With `release_after_ms`, everything goes on after that long, bytes intact
// (a slow spooler); without, until resume(), which drops every connection
// held meanwhile, so the spooler never gets their requests (one that could
// not be reached). Each stall_on fires once, on the first such request.
class stalling_proxy {
  public:
    explicit stalling_proxy(const std::string& server_socket);
    ~stalling_proxy();
    stalling_proxy(const stalling_proxy&) = delete;
    stalling_proxy& operator=(const stalling_proxy&) = delete;
    bool listening() const { return listener_ >= 0; }
    const std::string& socket_path() const { return socket_; }
    void stall_on(int operation, int release_after_ms = -1);
    void resume();
    // Whether a stall has begun since the proxy started.
    bool stalled_once();

  private:
    struct connection {
        int client, server;
        std::string tail; // the end of what the client sent, to find requests across reads
        std::string held; // the client's bytes that arrived as the stall began
    };
    struct rule {
        int operation;
        int release_after_ms;
        bool fired;
    };
    void serve();
    bool starts_stall(connection& c, const std::string& bytes);
    void drop_all();

    std::string server_socket_;
    std::string dir_;
    std::string socket_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<rule> rules_;
    std::vector<connection> connections_;
    bool stalled_ = false;
    bool ever_stalled_ = false;
    bool drop_ = false;
    std::chrono::steady_clock::time_point release_at_{};
    bool timed_ = false;
};

// The state of a job on the print server at `socket` (IPP_JSTATE_...), 0
// when the server does not know it.
int job_state_on(const std::string& socket, int job);
// The id of the newest job on the server, 0 when there is none.
int newest_job_on(const std::string& socket);

// One spooler for a whole test suite: started before its first test, stopped
// after its last. When it could not start, `server` is null and `failure`
// says why; the suite's SetUp checks it.
template <typename Base> class with_print_server : public Base {
  protected:
    static inline print_server* server = nullptr;
    static inline std::string failure;

    static void SetUpTestSuite() {
        server = new print_server;
        if (!server->start(&failure)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
};
