// The session keeper's loop: its connections, its quizzes, the grace a
// quiz without a page waits, and the audit line of every session.
//
// One thread, one poll(). Bytes move only as far as the next stage can take
// them: a quiz's output is read while its page's connection has room, typed
// bytes are read while the quiz takes them, so nothing is dropped and
// nothing grows without bound. A quiz without a page is not read at all
// until its page comes back; it then redraws its whole screen (SIGWINCH).
#include "web/keeper.h"

#include "web/account.h"
#include "web/keeper_texts.h"
#include "web/link.h"
#include "web/login_check.h"
#include "web/login_form.h"
#include "web/login_limit.h"
#include "web/options.h"
#include "web/quiz_start.h"
#include "web/session_audit.h"
#include "web/token.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

// How much may wait in each direction before reading stops.
constexpr size_t BACKLOG = 64 * 1024;
constexpr size_t READ_CHUNK = 16 * 1024;
// A quiz that ignores its hang-up is killed this long after it.
constexpr auto HANGUP_TO_KILL = std::chrono::seconds(5);
// A keeper nobody has connected to (or that has nothing left) ends.
constexpr auto UNUSED_LIFETIME = std::chrono::seconds(10);

struct connection;

struct session {
    session_record record;
    account user;
    std::string token;
    started_quiz quiz;
    connection* client = nullptr;
    std::string to_quiz;
    // Typed bytes taken from its pages so far: a page that comes back is told
    // the count and sends again what came after it.
    uint64_t received = 0;
    bool master_gone = false; // the far side hung up: stop polling it
    steady::time_point deadline{};
    bool waiting = false; // for its page, until `deadline`
    bool hung_up = false;
    steady::time_point kill_at{};
};

struct connection {
    int fd = -1;
    uid_t uid = 0;
    std::string in, out;
    session* attached = nullptr;
    bool hold = false;    // the launcher's: frames on it are not expected
    bool closing = false; // close once `out` is written
    bool closed = false;
};

// A login being checked; its connection may go before the answer comes.
struct pending_login {
    login_check check;
    connection* client = nullptr;
    std::string address;
    std::string account;
    bool done = false;
};

struct keeper_state {
    int listen_fd = -1;
    int signal_fd = -1;
    bool configured = false;
    keeper_config config;
    account user;
    std::list<session> sessions;
    std::list<connection> connections;
    std::list<pending_login> logins;
    login_failures failures;
    unsigned long next_number = 1;
    steady::time_point idle_since = steady::now();
    bool stopping = false;
};

keeper_state keeper;

void send_frame(connection& c, frame_type type, std::string_view payload) {
    append_frame(c.out, type, payload);
}

void refuse(connection& c, const char* text) {
    send_frame(c, FRAME_REFUSED, text);
    c.closing = true;
}

// Signals the quiz's process group as its own user would, so that the
// keeper needs no right to signal other users' processes.
void signal_quiz(const session& s, int sig) {
    if (geteuid() == s.user.uid) {
        kill(-s.quiz.pid, sig);
        return;
    }
    pid_t child = fork();
    if (child == 0)
        _exit(become(s.user) && kill(-s.quiz.pid, sig) == 0 ? 0 : 1);
    if (child > 0)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
}

void wait_for_page(session& s) {
    s.client = nullptr;
    s.waiting = true;
    s.deadline = steady::now() + std::chrono::seconds(keeper.config.grace);
}

void take_config(connection& c, const std::string& payload) {
    keeper_config config;
    account user;
    // Only the launcher, which runs as the keeper does, may set it.
    if (c.uid != geteuid() || !decode_config(payload, config) || !find_account(config.user, user) ||
        user.uid == 0) {
        c.closed = true;
        return;
    }
    keeper.config = config;
    keeper.user = user;
    keeper.configured = true;
    c.hold = true;
    send_frame(c, FRAME_CONFIG_OK, "");
}

// A live session with this token; one that is being hung up is gone.
session* find_session(const std::string& token) {
    session* found = nullptr;
    for (session& s : keeper.sessions)
        if (!s.record.ended && !s.hung_up && tokens_equal(s.token, token))
            found = &s;
    return found;
}

void resume(connection& c, session& s, const std::string& address) {
    if (s.client != nullptr) {
        refuse(*s.client, REFUSED_ELSEWHERE);
        s.client->attached = nullptr;
    }
    s.client = &c;
    s.waiting = false;
    c.attached = &s;
    send_frame(c, FRAME_SESSION, s.token + " " + std::to_string(s.received));
    // The page starts from a blank terminal: the quiz draws all of it again.
    signal_quiz(s, SIGWINCH);
    audit_resumed(s.record, address);
}

// A live session of this account, which a second login resumes.
session* session_of(const std::string& account_name) {
    for (session& s : keeper.sessions)
        if (!s.record.ended && !s.hung_up && s.record.account == account_name)
            return &s;
    return nullptr;
}

// A new quiz as `user` for `record`'s client and account; attached to `c`,
// or, after a login, waiting for the page that the token is handed to.
// `extra`: settings for the quiz's environment.
void start_session(connection& c, session_record record, const account& user, bool attach_now,
                   const std::vector<std::string>& extra = {}) {
    int from_address = 0;
    for (const session& s : keeper.sessions)
        from_address += s.record.address == record.address;
    if (static_cast<int>(keeper.sessions.size()) >= keeper.config.max_sessions)
        return refuse(c, REFUSED_FULL);
    if (from_address >= keeper.config.max_per_client)
        return refuse(c, REFUSED_PER_CLIENT);
    session s;
    s.token = new_token();
    s.user = user;
    s.record = std::move(record);
    s.record.number = keeper.next_number++;
    if (s.token.empty() || !start_quiz(keeper.config, user, extra, s.quiz)) {
        audit_not_started(s.record, std::strerror(errno));
        return refuse(c, REFUSED_NOT_STARTED);
    }
    s.record.pid = s.quiz.pid;
    audit_started(s.record);
    keeper.sessions.push_back(std::move(s));
    session& added = keeper.sessions.back();
    if (attach_now) {
        added.client = &c;
        c.attached = &added;
        send_frame(c, FRAME_SESSION, added.token + " 0");
    } else {
        // The login's answer: the token alone, for the page to attach with.
        send_frame(c, FRAME_SESSION, added.token);
        wait_for_page(added);
        c.closing = true;
    }
}

// "ADDRESS" for a new quiz, "ADDRESS TOKEN" to go on with one.
void attach(connection& c, const std::string& payload) {
    if (!keeper.configured || keeper.stopping)
        return refuse(c, REFUSED_NOT_READY);
    // Behind a proxy every session has the account the proxy gave.
    if (keeper.config.login == "proxy") {
        c.closed = true;
        return;
    }
    size_t space = payload.find(' ');
    std::string address = payload.substr(0, space);
    std::string token = space == std::string::npos ? "" : payload.substr(space + 1);
    if (address.empty()) {
        c.closed = true;
        return;
    }
    if (session* s = token.empty() ? nullptr : find_session(token))
        return resume(c, *s, address);
    if (!keeper.config.login.empty()) {
        send_frame(c, FRAME_LOGIN_NEEDED, "");
        c.closing = true;
        return;
    }
    start_session(c, {0, address, "", keeper.user.name}, keeper.user, true);
}

// Behind a trusted proxy, whose account the network side read: the
// account's own quiz (by its token, or the one it has), else a new one as
// the quiz's user that saves its reports for the account.
void proxy_attach(connection& c, const std::string& payload) {
    if (!keeper.configured || keeper.stopping)
        return refuse(c, REFUSED_NOT_READY);
    std::string fields[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = i == 3 ? payload.size() : payload.find('\0', at);
        if (end == std::string::npos || keeper.config.login != "proxy") {
            c.closed = true;
            return;
        }
        fields[i] = payload.substr(at, end - at);
        at = end + 1;
    }
    const std::string &proxy = fields[0], &forwarded = fields[1], &name = fields[2],
                      &token = fields[3];
    if (proxy.empty() || name.empty()) {
        c.closed = true;
        return;
    }
    std::string address = forwarded.empty() ? proxy : forwarded;
    session* s = token.empty() ? nullptr : find_session(token);
    if (s == nullptr || s->record.account != name)
        s = session_of(name);
    if (s != nullptr)
        return resume(c, *s, address);
    session_record record{0, address, proxy, name};
    start_session(c, record, keeper.user, true, {std::string(QUIZ_ACCOUNT_SETTING) + "=" + name});
}

void refuse_login(connection* c, const std::string& address, const std::string& account_name,
                  const char* why, const char* text) {
    account known;
    // A name that is no account may be a password typed in the wrong field.
    audit_login_refused(address, find_account(account_name, known) ? account_name : "?", why);
    if (c != nullptr)
        refuse(*c, text);
}

// "ADDRESS\0ACCOUNT\0PASSWORD": the password is wiped as soon as the check
// has its copy.
void take_login(connection& c, std::string& payload) {
    size_t first = payload.find('\0');
    size_t second = first == std::string::npos ? first : payload.find('\0', first + 1);
    if (keeper.config.login != "pam" || second == std::string::npos || first == 0) {
        wipe(payload);
        wipe(c.in);
        c.closed = true;
        return;
    }
    std::string address = payload.substr(0, first);
    std::string name = payload.substr(first + 1, second - first - 1);
    std::string password = payload.substr(second + 1);
    wipe(payload);
    wipe(c.in);
    int pending = 0;
    for (const pending_login& login : keeper.logins)
        pending += !login.done && login.address == address;
    if (too_many_failures(keeper.failures, address, steady::now(), pending)) {
        wipe(password);
        return refuse_login(&c, address, name, "too many failures", REFUSED_LOGIN_LIMIT);
    }
    // As many checks at once as quizzes.
    if (static_cast<int>(keeper.logins.size()) >= keeper.config.max_sessions) {
        wipe(password);
        return refuse_login(&c, address, name, "too many logins at once", REFUSED_FULL);
    }
    pending_login login;
    login.client = &c;
    login.address = address;
    login.account = name;
    if (!start_login_check(keeper.config, name, password, login.check))
        return refuse_login(&c, address, name, std::strerror(errno), REFUSED_NOT_STARTED);
    keeper.logins.push_back(std::move(login));
}

// The check's answer: the account's quiz, a new one or the one it has.
void finish_login(pending_login& login) {
    char answer = 0;
    ssize_t n = read(login.check.result, &answer, 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    login.done = true;
    close(login.check.result);
    account user;
    if (n != 1 || answer != LOGIN_ACCEPTED || !find_account(login.account, user) || user.uid == 0) {
        note_failure(keeper.failures, login.address, steady::now());
        return refuse_login(login.client, login.address, login.account, "not accepted",
                            REFUSED_LOGIN);
    }
    if (login.client == nullptr)
        return;
    if (session* s = session_of(user.name)) {
        send_frame(*login.client, FRAME_SESSION, s->token);
        login.client->closing = true;
        return;
    }
    start_session(*login.client, {0, login.address, "", user.name}, user, false);
}

void take_frame(connection& c, frame& f) {
    if (c.hold || c.closing) {
        c.closed = true;
    } else if (c.attached != nullptr) {
        if (f.type == FRAME_INPUT) {
            c.attached->to_quiz += f.payload;
            c.attached->received += f.payload.size();
        } else
            c.closed = true;
    } else if (f.type == FRAME_CONFIG) {
        take_config(c, f.payload);
    } else if (f.type == FRAME_ATTACH) {
        attach(c, f.payload);
    } else if (f.type == FRAME_PROXY_ATTACH) {
        proxy_attach(c, f.payload);
    } else if (f.type == FRAME_LOGIN) {
        take_login(c, f.payload);
    } else {
        c.closed = true;
    }
}

void read_connection(connection& c) {
    char buffer[READ_CHUNK];
    ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        c.closed = true;
        return;
    }
    c.in.append(buffer, static_cast<size_t>(n));
    explicit_bzero(buffer, static_cast<size_t>(n));
    frame f;
    while (!c.closed && next_frame(c.in, f))
        take_frame(c, f);
    // What is left of a frame may hold a password.
    if (c.closed)
        wipe(c.in);
    wipe(f.payload);
    if (c.in.size() > FRAME_HEADER + FRAME_MAX)
        c.closed = true;
}

void write_connection(connection& c) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n < 0) {
        c.closed = true;
        return;
    }
    c.out.erase(0, static_cast<size_t>(n));
    if (c.out.empty() && c.closing)
        c.closed = true;
}

// Moves the quiz's output to its page; true while there may be more.
bool read_quiz(session& s) {
    char buffer[READ_CHUNK];
    ssize_t n = read(s.quiz.master, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    if (n <= 0) {
        s.master_gone = true;
        return false;
    }
    if (s.client != nullptr)
        send_frame(*s.client, FRAME_OUTPUT, std::string_view(buffer, static_cast<size_t>(n)));
    return true;
}

void write_quiz(session& s) {
    ssize_t n = write(s.quiz.master, s.to_quiz.data(), s.to_quiz.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n < 0) {
        s.to_quiz.clear();
        return;
    }
    s.to_quiz.erase(0, static_cast<size_t>(n));
}

void end_session(session& s, int status) {
    while (read_quiz(s)) {
    }
    s.record.ended = true;
    s.record.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    audit_ended(s.record, s.hung_up);
    if (s.client != nullptr) {
        send_frame(*s.client, FRAME_ENDED, std::to_string(s.record.code));
        s.client->closing = true;
        s.client->attached = nullptr;
        s.client = nullptr;
    }
    close(s.quiz.master);
}

void reap_quizzes() {
    signalfd_siginfo info{};
    while (read(keeper.signal_fd, &info, sizeof info) == sizeof info)
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT)
            keeper.stopping = true;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
        for (session& s : keeper.sessions)
            if (s.quiz.pid == pid && !s.record.ended)
                end_session(s, status);
}

void hang_up_unwaited() {
    steady::time_point now = steady::now();
    for (session& s : keeper.sessions) {
        if (s.record.ended)
            continue;
        // Stopped, it ends every quiz as a hang-up.
        if ((keeper.stopping || (s.waiting && now >= s.deadline)) && !s.hung_up) {
            s.hung_up = true;
            s.kill_at = now + HANGUP_TO_KILL;
            signal_quiz(s, SIGHUP);
        } else if (s.hung_up && now >= s.kill_at) {
            signal_quiz(s, SIGKILL);
            s.kill_at = now + HANGUP_TO_KILL;
        }
    }
}

void accept_connection() {
    int fd = accept4(keeper.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred peer{};
    socklen_t length = sizeof peer;
    bool allowed =
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
        (peer.uid == geteuid() || (keeper.configured && peer.uid == keeper.config.server_uid));
    if (!allowed) {
        close(fd);
        return;
    }
    connection c;
    c.fd = fd;
    c.uid = peer.uid;
    keeper.connections.push_back(std::move(c));
}

void drop_closed() {
    for (auto c = keeper.connections.begin(); c != keeper.connections.end();) {
        if (!c->closed) {
            ++c;
            continue;
        }
        if (c->attached != nullptr)
            wait_for_page(*c->attached);
        for (pending_login& login : keeper.logins)
            if (login.client == &*c)
                login.client = nullptr;
        close(c->fd);
        c = keeper.connections.erase(c);
    }
    keeper.sessions.remove_if([](const session& s) { return s.record.ended; });
    keeper.logins.remove_if([](const pending_login& login) { return login.done; });
    if (!keeper.sessions.empty() || !keeper.connections.empty() || !keeper.logins.empty())
        keeper.idle_since = steady::now();
}

int poll_timeout() {
    steady::time_point next = keeper.idle_since + UNUSED_LIFETIME;
    for (const session& s : keeper.sessions) {
        if (s.hung_up)
            next = std::min(next, s.kill_at);
        else if (s.waiting)
            next = std::min(next, s.deadline);
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - steady::now()).count();
    return wait < 0 ? 0 : static_cast<int>(std::min<long long>(wait, 60000));
}

struct poll_set {
    std::vector<pollfd> fds;
    std::vector<connection*> connections;
    std::vector<session*> sessions;
    std::vector<pending_login*> logins;
};

void build_poll_set(poll_set& set) {
    set.fds = {{keeper.listen_fd, POLLIN, 0}, {keeper.signal_fd, POLLIN, 0}};
    set.connections.clear();
    set.sessions.clear();
    set.logins.clear();
    for (connection& c : keeper.connections) {
        bool room = c.attached == nullptr || c.attached->to_quiz.size() < BACKLOG;
        short events =
            static_cast<short>((room && !c.closing ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT));
        set.fds.push_back({c.fd, events, 0});
        set.connections.push_back(&c);
    }
    for (session& s : keeper.sessions) {
        bool room = s.client != nullptr && s.client->out.size() < BACKLOG;
        short events = static_cast<short>((room && !s.master_gone ? POLLIN : 0) |
                                          (s.to_quiz.empty() || s.master_gone ? 0 : POLLOUT));
        set.fds.push_back({s.quiz.master, events, 0});
        set.sessions.push_back(&s);
    }
    for (pending_login& login : keeper.logins) {
        set.fds.push_back({login.check.result, POLLIN, 0});
        set.logins.push_back(&login);
    }
}

void serve_poll_set(poll_set& set) {
    if (set.fds[0].revents & POLLIN)
        accept_connection();
    if (set.fds[1].revents & POLLIN)
        reap_quizzes();
    size_t at = 2;
    for (connection* c : set.connections) {
        short revents = set.fds[at++].revents;
        if (!c->closed && (revents & (POLLIN | POLLHUP | POLLERR)))
            read_connection(*c);
        if (!c->closed && (revents & POLLOUT))
            write_connection(*c);
    }
    for (session* s : set.sessions) {
        short revents = set.fds[at++].revents;
        if (s->record.ended)
            continue;
        if (revents & (POLLIN | POLLHUP | POLLERR))
            read_quiz(*s);
        if (revents & POLLOUT)
            write_quiz(*s);
        // Output read now goes out with the next poll.
    }
    for (pending_login* login : set.logins)
        if (set.fds[at++].revents & (POLLIN | POLLHUP | POLLERR))
            finish_login(*login);
}

} // namespace

[[noreturn]] void run_keeper(int listen_fd, const std::string& path) {
    // Nobody of its own user may look into it or trace it.
    prctl(PR_SET_DUMPABLE, 0);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT})
        sigaddset(&handled, sig);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    keeper.signal_fd = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    keeper.listen_fd = listen_fd;
    struct stat own {};
    stat(path.c_str(), &own);
    if (keeper.signal_fd < 0)
        _exit(EXIT_CANNOT_SERVE);
    poll_set set;
    for (;;) {
        drop_closed();
        if (keeper.sessions.empty() && keeper.connections.empty() && keeper.logins.empty() &&
            (keeper.stopping || steady::now() - keeper.idle_since >= UNUSED_LIFETIME))
            break;
        build_poll_set(set);
        if (poll(set.fds.data(), set.fds.size(), poll_timeout()) < 0 && errno != EINTR)
            break;
        serve_poll_set(set);
        hang_up_unwaited();
    }
    // A keeper started since owns the socket's name by now.
    struct stat named {};
    if (stat(path.c_str(), &named) == 0 && named.st_ino == own.st_ino)
        unlink(path.c_str());
    _exit(0);
}
