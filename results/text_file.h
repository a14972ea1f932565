// Reading a small text file whole: the roster and the submission log.
#pragma once

#include <cstddef>
#include <string>

// The whole of the file open as `fd` (closed here) appended to `text`: nullptr,
// else the reason it cannot be had: not a regular file, over `max` bytes
// (`too_large`), or a read error.
const char* read_whole_file(int fd, size_t max, const char* too_large, std::string& text);
