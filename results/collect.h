// Finding the report files the command line names and reading each one. A
// file is opened without blocking (a FIFO or a device never stalls the run)
// and read only up to the size a report can have.
#pragma once

#include "results/report_reader.h"

#include <string>
#include <vector>

struct refused_file {
    std::string path;
    read_failure why;
};

// Every argument that is a directory gives its files ending in ".TK" in any
// case (sorted by name; subdirectories only with `recursive`); any other
// argument is taken as a file. Paths that cannot be looked at go to `refused`.
void collect_reports(const std::vector<std::string>& args, bool recursive,
                     std::vector<std::string>& files, std::vector<refused_file>& refused);
// 1 and `out` filled when the file holds one whole report.
int16_t read_report_file(const std::string& path, report_record* out, read_failure* why);
