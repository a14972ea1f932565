// Texts from report files on their way out. Names, numbers, answers and file
// names were written by test takers, so none reaches a terminal, a page or a
// spreadsheet as anything but text: control bytes, and bytes that are not
// valid UTF-8, are shown as \xNN; a CSV cell that a spreadsheet would take
// for a formula is guarded. Valid UTF-8 is shown as its letters where the
// reader shows them (a UTF-8 locale, the page). The times a report was taken
// are written here too, so the table, the CSV and the page agree.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// Whether shown_text, csv_cell and fitted keep valid UTF-8 as letters: set
// once from the locale (off, the default: every byte above 126 as \xNN).
void show_utf8_letters(bool on);

// Bytes 32 to 126 as they are, valid UTF-8 letters too where they are shown;
// every other byte as \xNN.
std::string shown_text(std::string_view raw);
// `raw` as shown_text shows it in a UTF-8 locale, whatever the locale.
std::string utf8_text(std::string_view raw);
// `raw` for an HTML page in UTF-8: utf8_text with & < > " ' as references.
std::string page_text(std::string_view raw);
// One RFC 4180 cell of `raw`, shown as shown_text does. A cell beginning with
// '=', '+', '-', '@', a tab or a carriage return gets a leading "'", so that a
// spreadsheet shows it as text instead of running it; quoted when it holds a
// comma, a quote, a line end or a blank at either end.
std::string csv_cell(std::string_view raw);
// The terminal columns that `shown` (a text from shown_text) takes.
size_t text_columns(std::string_view shown);
// `shown` in at most `width` columns: cut at its end, or with `keep_end` at
// its start, where "..." stands for what was cut; never inside a letter.
std::string fitted(const std::string& shown, size_t width, bool keep_end = false);

// When a report was taken, in local time to the minute: "2026-12-24 09:15";
// "" for 0 (no report).
std::string taken_minute(std::time_t taken);
// The same to the second in ISO 8601 with its offset from universal time:
// "2026-12-24T09:15:02+01:00"; "" for 0.
std::string taken_iso(std::time_t taken);
