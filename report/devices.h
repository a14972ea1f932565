// Readiness checks of the printer and the diskette drives, asked of the BIOS
// before the report goes out, and the drive a file path names.
#pragma once

#include <cstdint>

constexpr int16_t DISK_TEST_TRACK = 10;
constexpr int16_t DISK_TEST_SECTOR = 1;
constexpr int16_t DISK_RETRY_COUNT = 3;
// The longest message, "Unformatted diskette in drive.", and its terminator.
constexpr int DEVICE_MESSAGE_SIZE = 31;

// The message for a printer status byte, its bits read in the BIOS's order;
// nullptr when none of them is set.
const char* printer_message(uint8_t status);
// 1 when LPT1 is ready; else 0 with the reason in `message`.
int16_t check_printer(char* message);
// 1 when the diskette in `drive` (0 = A:) is ready; `write_test` 0 verifies
// only, 1 adds the write-protect test after a good verify, any other value
// makes it whatever the verify gave. `message` holds the last phase's message.
int16_t check_diskette(int16_t drive, int16_t write_test, char* message);
// The 0-based drive that `path` names, or the current drive; -1 when what
// stands before its colon is no drive letter (the file services refuse it).
int16_t drive_of_path(const char* path);
