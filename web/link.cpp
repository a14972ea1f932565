// Frames and the keeper's socket.
#include "web/link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Packs payloads into frames, takes them apart again, and finds, connects to and writes to the
// keeper's socket. Frames travel over a byte stream, so a reader gathers bytes in a buffer and
// calls next_frame until it returns false. A payload of 70000 bytes leaves as two frames of 65535
// and 4465, with nothing to mark them as one, so a message that must arrive whole has to fit in
// one frame. An empty payload still makes a frame, of length 0.
void append_frame(std::string& out, frame_type type, std::string_view payload) {
    do {
        size_t length = payload.size() < FRAME_MAX ? payload.size() : FRAME_MAX;
        out += static_cast<char>(type);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xff);
        out.append(payload.substr(0, length));
        payload.remove_prefix(length);
    } while (!payload.empty());
}

// An incomplete frame leaves `buffer` untouched, so the caller can append more bytes and ask
// again.
bool next_frame(std::string& buffer, frame& taken) {
    if (buffer.size() < FRAME_HEADER)
        return false;
    // High byte first: 1 and 44 make 300. Without the unsigned casts a byte from 128 up could turn
    // negative and spoil the length.
    size_t length =
        static_cast<unsigned char>(buffer[1]) << 8 | static_cast<unsigned char>(buffer[2]);
    if (buffer.size() < FRAME_HEADER + length)
        return false;
    taken.type = buffer[0];
    taken.payload.assign(buffer, FRAME_HEADER, length);
    buffer.erase(0, FRAME_HEADER + length);
    return true;
}

// systemd's runtime folder for the service, /run/tarvik-web for root, and a
// folder of the user's own otherwise.
std::string keeper_socket_path(const std::string& port) {
    std::string dir;
    if (const char* runtime = std::getenv("RUNTIME_DIRECTORY"); runtime != nullptr && *runtime)
        dir = runtime;
    else if (geteuid() == 0)
        dir = "/run/tarvik-web";
    else if (const char* user_run = std::getenv("XDG_RUNTIME_DIR");
             user_run != nullptr && *user_run)
        dir = std::string(user_run) + "/tarvik-web";
    else
        dir = "/tmp/tarvik-web-" + std::to_string(geteuid());
    // Only its owner may make or replace what is in it.
    if (mkdir(dir.c_str(), geteuid() == 0 ? 0755 : 0700) != 0 && errno != EEXIST)
        return "";
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place is refused. Mode 0755
    // passes, while 0775 fails on the group's write bit.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 022) != 0)
        return "";
    return dir + "/sessions-" + port + ".sock";
}

int connect_keeper(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below takes the ending NUL too, so a path as long as the array is already too long.
    // ensure_keeper gives up on this errno before it would bind the path.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and ensure_keeper decides by it whether to start a keeper.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // A peer that has gone gives an error here instead of a SIGPIPE that would end the
        // process. send may take just part of the data, hence the loop.
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
