// DOS file services on the drive directories: path rules, the existence test,
// and report files written beside their target and put in place under their
// name, replacing a file there only when the caller was given leave to.
#include "platform/dos_files.h"

#include "platform/backend.h"
#include "platform/class_submit.h"
#include "platform/dos.h"
#include "platform/submit_codes.h"
#include "platform/syscalls.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_DEPTH = 40;
constexpr int OPEN_FILES = 4;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool same_word(const char* a, size_t n, const char* b) {
    if (std::strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != b[i])
            return false;
    return true;
}

// DOS reaches its devices under these names whatever the extension.
bool is_device_name(const char* base, size_t n) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (const char* device : devices)
        if (same_word(base, n, device))
            return true;
    return n == 4 && base[3] >= '1' && base[3] <= '9' &&
           (same_word(base, 3, "COM") || same_word(base, 3, "LPT"));
}

// One component of a path: an 8.3 name. Names longer than 8.3 are refused
// rather than cut, so a file is never saved under a name other than the one
// typed. A dot with no extension after it is dropped, as DOS does.
bool take_name(const char* comp, size_t n, char* out) {
    const char* dot = static_cast<const char*>(std::memchr(comp, '.', n));
    size_t base = dot ? static_cast<size_t>(dot - comp) : n;
    size_t ext = dot ? n - base - 1 : 0;
    if (base < 1 || base > 8 || ext > 3)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (comp + i != dot && !dos_name_char(comp[i]))
            return false;
    if (is_device_name(comp, base))
        return false;
    size_t keep = ext == 0 ? base : n;
    std::memcpy(out, comp, keep);
    out[keep] = '\0';
    return true;
}

int open_drive_root(int16_t drive) {
    const char* dir = dos_drive_directory(drive);
    return dir == nullptr ? -1 : open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Without openat2 the walk goes one directory at a time and follows no
// symlink at all, which is stricter but just as closed.
int walk_without_links(int root, const char* rel) {
    int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
    char part[DOS_NAME_CHARS + 1];
    while (fd >= 0 && *rel) {
        size_t n = std::strcspn(rel, "/");
        std::memcpy(part, rel, n);
        part[n] = '\0';
        int next = openat(fd, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
        rel += n + (rel[n] == '/' ? 1 : 0);
    }
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// The directory `rel` below the drive's root; ".." and absolute symlinks
// met on the way are held at that root.
int open_inside(int root, const char* rel) {
    if (*rel == '\0')
        return fcntl(root, F_DUPFD_CLOEXEC, 0);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    long fd = sys_calls.openat2(root, rel, &how, sizeof how);
    // ENOSYS: a kernel without it; EPERM: a container's filter that refuses
    // the calls it does not know.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        return walk_without_links(root, rel);
    return static_cast<int>(fd);
}

// The directory that holds the file of a typed path, and the file's name.
int open_parent(const char* typed, dos_path* path) {
    if (!dos_parse_path(typed, path))
        return -1;
    int root = open_drive_root(path->drive);
    if (root < 0)
        return -1;
    int dir = open_inside(root, path->dir);
    close(root);
    return dir;
}

// `unfinished` is what a signal handler reads: 1 while `temp` names a file
// of ours in `dir`, set only once both are in place and cleared before `dir`
// is closed.
struct report_file {
    bool used;
    bool failed;
    bool replace;
    bool in_class_folder; // held in memory for the submission program
    int dir;
    int fd;
    char temp[40];
    char name[DOS_NAME_CHARS + 1];
    volatile sig_atomic_t unfinished;
};

report_file files[OPEN_FILES];
unsigned temp_serial = 0;
dos_place_hook place_hook = nullptr;

// DOS's read-only attribute: a file nobody may write, or one we may not.
// Root may write anything, so the mode bits count on their own too.
bool read_only_file(int dir, const char* name) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & 0222) == 0 || faccessat(dir, name, W_OK, AT_EACCESS) != 0;
}

// Puts the temporary file in place under its name without replacing a file
// of that name: renameat2's no-replace where the file system has it, else a
// hard link (which fails on an existing name) and the removal of the
// temporary name. A file system with neither (some FUSE and FAT mounts) gets
// the test and the rename, the closest it allows.
int16_t place_without_replacing(int dir, const char* temp, const char* name) {
    if (sys_calls.renameat2(dir, temp, dir, name, RENAME_NOREPLACE) == 0)
        return DOS_CLOSE_DONE;
    if (errno == EEXIST)
        return DOS_CLOSE_EXISTS;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return DOS_CLOSE_FAILED;
    if (sys_calls.linkat(dir, temp, dir, name, 0) == 0) {
        unlinkat(dir, temp, 0);
        return DOS_CLOSE_DONE;
    }
    if (errno == EEXIST)
        return DOS_CLOSE_EXISTS;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return DOS_CLOSE_FAILED;
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return DOS_CLOSE_EXISTS;
    return renameat(dir, temp, dir, name) == 0 ? DOS_CLOSE_DONE : DOS_CLOSE_FAILED;
}

// The mode of report_mode_for_directory, exactly (the umask would take
// the group's read away). In a class folder the file must have the folder's
// group before the group may read it: the kernel gives it where the file
// system keeps that convention, else the change is asked for, and where
// neither works the file stays its owner's alone.
void set_report_mode(int fd, const struct stat& dir) {
    mode_t mode = report_mode_for_directory(dir.st_mode);
    struct stat st;
    if (mode == REPORT_MODE_CLASS_FOLDER &&
        (fstat(fd, &st) != 0 ||
         (st.st_gid != dir.st_gid && fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0)))
        mode = REPORT_MODE_OWNER_ONLY;
    fchmod(fd, mode);
}

// Creates the temporary file with no signal let in between its creation and
// its entry in the table, so that no end of the program can miss it.
int create_temporary(int dir, report_file& f) {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(f.temp, sizeof f.temp, ".tarvik-%d-%u", static_cast<int>(getpid()),
                      temp_serial++);
        fd = openat(dir, f.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    REPORT_MODE_OWNER_ONLY);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    int saved_errno = errno;
    if (fd >= 0) {
        f.dir = dir;
        f.unfinished = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved_errno;
    return fd;
}

bool write_all(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            dos_device_error(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Flushes a file to its device. A file system that cannot sync at all (some
// network and FUSE ones answer EINVAL or ENOSYS) has still been given every
// byte, so that is no failure of the save.
bool synced(int fd) {
    if (fsync(fd) == 0)
        return true;
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP;
}

// The bytes go to the file, or to the report held for the class folder.
bool put_bytes(report_file& f, const char* bytes, size_t n) {
    if (f.in_class_folder)
        return class_report_append(bytes, n) != 0;
    return write_all(f.fd, bytes, n);
}

// C: with TARVIK_CLASS set: the class folder, which the quiz cannot reach.
bool class_folder_path(const dos_path& path) {
    return class_folder_active() != 0 && path.drive == dos_current_drive();
}

// A report for the class folder: a plain name, no folder; no file is made
// until the close hands it over.
int16_t create_in_class_folder(int16_t handle, const dos_path& path) {
    if (path.dir[0] != '\0' || class_report_begin() == 0)
        return -1;
    report_file& f = files[handle];
    f.used = true;
    f.failed = false;
    f.replace = false;
    f.in_class_folder = true;
    f.fd = -1;
    std::strcpy(f.name, path.name);
    return handle;
}

// What the submission program's exit code means for the close.
int16_t close_in_class_folder(report_file& f) {
    int code = f.failed ? -1 : class_report_submit(f.name);
    if (f.failed)
        class_report_abandon();
    f.used = false;
    f.in_class_folder = false;
    if (code == SUBMIT_SAVED)
        return DOS_CLOSE_DONE;
    return code == SUBMIT_NAME_TAKEN ? DOS_CLOSE_EXISTS : DOS_CLOSE_FAILED;
}

report_file* file_of(int16_t handle) {
    if (handle < 0 || handle >= OPEN_FILES || !files[handle].used)
        return nullptr;
    return &files[handle];
}

} // namespace

int16_t dos_path_drive(const char* typed) {
    if (typed[0] == '\0' || typed[1] != ':')
        return dos_current_drive();
    char letter = upper(typed[0]);
    return letter >= 'A' && letter <= 'Z' ? static_cast<int16_t>(letter - 'A') : -1;
}

int16_t dos_parse_path(const char* typed, dos_path* out) {
    const char* p = typed;
    out->drive = dos_path_drive(typed);
    if (out->drive < 0)
        return 0;
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    // Every drive's current directory is its root, so a leading separator
    // changes nothing.
    if (is_separator(*p))
        ++p;

    char dirs[MAX_DEPTH][DOS_NAME_CHARS + 1];
    int depth = 0;
    for (;;) {
        size_t n = 0;
        while (p[n] != '\0' && !is_separator(p[n]))
            ++n;
        bool last = p[n] == '\0';
        if (n == 0 || n > DOS_NAME_CHARS)
            return 0;
        bool dot = n == 1 && p[0] == '.';
        bool dotdot = n == 2 && p[0] == '.' && p[1] == '.';
        if (last) {
            if (dot || dotdot || !take_name(p, n, out->name))
                return 0;
            break;
        }
        if (dotdot) {
            if (depth > 0)
                --depth;
        } else if (!dot) {
            if (depth == MAX_DEPTH || !take_name(p, n, dirs[depth]))
                return 0;
            ++depth;
        }
        p += n + 1;
    }

    size_t used = 0;
    out->dir[0] = '\0';
    for (int i = 0; i < depth; ++i) {
        size_t n = std::strlen(dirs[i]);
        if (used + n + 1 > DOS_DIR_CHARS)
            return 0;
        if (i > 0)
            out->dir[used++] = '/';
        std::memcpy(out->dir + used, dirs[i], n + 1);
        used += n;
    }
    return 1;
}

int16_t dos_file_exists(const char* path) {
    dos_path parts;
    if (dos_parse_path(path, &parts) != 0 && class_folder_path(parts))
        return 0;
    int dir = open_parent(path, &parts);
    if (dir < 0)
        return 0;
    struct stat st;
    int16_t found = fstatat(dir, parts.name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 1 : 0;
    close(dir);
    return found;
}

// Opening, writing and closing can each wait on a slow drive: the terminal
// shows the screen as it stands first.
int16_t dos_file_create(const char* path, int16_t replace) {
    display_sync();
    int16_t handle = 0;
    while (handle < OPEN_FILES && files[handle].used)
        ++handle;
    if (handle == OPEN_FILES)
        return -1;
    dos_path parts;
    if (dos_parse_path(path, &parts) != 0 && class_folder_path(parts))
        return create_in_class_folder(handle, parts);
    int dir = open_parent(path, &parts);
    if (dir < 0)
        return -1;
    struct stat st;
    if ((fstatat(dir, parts.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) ||
        read_only_file(dir, parts.name)) {
        close(dir);
        return -1;
    }
    struct stat dir_st;
    if (fstat(dir, &dir_st) != 0) {
        close(dir);
        return -1;
    }
    // The temporary name starts with a dot, which no DOS name can, so it
    // never meets a file the test taker could name.
    report_file& f = files[handle];
    f.fd = create_temporary(dir, f);
    if (f.fd < 0) {
        dos_device_error(errno);
        close(dir);
        return -1;
    }
    set_report_mode(f.fd, dir_st);
    f.used = true;
    f.failed = false;
    f.replace = replace != 0;
    f.in_class_folder = false;
    std::strcpy(f.name, parts.name);
    return handle;
}

int16_t dos_file_write(int16_t handle, const char* text) {
    report_file* f = file_of(handle);
    if (f == nullptr)
        return 0;
    display_sync();
    char buf[1024];
    size_t n = 0;
    for (const char* c = text; *c && !f->failed; ++c) {
        if (*c == '\n')
            buf[n++] = '\r';
        buf[n++] = *c;
        if (n >= sizeof buf - 2) {
            f->failed = !put_bytes(*f, buf, n);
            n = 0;
        }
    }
    if (n > 0 && !f->failed)
        f->failed = !put_bytes(*f, buf, n);
    return f->failed ? 0 : 1;
}

int16_t dos_file_close(int16_t handle) {
    report_file* f = file_of(handle);
    if (f == nullptr)
        return DOS_CLOSE_FAILED;
    display_sync();
    if (f->in_class_folder)
        return close_in_class_folder(*f);
    bool ok = !f->failed && synced(f->fd);
    if (!f->failed && !ok)
        dos_device_error(errno);
    if (close(f->fd) != 0) {
        if (ok)
            dos_device_error(errno);
        ok = false;
    }
    int16_t result = DOS_CLOSE_FAILED;
    if (ok) {
        if (place_hook != nullptr)
            place_hook(f->name);
        if (!f->replace)
            result = place_without_replacing(f->dir, f->temp, f->name);
        else if (!read_only_file(f->dir, f->name) &&
                 renameat(f->dir, f->temp, f->dir, f->name) == 0)
            result = DOS_CLOSE_DONE;
    }
    if (result == DOS_CLOSE_DONE) {
        // Make the new name itself durable; a failure here loses nothing.
        int d = openat(f->dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            fsync(d);
            close(d);
        }
    } else {
        unlinkat(f->dir, f->temp, 0);
    }
    f->unfinished = 0;
    close(f->dir);
    f->used = false;
    return result;
}

int16_t dos_name_char(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 128)
        return 1;
    return u > 32 && u < 127 && std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr ? 1 : 0;
}

uint32_t report_mode_for_directory(uint32_t directory_mode) {
    return (directory_mode & S_ISGID) != 0 ? REPORT_MODE_CLASS_FOLDER : REPORT_MODE_OWNER_ONLY;
}

// After the report is in place its temporary name is gone, so removing that
// name can never remove the report.
void dos_remove_unfinished_files() {
    for (report_file& f : files)
        if (f.unfinished)
            unlinkat(f.dir, f.temp, 0);
}

int16_t dos_never_replaced(const char* path) {
    dos_path parts;
    return dos_parse_path(path, &parts) != 0 && class_folder_path(parts) ? 1 : 0;
}

void dos_set_place_hook(dos_place_hook hook) {
    place_hook = hook;
}
