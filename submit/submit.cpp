// The checks and the placing of one report in a class folder, with its
// line in the submission log. The report is written unnamed (O_TMPFILE) or
// under a random dot-name no DOS name can take, then given its name with a
// call that fails on a name already there; every catchable signal waits
// until the report is either in place with its log line or gone.
#include "submit/submit.h"

#include "platform/submit_codes.h"
#include "questions/judging.h"
#include "report/report_reader.h"
#include "report/submission_log.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t REPORT_MODE = 0640;
// Every account's submission appends to the one log, through the group: the
// group may write it, others nothing.
constexpr mode_t LOG_MODE = 0660;

bool name_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 128 || (u > 32 && u < 127 && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr);
}

std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A file of ours that is not yet the report: unnamed (`temp` empty) or
// under the temporary name `temp`.
struct pending {
    int fd = -1;
    char temp[40] = "";
};

int open_pending(int dir, pending& p) {
    p.fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, REPORT_MODE);
    if (p.fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return p.fd;
    for (int attempt = 0; attempt < 20; ++attempt) {
        unsigned long long r = 0;
        if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
            return -1;
        std::snprintf(p.temp, sizeof p.temp, ".tarvik-submit-%016llx", r);
        p.fd = openat(dir, p.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (p.fd >= 0 || errno != EEXIST)
            break;
    }
    if (p.fd < 0)
        p.temp[0] = '\0';
    return p.fd;
}

void drop_pending(int dir, pending& p) {
    if (p.fd >= 0)
        close(p.fd);
    if (p.temp[0] != '\0')
        unlinkat(dir, p.temp, 0);
}

bool write_all(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// A file system that cannot sync at all has still been given every byte.
bool synced(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

// 0 once the report is in place as `name`; EEXIST when that name is taken
// (a link planted there included: nothing is followed); another errno else.
int name_pending(int dir, pending& p, const char* name) {
    if (p.temp[0] == '\0') {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", p.fd);
        if (linkat(AT_FDCWD, self, dir, name, AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // Without /proc: the direct form, which some kernels grant only to root.
        if (errno == ENOENT && linkat(p.fd, "", dir, name, AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }
    if (renameat2(dir, p.temp, dir, name, RENAME_NOREPLACE) == 0) {
        p.temp[0] = '\0';
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    return linkat(dir, p.temp, dir, name, 0) == 0 ? 0 : errno;
}

// The log, open for appending; -1 and the reason when it cannot be.
int open_log(int dir, gid_t group, std::string* why) {
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(dir, SUBMISSION_LOG_NAME, FLAGS | O_CREAT | O_EXCL, LOG_MODE);
    bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = openat(dir, SUBMISSION_LOG_NAME, FLAGS);
    if (fd < 0) {
        *why = reason("the log cannot be opened");
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "the log is not a regular file";
        close(fd);
        return -1;
    }
    if (made && (fchown(fd, static_cast<uid_t>(-1), group) != 0 || fchmod(fd, LOG_MODE) != 0)) {
        *why = reason("the log cannot be given its group and mode");
        close(fd);
        return -1;
    }
    return fd;
}

// The report is written, given its group and mode and named; SUBMIT_SAVED,
// or the code of what stopped it with nothing left behind.
int place_report(const submission& s, std::string* why) {
    pending p;
    if (open_pending(s.dir, p) < 0) {
        *why = reason("no file can be made in the class folder");
        return SUBMIT_FOLDER_UNUSABLE;
    }
    int code = SUBMIT_FOLDER_UNUSABLE;
    if (!write_all(p.fd, s.bytes, s.size) || !synced(p.fd))
        *why = reason("the report cannot be written");
    else if (fchown(p.fd, static_cast<uid_t>(-1), s.group) != 0 || fchmod(p.fd, REPORT_MODE) != 0)
        *why = reason("the report cannot be given its group and mode");
    else if (int error = name_pending(s.dir, p, s.name); error == EEXIST) {
        *why = "a file of that name is in the class folder";
        code = SUBMIT_NAME_TAKEN;
    } else if (error != 0) {
        errno = error;
        *why = reason("the report cannot be named");
    } else {
        code = SUBMIT_SAVED;
    }
    drop_pending(s.dir, p);
    return code;
}

void sync_folder(int dir) {
    int d = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
}

} // namespace

int16_t submit_name_ok(const char* name) {
    size_t n = std::strlen(name);
    const char* dot = std::strchr(name, '.');
    size_t base = dot != nullptr ? static_cast<size_t>(dot - name) : n;
    size_t ext = dot != nullptr ? n - base - 1 : 0;
    if (base < 1 || base > 8 || ext > 3 || (dot != nullptr && ext == 0))
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (name + i != dot && !name_char(name[i]))
            return 0;
    return 1;
}

int16_t submit_read_report(const char* bytes, size_t size, int16_t* total, std::string* why) {
    if (size > REPORT_FILE_MAX) {
        *why = "the input is larger than any report";
        return 0;
    }
    report_record record;
    read_failure failure;
    if (parse_report(bytes, size, &record, &failure) == 0) {
        *why = "not a report";
        if (failure.line > 0)
            *why += " (line " + std::to_string(failure.line) + ": " + failure.reason + ")";
        else
            *why += std::string(" (") + failure.reason + ")";
        return 0;
    }
    if (record.printed != 0) {
        *why = "a printed report, not a saved one";
        return 0;
    }
    *total = 0;
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        *total = static_cast<int16_t>(*total +
                                      judge_answer(static_cast<int16_t>(q), record.answers[q - 1]));
    return 1;
}

int submit_check_folder(int dir, gid_t group, std::string* why) {
    struct stat st;
    if (fstat(dir, &st) != 0) {
        *why = reason("the class folder cannot be examined");
        return SUBMIT_FOLDER_UNUSABLE;
    }
    if (!S_ISDIR(st.st_mode))
        *why = "the class folder is not a folder";
    else if (st.st_gid != group)
        *why = std::string("the class folder is not in group ") + SUBMIT_GROUP;
    else if ((st.st_mode & 0007) != 0)
        *why = "others than its owner and group may reach the class folder";
    else
        return SUBMIT_SAVED;
    return SUBMIT_FOLDER_UNUSABLE;
}

int submit_report(const submission& s, std::string* why) {
    submission_line entry{s.time, s.account, static_cast<uint32_t>(s.uid),
                          s.name, s.total,   sha256_hex(std::string_view(s.bytes, s.size))};
    std::string line = format_submission_line(entry);
    if (line.empty()) {
        *why = "the log line cannot be made (account " + s.account + ")";
        return SUBMIT_LOG_UNUSABLE;
    }
    // From here to the end a signal waits: the report is either in place
    // with its log line, or nothing of it is left.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int code = SUBMIT_LOG_UNUSABLE;
    int log = open_log(s.dir, s.group, why);
    if (log >= 0) {
        code = place_report(s, why);
        if (code == SUBMIT_SAVED && (!write_all(log, line.data(), line.size()) || !synced(log))) {
            *why = reason("the log cannot be written, so the report was not kept");
            unlinkat(s.dir, s.name, 0);
            code = SUBMIT_LOG_UNUSABLE;
        }
        close(log);
        if (code == SUBMIT_SAVED)
            sync_folder(s.dir);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return code;
}
