/*
 * Reads an open file into a string, refusing what is not a regular file or exceeds the limit, and
 * closes the descriptor whatever the outcome.
 */
#include "results/text_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const char* read_whole_file(int fd, size_t max, const char* too_large, std::string& text) {
    struct stat st {};
    const char* refusal = nullptr;
    if (fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = "not a regular file";
    else if (static_cast<size_t>(st.st_size) > max)
        refusal = too_large;
    char chunk[65536];
    while (refusal == nullptr) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refusal = std::strerror(errno);
        if (n <= 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
        // The size from fstat may be outdated, so a file that grows during reading is still
        // stopped here.
        if (text.size() > max)
            refusal = too_large;
    }
    close(fd);
    return refusal;
}
