// The one way tarvik-results writes what it makes: to standard output, or
// into a file through a temporary file beside it that is renamed into place
// only once everything was written. A symbolic link at the name is replaced,
// never followed; a hard link's other name keeps its content; a name that
// exists as something other than a regular file is refused; a failed write
// leaves the earlier file as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct output_file {
    int fd = -1;
    std::string path;          // "" for standard output
    std::string temp;          // the temporary file while it is written
    int error = 0;             // the first failure's errno; 0 while all is well
    const char* why = nullptr; // a failure without an errno
    std::string buffer;
};

// `path` null, "" or "-" is standard output. 0 when the file cannot be
// written (output_error says why); nothing is then left behind.
int16_t open_output(output_file& out, const char* path);
// 1 when two outputs opened as files would be renamed onto the same name
// (the same directory, however it is spelled, and the same last part).
int16_t same_output(const output_file& a, const output_file& b);
// Buffered; a failure is kept and reported by close_output.
void put_output(output_file& out, std::string_view text);
// Writes what is buffered, flushes the file to its disk and renames it into
// place. 0 on any failure: the temporary file is removed, the earlier file kept.
int16_t close_output(output_file& out);
// Removes the temporary file without touching the named one.
void abandon_output(output_file& out);
// From here on an interrupt, a hang-up or a termination is noted by its
// handler and acted on at the next report read, message given or text
// written (end_if_stopped): the temporary files of every output not yet closed are
// removed and the program ends by that signal, as it would have without the
// handler.
void watch_for_termination();
void end_if_stopped(output_file& out);
// "NAME: reason" for the message of a failure.
std::string output_error(const output_file& out);
