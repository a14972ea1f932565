// Finding the report files the command line names and reading each one. A
// directory is walked relative to its open descriptor, so a report deeper
// than the system's path limit is read like any other. A file is opened
// without blocking (a FIFO or a device never stalls the run) and read only up
// to the size a report can have. Whatever cannot be looked at, read or
// parsed, folders included, is refused with its reason.
#pragma once

#include "report/report_reader.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct refused_file {
    std::string path; // as named: the argument and the path below it
    read_failure why;
};

// One report read: its path relative to the directory given (as named for a
// file given itself), the path as named, and the file's modification time.
using report_sink = std::function<void(const std::string& shown, const std::string& named,
                                       const report_record& report, std::time_t taken)>;

// Every argument that is a directory gives its files ending in ".TK" in any
// case (in name order; subdirectories, in the same order among the files, only
// with `recursive`; a symbolic link to a directory is not followed); any
// other argument is taken as a file. Each report goes to `sink` as it is read.
void collect_reports(const std::vector<std::string>& args, bool recursive, const report_sink& sink,
                     std::vector<refused_file>& refused);
// 1 and `out` filled when the file `name` in directory `dir` (AT_FDCWD: the
// working directory) holds one whole report; `taken` its modification time.
int16_t read_report_file(int dir, const char* name, report_record* out, std::time_t* taken,
                         read_failure* why);
