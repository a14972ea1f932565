// Finding the report files the command line names and reading each one. A
// directory is walked relative to its open descriptor, so a report deeper
// than the system's path limit is read like any other. Only regular files are
// reports: a symbolic link is never followed, a FIFO or a device never
// opened (the listing's type tells, where it gives one), and each is refused
// by name like a damaged file; a file seen under a second name is counted
// once. A file is read with one open, one fstat, one read and one close.
// Where a folder holds a submission log, each report in it is checked
// against its line (saved through the submission program, unchanged since),
// and dated and owned by it.
#pragma once

#include "report/report_reader.h"
#include "report/submission_log.h"
#include "results/class_records.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct refused_file {
    std::string path; // as named: the argument and the path below it
    read_failure why;
};

// A submission log line whose report is not in its folder.
struct gone_report {
    std::string path; // the report's path as it would be named
    submission_line line;
};

// One report read, as named, and its record (make_record, its file relative
// to the directory given, as named for a file given itself) with what its
// folder says of it: the account, the trust marks TRUST_NOT_LOGGED and
// TRUST_CHANGED, and the time taken (the log's, else the file's).
using report_sink = std::function<void(const std::string& named, taker_record&& record)>;

// Every argument that is a directory gives its files ending in ".TK" in any
// case (in name order; subdirectories, in the same order among the files, only
// with `recursive`; a symbolic link to a directory is not followed); any
// other argument is taken as a file, checked against the log of the folder
// it is in. The files are read and judged on a few threads at once; each
// report goes to `sink` on this thread, in name order.
void collect_reports(const std::vector<std::string>& args, bool recursive, const report_sink& sink,
                     std::vector<refused_file>& refused, std::vector<gone_report>& gone);

// The file as read: what its one fstat gave, and its digest when asked.
struct report_file {
    std::time_t modified;
    uid_t owner;
    dev_t device;
    ino_t inode;
    nlink_t links;
    std::string sha256;
};
// 1 and `out` filled when the file `name` in directory `dir` (AT_FDCWD: the
// working directory) holds one whole report; with `digest`, file->sha256
// that of its bytes.
int16_t read_report_file(int dir, const char* name, report_record* out, report_file* file,
                         bool digest, read_failure* why);
// The account name of `uid`, or its number where the system has no name.
const std::string& account_name(uid_t uid);
