// Disk BIOS (interrupt 13h) of the stand-in PC for the two diskette drives.
// Drive 0 (A:) and drive 1 (B:) are the directories named by TARVIK_DRIVE_A and
// TARVIK_DRIVE_B; a directory has no sectors, so each service answers the
// question it stands for:
//   00h reset      always succeeds
//   01h status     the status of the last operation
//   02h read       80h "no diskette" when the drive is unmapped or its
//                  directory cannot be reached (missing, not a directory);
//                  else success, also for a directory that may not be
//                  listed, which a save never needs (the sector reads as
//                  zeros)
//   03h write      creates and removes an empty probe file in the directory:
//                  03h "write protected" when the directory cannot be written
//                  (read-only file system, no permission), 80h when it is
//                  gone, 04h for any other failure. A full disk passes, as a
//                  full diskette passes the rewrite of a sector.
//   04h verify     as read
// Any other drive number answers 80h; an unknown service answers 01h.
#pragma once

#include <cstdint>

constexpr int DISK_SECTOR_BYTES = 512;

constexpr uint8_t DISK_RESET = 0x00;
constexpr uint8_t DISK_STATUS = 0x01;
constexpr uint8_t DISK_READ = 0x02;
constexpr uint8_t DISK_WRITE = 0x03;
constexpr uint8_t DISK_VERIFY = 0x04;

struct disk_request {
    int16_t drive; // the BIOS takes the low byte
    int16_t head;
    int16_t track;
    int16_t sector;
    int16_t count;
    uint8_t* buffer; // count * 512 bytes
};

// AH = service, the registers from `request`; returns the status byte (AH).
uint8_t bios_disk(uint8_t service, const disk_request& request);

// The services called since the last clear, oldest first (at most 32 kept):
// how the checks drive the BIOS can be seen from outside.
const uint8_t* bios_disk_log(int* count);
void bios_disk_log_clear();
