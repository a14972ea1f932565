// The printer of the stand-in PC: the status of LPT1 (interrupt 17h function
// 02h) and the standard printer stream PRN, both on the system's print
// spooler (CUPS). The printer is the default destination, or the one named by
// TARVIK_PRINTER; the spooler is the one libcups finds (CUPS_SERVER, the
// client.conf, or the local scheduler).
//
// The status read and the job that follows it share one wait of a few
// seconds, which ends whatever the spooler does, and the terminal is heard
// meanwhile: a hang-up ends the program, a resize redraws.
#pragma once

#include <cstddef>
#include <cstdint>

// Status bits as the printer BIOS reports them.
constexpr uint8_t PRINTER_TIMED_OUT = 0x01;
constexpr uint8_t PRINTER_IO_ERROR = 0x08;
constexpr uint8_t PRINTER_SELECTED = 0x10;
constexpr uint8_t PRINTER_OUT_OF_PAPER = 0x20;
constexpr uint8_t PRINTER_NOT_BUSY = 0x80;

// Interrupt 17h, AH = 02h, DX = port (0 = LPT1): the status byte. It starts
// the wait that the next prn_flush shares.
uint8_t bios_printer_status(int16_t port);

// PRN: bytes go out exactly as written, without line-end translation. They
// are held until prn_flush, which hands them to the spooler as one text job.
// 1 when the bytes were taken; 0 when the stream's buffer is full (the job is
// then refused at the flush).
int16_t prn_write(const char* bytes, size_t n);
// Sends what was written since the last flush as one job and follows it. 1
// when the job completed or is being printed; 0 when it was refused, the
// spooler could not be reached, or the printer could not take the job in
// time. Such a job is cancelled, so it never comes out later: before the
// wait ends, or, where the spooler does not answer in time, before the next
// job is sent. The stream is empty again afterwards either way.
int16_t prn_flush();
// The printer's status as the last prn_flush found it, in the bits above: why
// a job failed (PRINTER_IO_ERROR for a refused job).
uint8_t prn_status();
