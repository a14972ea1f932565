// Finding the running keeper, or starting one: it is a daemon of its own,
// so that it goes on when the launcher that started it ends.
#include "web/keeper.h"

#include "web/link.h"
#include "web/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ATTEMPTS = 5;
constexpr int REPLY_SECONDS = 10;

// A socket bound to `path` in place of a stale one; -1 when another
// launcher got there first (or with errno).
int bind_keeper_socket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    // Anyone may connect: the keeper asks every peer who it is.
    mode_t old = umask(0111);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(old);
    if (bound != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void spawn_keeper(int listen_fd, const std::string& path) {
    pid_t child = fork();
    if (child < 0)
        fail(EXIT_CANNOT_SERVE, system_error("fork"));
    if (child == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // Standard error stays: the audit lines go there (the journal).
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != listen_fd)
                close(fd);
        if (chdir("/") != 0)
            _exit(EXIT_CANNOT_SERVE);
        run_keeper(listen_fd, path);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Hands `config` over; true when the keeper took it.
bool configure(int fd, const keeper_config& config) {
    timeval wait{REPLY_SECONDS, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string out;
    append_frame(out, FRAME_CONFIG, encode_config(config));
    if (!write_all(fd, out))
        return false;
    std::string in;
    frame reply;
    char buffer[256];
    while (!next_frame(in, reply)) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        in.append(buffer, static_cast<size_t>(n));
    }
    return reply.type == FRAME_CONFIG_OK;
}

} // namespace

int ensure_keeper(const std::string& path, const keeper_config& config) {
    if (path.empty())
        fail(EXIT_CANNOT_SERVE, "no safe folder for the session keeper's socket");
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int fd = connect_keeper(path);
        if (fd < 0 && errno != ENOENT && errno != ECONNREFUSED)
            fail(EXIT_CANNOT_SERVE, system_error("session keeper " + path));
        if (fd < 0) {
            int listen_fd = bind_keeper_socket(path);
            if (listen_fd >= 0) {
                spawn_keeper(listen_fd, path);
                close(listen_fd);
            }
            continue;
        }
        if (configure(fd, config))
            return fd;
        // A keeper that was ending as we came: the next one is started.
        close(fd);
        usleep(100 * 1000);
    }
    fail(EXIT_CANNOT_SERVE, "the session keeper at " + path + " does not answer");
}
