// Questions 1 to 10: from booting on drive A to a copy of TEST.DOC renamed to
// QUIZ.DOC in the new directory C:\QUIZ. Each is a question_def of its screen,
// its input parameters and the DOS response to a right answer, and the hooks
// its handler passes with it: any drawing beyond those texts. Their rules are
// in questions/judging.cpp.
#include "console/screen.h"
#include "control/options.h"
#include "platform/clock.h"
#include "questions/answers.h"
#include "questions/flow.h"
#include "questions/questions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// What DIR shows in the root of C: the response of question 3 and the screen
// that question 4 starts from.
constexpr screen_line LISTING_BLOCK[] = {
    {4, 2, "Volume in drive C is QUIZ_DISK"},
    {5, 2, "Volume Serial Number is 4633-12D3"},
    {6, 1, "Directory of C:\\"},
    {8, 1, "AUTOEXEC BAT      1799 05-30-91   6:17p"},
    {9, 1, "COMMAND  COM     47845 05-30-91  12:00p"},
    {10, 1, "CONFIG   SYS       128 05-30-91  12:09a"},
    {11, 1, "DOC          <DIR>     05-30-91  12:00p"},
    {12, 1, "        4 file(s)      49772 bytes"},
    {13, 1, "                    11618304 bytes free"},
    {15, 1, "C:\\>"},
};

// --- Question 1: log onto drive C

const question_def QUESTION_01 = {
    .prompt = "A>",
    .prompt_row = 2,
    .task = {"Assume you have just booted your computer on Drive A and that there is a",
             "hard drive installed as Drive C.  Log onto Drive C."},
    .line_type = 0,
    .response = {{4, 1, "C>"}},
};

// --- Question 2: set the prompt

const question_def QUESTION_02 = {
    .prompt = "C>",
    .prompt_row = 2,
    .task = {"This C prompt is not very informative.  Set the prompt so that it shows the",
             "current drive and path, and then a greater than ( > ) sign."},
    .line_type = 0,
    .response = {{4, 1, "C:\\>"}},
};

// --- Question 3: directory listing

void show_listing() {
    draw_lines(LISTING_BLOCK);
}

const question_def QUESTION_03 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Type the command that will show you all the files in the current directory.",
             "You want to see a full directory listing.  Do not use any special switches."},
    .line_type = 0,
};

// --- Question 4: clear the screen

// The listing and the typed line go; the new prompt stands at the top.
void clear_dos_section() {
    paint_strip(screen_scheme.quiz_page, DOS_BG, 1, 1, 18, 80);
}

const question_def QUESTION_04 = {
    .earlier_command = "C:\\> DIR",
    .prompt = "C:\\>",
    .prompt_row = 15,
    .task = {"Your screen is pretty cluttered.  Enter the command that will clear", "the screen."},
    .line_type = 0,
    .response = {{2, 1, "C:\\>"}},
};

// --- Question 5: the date

// The local calendar time when the question appeared, so that an answer typed
// after midnight still shows the date the question was posed on.
std::tm date_shown;

// The local zone is whatever the system and the user's TZ say it is.
void read_date() {
    tzset();
    std::time_t now = clock_now();
    if (localtime_r(&now, &date_shown) == nullptr) {
        std::time_t epoch = 0;
        gmtime_r(&epoch, &date_shown);
    }
}

// The weekday comes from a table, so it is English whatever the locale.
void show_date() {
    static constexpr char weekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // A calendar time out of range cannot come from a working clock; the bounds
    // keep the text within its 40 characters all the same.
    int wday = std::clamp(date_shown.tm_wday, 0, 6);
    int month = std::clamp(date_shown.tm_mon + 1, 1, 12);
    int day = std::clamp(date_shown.tm_mday, 1, 31);
    int year = std::clamp(date_shown.tm_year + 1900, 0, 9999);
    char text[40];
    std::snprintf(text, sizeof text, "Current date is %s %02d-%02d-%04d", weekdays[wday], month,
                  day, year);
    write_at(screen_scheme.quiz_page, DOS_FG, DOS_BG, 3, 1, text);
}

const question_def QUESTION_05 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Type in the command that shows you and allows you to change the system date.",
             "Note: You will not be actually changing the date."},
    .line_type = 0,
    .response = {{4, 1, "Enter new date (mm-dd-yy):"}},
};

// --- Question 6: the DOS version

const question_def QUESTION_06 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Type in the command that will show you which version of DOS you are using."},
    .line_type = 0,
    .response = {{4, 1, "MS-DOS Version 5.00"}, {7, 1, "C:\\>"}},
};

// --- Question 7: create a directory

const question_def QUESTION_07 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"You are currently in the root directory.  Create a new directory directly",
             "underneath the root directory.  Call the new directory \"QUIZ\"."},
    .line_type = 0,
    .response = {{4, 1, "C:\\>"}},
};

// --- Question 8: change into the directory

const question_def QUESTION_08 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"You are currently in the root directory.  Change your current directory",
             "to QUIZ, which is directly underneath the root directory."},
    .line_type = 0,
    .response = {{4, 1, "C:\\QUIZ>"}},
};

// --- Question 9: copy a file

const question_def QUESTION_09 = {
    .prompt = "C:\\QUIZ>",
    .prompt_row = 2,
    .task = {"Copy the file called TEST.DOC from the \\DOC directory into your current",
             "directory.  The name of the copied file should also be TEST.DOC.  Perform",
             "the copy without leaving your current directory."},
    .line_type = 0,
    .response = {{3, 9, "1 file(s) copied"}, {5, 1, "C:\\QUIZ>"}},
};

// --- Question 10: rename a file

const question_def QUESTION_10 = {
    .prompt = "C:\\QUIZ>",
    .prompt_row = 2,
    .task = {"Rename the file TEST.DOC in the current directory to QUIZ.DOC.  Do NOT use",
             "the copy command."},
    .line_type = 0,
    .response = {{4, 1, "C:\\QUIZ>"}},
};

} // namespace

int16_t question_01(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_01, {}, a, l, q);
}
int16_t question_02(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_02, {}, a, l, q);
}
int16_t question_03(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_03, {.respond = show_listing}, a, l, q);
}
int16_t question_04(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_04,
                        {.earlier_output = LISTING_BLOCK, .respond = clear_dos_section}, a, l, q);
}
int16_t question_05(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_05, {.after_frame = read_date, .respond = show_date}, a, l, q);
}
int16_t question_06(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_06, {}, a, l, q);
}
int16_t question_07(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_07, {}, a, l, q);
}
int16_t question_08(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_08, {}, a, l, q);
}
int16_t question_09(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_09, {}, a, l, q);
}
int16_t question_10(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_10, {}, a, l, q);
}
