// Directory walks and file reads, with every failure turned into a reason.
#include "results/collect.h"

#include "report/report_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void refuse(std::vector<refused_file>& refused, const std::string& path, const char* reason) {
    refused_file r{path, {}};
    std::snprintf(r.why.reason, sizeof r.why.reason, "%s", reason);
    refused.push_back(r);
}

bool has_report_extension(const std::string& name) {
    size_t length = std::strlen(REPORT_EXTENSION);
    if (name.size() < length + 1)
        return false;
    const char* end = name.c_str() + name.size() - length - 1;
    return end[0] == '.' && strncasecmp(end + 1, REPORT_EXTENSION, length) == 0;
}

std::string joined(const std::string& dir, const std::string& name) {
    if (dir == ".")
        return name;
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

void scan(const std::string& dir, bool recursive, std::vector<std::string>& files,
          std::vector<refused_file>& refused) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        refuse(refused, dir, std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = joined(dir, name);
        struct stat st {};
        // A symbolic link to a directory is not followed, so a walk cannot loop.
        bool is_dir = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (is_dir && recursive)
            scan(path, recursive, files, refused);
        else if (has_report_extension(name))
            files.push_back(path);
    }
}

} // namespace

void collect_reports(const std::vector<std::string>& args, bool recursive,
                     std::vector<std::string>& files, std::vector<refused_file>& refused) {
    for (const std::string& arg : args) {
        struct stat st {};
        if (stat(arg.c_str(), &st) != 0)
            refuse(refused, arg, std::strerror(errno));
        else if (S_ISDIR(st.st_mode))
            scan(arg, recursive, files, refused);
        else
            files.push_back(arg);
    }
}

int16_t read_report_file(const std::string& path, report_record* out, read_failure* why) {
    static char buffer[REPORT_FILE_MAX + 1];
    why->line = 0;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(why->reason, sizeof why->reason, "%s", std::strerror(errno));
        return 0;
    }
    struct stat st {};
    const char* refusal = nullptr;
    if (fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refusal = "a directory, not a report file";
    else if (!S_ISREG(st.st_mode))
        refusal = "not a regular file";
    else if (st.st_size > static_cast<off_t>(REPORT_FILE_MAX))
        refusal = "larger than 64 KB, not a report";
    size_t got = 0;
    while (refusal == nullptr && got < sizeof buffer) {
        ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refusal = std::strerror(errno);
        else if (n == 0)
            break;
        else
            got += static_cast<size_t>(n);
    }
    close(fd);
    if (refusal == nullptr && got > REPORT_FILE_MAX)
        refusal = "larger than 64 KB, not a report";
    if (refusal != nullptr) {
        std::snprintf(why->reason, sizeof why->reason, "%s", refusal);
        return 0;
    }
    return parse_report(buffer, got, out, why);
}
