// The diskette services on the drive directories.
#include "platform/disk.h"

#include "platform/backend.h"
#include "platform/dos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint8_t STATUS_OK = 0x00;
constexpr uint8_t STATUS_BAD_COMMAND = 0x01;
constexpr uint8_t STATUS_WRITE_PROTECTED = 0x03;
constexpr uint8_t STATUS_SECTOR_NOT_FOUND = 0x04;
constexpr uint8_t STATUS_NO_DISKETTE = 0x80;

constexpr int LOG_SIZE = 32;

uint8_t last_status = STATUS_OK;
uint8_t log_codes[LOG_SIZE];
int log_count = 0;

// Only the diskette drives A: and B: answer the diskette services. A save
// never lists the directory, so one that may not be read (mode 0333) is no
// empty drive: it is only opened as a path.
int open_drive(int16_t drive) {
    int16_t number = drive & 0xFF;
    const char* dir = number < 2 ? dos_drive_directory(number) : nullptr;
    return dir == nullptr ? -1 : open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

uint8_t read_sectors(const disk_request& r) {
    int dir = open_drive(r.drive);
    if (dir < 0)
        return STATUS_NO_DISKETTE;
    close(dir);
    if (r.buffer != nullptr && r.count > 0)
        std::memset(r.buffer, 0, static_cast<size_t>(r.count) * DISK_SECTOR_BYTES);
    return STATUS_OK;
}

uint8_t write_sectors(const disk_request& r) {
    int dir = open_drive(r.drive);
    if (dir < 0)
        return STATUS_NO_DISKETTE;
    char probe[40];
    std::snprintf(probe, sizeof probe, ".tarvik-probe-%d", static_cast<int>(getpid()));
    uint8_t status = STATUS_OK;
    int fd = openat(dir, probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlinkat(dir, probe, 0);
    } else if (errno == EROFS || errno == EACCES || errno == EPERM) {
        status = STATUS_WRITE_PROTECTED;
    } else if (errno == ENOENT || errno == ENOTDIR) {
        status = STATUS_NO_DISKETTE;
    } else if (errno != ENOSPC && errno != EDQUOT) {
        status = STATUS_SECTOR_NOT_FOUND;
    }
    close(dir);
    return status;
}

} // namespace

uint8_t bios_disk(uint8_t service, const disk_request& request) {
    display_sync(); // a drive can be slow to answer: show the screen as it stands
    if (log_count < LOG_SIZE)
        log_codes[log_count++] = service;
    if (service == DISK_STATUS)
        return last_status;
    bool floppy = (request.drive & 0xFF) < 2;
    switch (service) {
    case DISK_RESET:
        last_status = STATUS_OK;
        break;
    case DISK_READ:
    case DISK_VERIFY:
        last_status = floppy ? read_sectors(request) : STATUS_NO_DISKETTE;
        break;
    case DISK_WRITE:
        last_status = floppy ? write_sectors(request) : STATUS_NO_DISKETTE;
        break;
    default:
        last_status = STATUS_BAD_COMMAND;
        break;
    }
    return last_status;
}

const uint8_t* bios_disk_log(int* count) {
    *count = log_count;
    return log_codes;
}

void bios_disk_log_clear() {
    log_count = 0;
}
