// The report text: the heading, the column headings, and for every question
// its topic, command, verdict and the answer as typed. The one external format
// the program writes.
#pragma once

#include <cstdint>

// The stream for the printer; any other value is a handle of the file services.
constexpr int16_t PRINTER_STREAM = -1;

// Writes the report to `stream` with "\n" line ends (the file services turn
// them into CR LF; the printer gets them as they are). 1 when every part was
// taken.
int16_t write_report_text(int16_t stream, const char* header);
