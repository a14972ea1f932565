// The class folder: with TARVIK_CLASS set, drive C: is that folder, which the
// test taker cannot reach. A report saved there is kept in memory and handed
// to the set-group-ID submission program beside the quiz, which puts it in
// place and logs it; the quiz itself never runs with the folder's group.
#pragma once

#include <cstddef>
#include <cstdint>

// Checks at start, before anything is drawn, what the quiz can see of the
// class mode: the submission program beside the quiz, set-group-ID, and
// TARVIK_CLASS naming a folder (not a link) of the program's group that
// others cannot reach. 1 when class mode is usable, or off
// (TARVIK_CLASS unset or empty); 0 and the reason in `why` otherwise.
int16_t class_folder_check(char* why, size_t size);
// 1 once class_folder_check has found class mode on and usable.
int16_t class_folder_active();

// The report being written for the class folder, one at a time. begin: 0
// when one is already being written. append: 0 when the report would not
// fit (a whole report is far smaller).
int16_t class_report_begin();
int16_t class_report_append(const char* bytes, size_t size);
// Hands the report to the submission program as the file `name` and ends
// it: the program's exit code (SUBMIT_* of platform/submit_codes.h), or -1
// when it could not be run or did not end in time (it is then stopped).
int class_report_submit(const char* name);
// Ends a report without handing it over.
void class_report_abandon();

// Tests only: the program class_folder_check looks for instead of the one
// beside the quiz; nullptr goes back to that one.
void class_use_submit_program(const char* path);
