// What the DOS section shows, as the expected text of the screen tests: the
// prompt of each question and the row it stands on, and the two pre-drawn
// blocks, the directory listing (questions 3 and 4) and the disk-check report
// (questions 16 and 17), by screen row.
#pragma once

#include <map>
#include <string>

inline std::string prompt_of(int question) {
    if (question == 1)
        return "A>";
    if (question == 2)
        return "C>";
    return question >= 9 && question <= 13 ? "C:\\QUIZ>" : "C:\\>";
}

// Questions 4 and 17 show their prompt below a pre-drawn block.
inline int prompt_row_of(int question) {
    return question == 4 || question == 17 ? 15 : 2;
}

inline const std::map<int, std::string> LISTING = {
    {4, " Volume in drive C is QUIZ_DISK"},
    {5, " Volume Serial Number is 4633-12D3"},
    {6, "Directory of C:\\"},
    {8, "AUTOEXEC BAT      1799 05-30-91   6:17p"},
    {9, "COMMAND  COM     47845 05-30-91  12:00p"},
    {10, "CONFIG   SYS       128 05-30-91  12:09a"},
    {11, "DOC          <DIR>     05-30-91  12:00p"},
    {12, "        4 file(s)      49772 bytes"},
    {13, "                    11618304 bytes free"},
    {15, "C:\\>"},
};

inline const std::map<int, std::string> DISK_CHECK = {
    {3, "Volume Serial Number is 2C42-1CDC"},
    {5, "   1457664 bytes total disk space"},
    {6, "   1457664 bytes available on disk"},
    {8, "       512 bytes in each allocation unit"},
    {9, "      2847 total allocation units on disk"},
    {10, "      2847 available allocation units on disk"},
    {12, "    655360 total bytes memory"},
    {13, "    420176 bytes free"},
    {15, "C:\\>"},
};
