// The printer of the stand-in PC: the status of LPT1 (interrupt 17h function
// 02h) and the standard printer stream PRN, both on the system's print
// spooler (CUPS). The printer is the default destination, or the one named by
// TARVIK_PRINTER; the spooler is the one libcups finds (CUPS_SERVER, the
// client.conf, or the local scheduler).
#pragma once

#include <cstddef>
#include <cstdint>

// Status bits as the printer BIOS reports them.
constexpr uint8_t PRINTER_TIMED_OUT = 0x01;
constexpr uint8_t PRINTER_IO_ERROR = 0x08;
constexpr uint8_t PRINTER_SELECTED = 0x10;
constexpr uint8_t PRINTER_OUT_OF_PAPER = 0x20;
constexpr uint8_t PRINTER_NOT_BUSY = 0x80;

// Interrupt 17h, AH = 02h, DX = port (0 = LPT1): the status byte.
uint8_t bios_printer_status(int16_t port);

// PRN: bytes go out exactly as written, without line-end translation. They
// are held until prn_flush, which hands them to the spooler as one raw job.
// 1 when the bytes were taken; 0 when the stream's buffer is full (the job is
// then refused at the flush).
int16_t prn_write(const char* bytes, size_t n);
// Sends what was written since the last flush as one job. 1 when the spooler
// accepted it; 0 when it refused it or could not be reached. The stream is
// empty again afterwards either way.
int16_t prn_flush();
