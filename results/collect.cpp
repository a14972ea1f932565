// Directory walks and file reads, with every failure turned into a reason.
#include "results/collect.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks the files and folders named, reads each candidate through read_report_file and hands the
// parsed ones to the sink. What cannot be opened, read or parsed goes to the refused list with its
// reason, and the walk carries on with the next entry. Two paths travel together: `shown`,
// relative to the folder given, and `named`, which begins with the argument and is used for
// refusals. Folder entries are opened relative to their parent's descriptor, so that must stay
// open until its subfolders are done.
void refuse(std::vector<refused_file>& refused, const std::string& path, const char* reason) {
    refused_file r{path, {}};
    std::snprintf(r.why.reason, sizeof r.why.reason, "%s", reason);
    refused.push_back(r);
}

bool has_report_extension(const std::string& name) {
    // Without this check a shorter name would put the pointer before the start of the text.
    if (name.size() < 3)
        return false;
    const char* end = name.c_str() + name.size() - 3;
    return end[0] == '.' && (end[1] == 'T' || end[1] == 't') && (end[2] == 'K' || end[2] == 'k');
}

std::string joined(const std::string& dir, const std::string& name) {
    // Files in the current folder are named without a leading "./". With an empty name, "a" gives
    // the prefix "a/" and "." gives "".
    if (dir == ".")
        return name;
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// One record serves every file in turn, so its contents last only until the next read.
struct walk {
    bool recursive;
    const report_sink& sink;
    std::vector<refused_file>& refused;
    report_record record{};
};

void read_one(walk& w, int dir, const std::string& name, const std::string& shown,
              const std::string& named) {
    std::time_t taken = 0;
    read_failure why{};
    if (read_report_file(dir, name.c_str(), &w.record, &taken, &why))
        w.sink(shown, named, w.record, taken);
    else
        w.refused.push_back({named, why});
}

// `fd` is the open directory, closed here; `shown` and `named` end in '/'
// (or are empty for the directory given).
void scan(walk& w, int fd, const std::string& shown, const std::string& named) {
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        // The reason is taken before close, which may change errno. A failed fdopendir leaves fd
        // with the caller, hence the close here; after success closedir closes it.
        refuse(w.refused, named, std::strerror(errno));
        close(fd);
        return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call. After a failure the names already read are still used.
    errno = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        refuse(w.refused, named, std::strerror(errno));
    // readdir gives no fixed order; sorting makes each run visit the files alike.
    std::sort(names.begin(), names.end());
    int here = dirfd(d);
    for (const std::string& name : names) {
        struct stat st {};
        // A link to a folder does not count as a folder here, so the walk cannot circle through
        // links.
        bool is_dir =
            fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        if (is_dir && w.recursive) {
            int child = openat(here, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                refuse(w.refused, named + name, std::strerror(errno));
            else
                scan(w, child, shown + name + "/", named + name + "/");
        } else if (has_report_extension(name)) {
            read_one(w, here, name, shown + name, named + name);
        }
    }
    closedir(d);
}

} // namespace

void collect_reports(const std::vector<std::string>& args, bool recursive, const report_sink& sink,
                     std::vector<refused_file>& refused) {
    walk w{recursive, sink, refused};
    for (const std::string& arg : args) {
        struct stat st {};
        // Unlike entries found in a walk, an argument that is a link is followed.
        if (stat(arg.c_str(), &st) != 0) {
            refuse(refused, arg, std::strerror(errno));
        } else if (S_ISDIR(st.st_mode)) {
            int fd = open(arg.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                refuse(refused, arg, std::strerror(errno));
            else
                scan(w, fd, "", joined(arg, ""));
        } else {
            // A file named outright is read whatever its extension.
            read_one(w, AT_FDCWD, arg, arg, arg);
        }
    }
}

int16_t read_report_file(int dir, const char* name, report_record* out, std::time_t* taken,
                         read_failure* why) {
    // The extra byte shows when a file is over the limit. The buffer is shared by all calls, so
    // two must not run at once.
    static char buffer[REPORT_FILE_MAX + 1];
    why->line = 0;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the type is checked only
    // afterwards.
    int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    *taken = st.st_mtime;
    size_t got = 0;
    // A read may return less than asked, so it repeats until end of file or a full buffer.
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
    // Catches a file that grew after its size was checked.
    if (refusal == nullptr && got > REPORT_FILE_MAX)
        refusal = "larger than 64 KB, not a report";
    if (refusal != nullptr) {
        std::snprintf(why->reason, sizeof why->reason, "%s", refusal);
        return 0;
    }
    return parse_report(buffer, got, out, why);
}
