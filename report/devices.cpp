// Device readiness checks. They ask the BIOS, not DOS, so that no check can
// meet a DOS critical error, and each answers within the BIOS's own time-outs.
#include "report/devices.h"

#include "platform/disk.h"
#include "platform/dos_files.h"
#include "platform/printer.h"

#include <cstring>

namespace {

const char* verify_message(uint8_t status) {
    switch (status) {
    case 0x00:
        return "No error.";
    case 0x02:
        return "Unformatted diskette in drive.";
    case 0x80:
        return "No diskette in drive.";
    case 0xAA:
        return "Drive not ready.";
    case 0xBB:
        return "Undefined error.";
    default:
        return "Other error.";
    }
}

const char* write_message(uint8_t status) {
    switch (status) {
    case 0x00:
        return "No error.";
    case 0x03:
        return "Diskette is write protected.";
    default:
        return "Other error.";
    }
}

// One operation; after a failure the disk system is reset once and the
// operation tried up to DISK_RETRY_COUNT more times. True on success.
bool with_retries(uint8_t service, const disk_request& request) {
    if (bios_disk(service, request) == 0)
        return true;
    bios_disk(DISK_RESET, request);
    for (int16_t i = 0; i < DISK_RETRY_COUNT; ++i)
        if (bios_disk(service, request) == 0)
            return true;
    return false;
}

} // namespace

const char* printer_message(uint8_t status) {
    if (status & PRINTER_TIMED_OUT)
        return "Printer Timed Out.";
    if (status & PRINTER_OUT_OF_PAPER)
        return "Printer Out of Paper.";
    if (status & PRINTER_IO_ERROR)
        return "I/O Error with Printer.";
    return nullptr;
}

int16_t check_printer(char* message) {
    const char* text = printer_message(bios_printer_status(0));
    if (text == nullptr)
        return 1;
    std::strcpy(message, text);
    return 0;
}

int16_t check_diskette(int16_t drive, int16_t write_test, char* message) {
    uint8_t sector[DISK_SECTOR_BYTES];
    const disk_request request = {drive, 0, DISK_TEST_TRACK, DISK_TEST_SECTOR, 1, sector};

    disk_request work = request;
    with_retries(DISK_VERIFY, work);
    uint8_t verified = bios_disk(DISK_STATUS, work);
    std::strcpy(message, verify_message(verified));
    if (write_test == 0 || (write_test == 1 && verified != 0) || drive < 0 || drive > 1)
        return verified == 0 ? 1 : 0;

    // The sector is written back exactly as it was read, so the diskette's
    // content does not change.
    work = request;
    if (with_retries(DISK_READ, work)) {
        work = request;
        with_retries(DISK_WRITE, work);
    }
    uint8_t written = bios_disk(DISK_STATUS, work);
    std::strcpy(message, write_message(written));
    return written == 0 ? 1 : 0;
}

// The file services' own reading of the drive, so that the check and the
// open never disagree about which drive a name is on.
int16_t drive_of_path(const char* path) {
    return dos_path_drive(path);
}
