// Texts from report files on their way out. Names, numbers, answers and file
// names were written by test takers, so none reaches a terminal or a
// spreadsheet as anything but text: control bytes are shown as \xNN, and a
// CSV cell that a spreadsheet would take for a formula is guarded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes 32 to 126 as they are; every other byte as \xNN.
std::string shown_text(std::string_view raw);
// One RFC 4180 cell of `raw`, shown as shown_text does. A cell beginning with
// '=', '+', '-', '@', a tab or a carriage return gets a leading "'", so that a
// spreadsheet shows it as text instead of running it; quoted when it holds a
// comma, a quote, a line end or a blank at either end.
std::string csv_cell(std::string_view raw);
// `text` (ASCII) in at most `width` columns: cut at its end, or with
// `keep_end` at its start, where "..." stands for what was cut.
std::string fitted(const std::string& text, size_t width, bool keep_end = false);
