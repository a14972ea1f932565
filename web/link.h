// The link between the network side and the session keeper: a Unix socket
// per browser session (and one the launcher holds), carrying frames of a
// type byte, a two-byte length and the payload.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum frame_type : char {
    FRAME_CONFIG = 'c',       // launcher -> keeper: the settings (keeper_config)
    FRAME_CONFIG_OK = 'k',    // keeper -> launcher: taken
    FRAME_ATTACH = 'a',       // network -> keeper: "ADDRESS" or "ADDRESS TOKEN"
    FRAME_INPUT = 'i',        // network -> keeper: bytes typed
    FRAME_SESSION = 's',      // keeper -> network: the session's token and typed bytes had
    FRAME_OUTPUT = 'o',       // keeper -> network: bytes the quiz wrote
    FRAME_ENDED = 'e',        // keeper -> network: the quiz's exit code
    FRAME_REFUSED = 'r',      // keeper -> network: why there is no session
    FRAME_LOGIN = 'l',        // network -> keeper: "ADDRESS\0ACCOUNT\0PASSWORD"
    FRAME_LOGIN_NEEDED = 'n', // keeper -> network: no session without a login
    // network -> keeper, behind a trusted proxy:
    // "PROXY\0FORWARDED\0ACCOUNT\0TOKEN" (FORWARDED and TOKEN may be empty)
    FRAME_PROXY_ATTACH = 'p',
};

constexpr size_t FRAME_HEADER = 3;
constexpr size_t FRAME_MAX = 65535;

// Appends one frame, or several of the same type when `payload` is longer
// than a frame holds.
void append_frame(std::string& out, frame_type type, std::string_view payload);

struct frame {
    char type = 0;
    std::string payload;
};

// Takes the next whole frame off the front of `buffer`; false while it has
// none yet.
bool next_frame(std::string& buffer, frame& taken);

// The keeper's socket for the server on `port`.
std::string keeper_socket_path(const std::string& port);

// A connection to the keeper at `path`, close-on-exec; -1 with errno.
int connect_keeper(const std::string& path);

// Writes all of `data` to a blocking descriptor; false with errno.
bool write_all(int fd, std::string_view data);
