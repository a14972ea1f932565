// Directory walks, file reads and the submission log's checks, with every
// failure turned into a reason.
#include "results/collect.h"

#include "report/report_layout.h"
#include "results/class_records.h"
#include "results/text_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

// Far more than the log of any class: a line is about 140 bytes.
constexpr size_t LOG_MAX = size_t{1} << 30;

void refuse(std::vector<refused_file>& refused, const std::string& path, const char* reason,
            int16_t line = 0) {
    refused_file r{path, {}};
    r.why.line = line;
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
    // Files in the current folder are named without a leading "./". With an empty name, "a" gives
    // the prefix "a/" and "." gives "".
    if (dir == ".")
        return name;
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// A folder's submission log: its lines by the report's name.
struct folder_log {
    bool present = false;
    std::vector<submission_line> lines;
    std::unordered_map<std::string, size_t> by_file;
};

struct file_id {
    dev_t device;
    ino_t inode;
    bool operator<(const file_id& o) const {
        return std::tie(device, inode) < std::tie(o.device, o.inode);
    }
};

struct walk {
    bool recursive;
    const report_sink& sink;
    std::vector<refused_file>& refused;
    std::vector<gone_report>& gone;
    // Each file read that has other links, by the name it was first read under.
    std::map<file_id, std::string> read_before;
    std::map<std::string, folder_log> logs_of_folders; // of the files named themselves
};

// The log in the open directory `dir`, named `named` on standard error; a
// line that is not a log line is named there too and left out. A log that
// cannot be read is named, and the folder taken as having none.
folder_log load_log(walk& w, int dir, const std::string& named) {
    folder_log log;
    int fd = openat(dir, SUBMISSION_LOG_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return log;
    std::string text;
    const char* refusal =
        fd < 0 ? (errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno))
               : read_whole_file(fd, LOG_MAX, "larger than 1 GB, not a submission log", text);
    if (refusal != nullptr) {
        refuse(w.refused, named, refusal);
        return log;
    }
    log.present = true;
    int16_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        number = static_cast<int16_t>(std::min<int>(number + 1, INT16_MAX));
        submission_line entry{};
        if (!parse_submission_line(line, &entry)) {
            refuse(w.refused, named, "not a submission log line", number);
            continue;
        }
        log.by_file[entry.file] = log.lines.size(); // a later line of a name wins
        log.lines.push_back(std::move(entry));
    }
    return log;
}

// The folder's word on `r`, read as `file` and known in the log as `logged`.
void apply_log(taker_record& r, const report_file& file, const std::string& logged,
               const folder_log* log) {
    r.account = account_name(file.owner);
    if (log == nullptr || !log->present)
        return;
    auto at = log->by_file.find(logged);
    if (at == log->by_file.end()) {
        r.trust |= TRUST_NOT_LOGGED;
        return;
    }
    const submission_line& line = log->lines[at->second];
    if (line.time != r.taken)
        set_taken(r, line.time);
    r.account = line.account;
    if (line.sha256 != file.sha256)
        r.trust |= TRUST_CHANGED;
}

// One file of a batch: what to open and how to name it, and what came of it.
struct read_slot {
    std::string name;   // opened in the batch's directory
    std::string logged; // its name in its folder's log
    std::string shown;
    std::string named;
    const char* refusal; // refused by the listing's type, not opened
    int16_t read;
    read_failure why;
    report_file file;
    taker_record record;
};

// Files are read and judged this many at a time, on up to READ_THREADS
// threads (this one among them), each taking the next file; a thread is only
// worth starting for MIN_FILES_PER_THREAD files.
constexpr size_t BATCH_FILES = 1024;
constexpr size_t READ_THREADS = 8;
constexpr size_t MIN_FILES_PER_THREAD = 64;

void read_slots(int dir, std::vector<read_slot>& slots, bool digest) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        report_record report{};
        for (size_t i; (i = next.fetch_add(1)) < slots.size();) {
            read_slot& s = slots[i];
            if (s.refusal != nullptr)
                continue;
            s.read = read_report_file(dir, s.name.c_str(), &report, &s.file, digest, &s.why);
            if (s.read)
                s.record = make_record(s.shown, report, s.file.modified);
        }
    };
    size_t helpers = std::min<size_t>(READ_THREADS, std::thread::hardware_concurrency());
    helpers = std::min(helpers, slots.size() / MIN_FILES_PER_THREAD);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}

// The batch `slots` of directory `dir` read, then handed on in order; emptied.
void flush(walk& w, int dir, std::vector<read_slot>& slots, const folder_log* log) {
    if (slots.empty())
        return;
    read_slots(dir, slots, log != nullptr && log->present);
    for (read_slot& s : slots) {
        if (s.refusal != nullptr) {
            refuse(w.refused, s.named, s.refusal);
            continue;
        }
        if (!s.read) {
            w.refused.push_back({s.named, s.why});
            continue;
        }
        // Only a file with more than one link can be met under another name.
        if (s.file.links > 1) {
            auto [earlier, fresh] =
                w.read_before.emplace(file_id{s.file.device, s.file.inode}, s.named);
            if (!fresh) {
                std::string reason = "the same file as " + earlier->second + ", counted once";
                refuse(w.refused, s.named, reason.c_str());
                continue;
            }
        }
        apply_log(s.record, s.file, s.logged, log);
        w.sink(s.named, std::move(s.record));
    }
    slots.clear();
}

// Why a listing entry of type `type` is no report, without opening it;
// nullptr where it must be opened to tell.
const char* refusal_by_type(unsigned char type) {
    switch (type) {
    case DT_LNK:
        return "a symbolic link, not followed";
    case DT_DIR:
        return "a directory, not a report file";
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
        return "not a regular file";
    default:
        return nullptr;
    }
}

void scan(walk& w, int fd, const std::string& shown, const std::string& named);

// Entry `name` of the open directory `here`, of the listing's type `type`:
// a file joins the batch, a directory is walked after the batch before it.
void visit(walk& w, int here, const std::string& name, unsigned char type, const std::string& shown,
           const std::string& named, const folder_log& log, std::vector<read_slot>& batch) {
    if (type == DT_UNKNOWN && w.recursive) {
        struct stat st {};
        if (fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            type = DT_DIR;
    }
    if (type == DT_DIR && w.recursive) {
        flush(w, here, batch, &log);
        int child = openat(here, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            refuse(w.refused, named + name, std::strerror(errno));
        else
            scan(w, child, shown + name + "/", named + name + "/");
        return;
    }
    if (!has_report_extension(name))
        return;
    batch.push_back({name, name, shown + name, named + name, refusal_by_type(type), 0, {}, {}, {}});
    if (batch.size() == BATCH_FILES)
        flush(w, here, batch, &log);
}

// `fd` is the open directory, closed here; `shown` and `named` end in '/'
// (or are empty for the directory given).
void scan(walk& w, int fd, const std::string& shown, const std::string& named) {
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        refuse(w.refused, named, std::strerror(errno));
        close(fd);
        return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    bool has_log = false;
    errno = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        has_log = has_log || name == SUBMISSION_LOG_NAME;
        if (name != "." && name != "..")
            entries.emplace_back(std::move(name), e->d_type);
        errno = 0;
    }
    if (errno != 0)
        refuse(w.refused, named, std::strerror(errno));
    std::sort(entries.begin(), entries.end());
    int here = dirfd(d);
    folder_log log = has_log ? load_log(w, here, named + SUBMISSION_LOG_NAME) : folder_log{};
    std::vector<read_slot> batch;
    for (const auto& [name, type] : entries)
        visit(w, here, name, type, shown, named, log, batch);
    flush(w, here, batch, &log);
    // Each name's line that counts (the last) whose report is not listed.
    for (size_t i = 0; i < log.lines.size(); ++i) {
        const submission_line& line = log.lines[i];
        auto listed = std::lower_bound(entries.begin(), entries.end(),
                                       std::pair<std::string, unsigned char>(line.file, 0));
        if ((listed == entries.end() || listed->first != line.file) &&
            log.by_file.at(line.file) == i)
            w.gone.push_back({named + line.file, line});
    }
    closedir(d);
}

// The log of the folder holding the file named `arg`, read once per folder.
const folder_log& log_of_folder(walk& w, const std::string& arg) {
    size_t slash = arg.rfind('/');
    std::string folder = slash == std::string::npos ? "." : arg.substr(0, slash + 1);
    auto [at, fresh] = w.logs_of_folders.try_emplace(folder);
    if (fresh) {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            at->second = load_log(w, fd, joined(folder, SUBMISSION_LOG_NAME));
            close(fd);
        }
    }
    return at->second;
}

} // namespace

void collect_reports(const std::vector<std::string>& args, bool recursive, const report_sink& sink,
                     std::vector<refused_file>& refused, std::vector<gone_report>& gone) {
    walk w{recursive, sink, refused, gone, {}, {}};
    for (const std::string& arg : args) {
        struct stat st {};
        if (stat(arg.c_str(), &st) != 0) {
            refuse(refused, arg, std::strerror(errno));
        } else if (S_ISDIR(st.st_mode)) {
            int fd = open(arg.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                refuse(refused, arg, std::strerror(errno));
            else
                scan(w, fd, "", joined(arg, ""));
        } else {
            size_t slash = arg.rfind('/');
            std::string name = slash == std::string::npos ? arg : arg.substr(slash + 1);
            std::vector<read_slot> one;
            one.push_back({arg, name, arg, arg, nullptr, 0, {}, {}, {}});
            flush(w, AT_FDCWD, one, &log_of_folder(w, arg));
        }
    }
}

int16_t read_report_file(int dir, const char* name, report_record* out, report_file* file,
                         bool digest, read_failure* why) {
    thread_local char buffer[REPORT_FILE_MAX + 1];
    why->line = 0;
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(why->reason, sizeof why->reason, "%s",
                      errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno));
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
    *file = {st.st_mtime, st.st_uid, st.st_dev, st.st_ino, st.st_nlink, {}};
    // Read to the size fstat gave: one read, where a second would only say
    // that the file ends there.
    size_t got = 0;
    while (refusal == nullptr && got < static_cast<size_t>(st.st_size)) {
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
    if (digest)
        file->sha256 = sha256_hex(std::string_view(buffer, got));
    return parse_report(buffer, got, out, why);
}

const std::string& account_name(uid_t uid) {
    static std::unordered_map<uid_t, std::string> names;
    static uid_t last_uid = 0;
    static const std::string* last = nullptr;
    if (last != nullptr && uid == last_uid)
        return *last; // a class folder's reports are mostly one account's or a few
    auto [at, fresh] = names.try_emplace(uid);
    if (fresh) {
        passwd entry{};
        passwd* found = nullptr;
        char text[4096];
        if (getpwuid_r(uid, &entry, text, sizeof text, &found) == 0 && found != nullptr)
            at->second = found->pw_name;
        else
            at->second = std::to_string(uid);
    }
    last_uid = uid;
    last = &at->second;
    return at->second;
}
