// Questions 11 to 20: from showing QUIZ.DOC to setting the variable WP, with
// the diskette work in between. Question 17 asks for a key, not a line, and
// runs its own middle part around the shared frame and pause.
#include "console/command_line.h"
#include "console/screen.h"
#include "platform/function_key_note.h"
#include "questions/answers.h"
#include "questions/flow.h"
#include "questions/judging.h"
#include "questions/questions.h"
#include "questions/screen_scheme.h"

#include <cstdio>
#include <cstring>

namespace {

// What CHKDSK A: reports on the fresh diskette: the response of question 16 and
// the screen that question 17 starts from.
constexpr screen_line DISK_CHECK_BLOCK[] = {
    {3, 1, "Volume Serial Number is 2C42-1CDC"},
    {5, 1, "   1457664 bytes total disk space"},
    {6, 1, "   1457664 bytes available on disk"},
    {8, 1, "       512 bytes in each allocation unit"},
    {9, 1, "      2847 total allocation units on disk"},
    {10, 1, "      2847 available allocation units on disk"},
    {12, 1, "    655360 total bytes memory"},
    {13, 1, "    420176 bytes free"},
    {15, 1, "C:\\>"},
};

// --- Question 11: show a file on the screen

const question_def QUESTION_11 = {
    .prompt = "C:\\QUIZ>",
    .prompt_row = 2,
    .task = {"Using a common DOS command, print out the contents of the file QUIZ.DOC to",
             "the screen.  The file is in the current directory."},
    .line_type = 0,
    .response = {{3, 1, "This is a test file for use with the Tarvik program."},
                 {4, 1, "END OF FILE!"},
                 {6, 1, "C:\\QUIZ>"}},
};

// --- Question 12: delete a file

const question_def QUESTION_12 = {
    .prompt = "C:\\QUIZ>",
    .prompt_row = 2,
    .task = {"Delete the file QUIZ.DOC from the current directory."},
    .line_type = 0,
    .response = {{4, 1, "C:\\QUIZ>"}},
};

// --- Question 13: back to the root directory

const question_def QUESTION_13 = {
    .prompt = "C:\\QUIZ>",
    .prompt_row = 2,
    .task = {"You are currently in the QUIZ directory.  Change your current directory",
             "to the root (top) directory."},
    .line_type = 0,
    .response = {{4, 1, "C:\\>"}},
};

// --- Question 14: remove a directory

const question_def QUESTION_14 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"You are currently in the root directory.  The directory QUIZ is no longer",
             "needed.  Issue the DOS command to delete the QUIZ directory."},
    .line_type = 0,
    .response = {{4, 1, "C:\\>"}},
};

// --- Question 15: format a diskette

const question_def QUESTION_15 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Enter the command to format a diskette in drive A.  Do not enter any special",
             "switches - you wish to format the diskette at the default level.  Assume",
             "that DOS can find the command file in your PATH."},
    .line_type = 0,
    .response = {{3, 1, "Insert new diskette for drive A:"},
                 {4, 1, "and press ENTER when ready..."}},
};

// --- Question 16: check a diskette

void show_disk_check() {
    draw_lines(DISK_CHECK_BLOCK);
}

const question_def QUESTION_16 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Now that the diskette is formatted, enter the command to check the diskette",
             "in drive A to make sure that there are no problems with it.  Assume that DOS",
             "can find the command file in your PATH."},
    .line_type = 0,
};

// --- Question 17: repeat the last command

// The line expects F3; ANSWER_JUDGING judges the note it stores for the key.
const question_def QUESTION_17 = {
    .earlier_command = "C:\\> CHKDSK A:",
    .prompt = "C:\\>",
    .prompt_row = 15,
    .task = {"You wish to repeat the command you just typed in.  Press the DOS key that",
             "will repeat the last command typed."},
    .line_type = LINE_FUNCTION_KEY + 3, // F3 repeats the last command
};

// --- Question 18: copy a diskette

const question_def QUESTION_18 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Assume that you have two floppy diskette drives, and they are both of the same",
             "type.  Type in the command to copy an image of the diskette in drive A to",
             "the diskette in drive B.  Though not required by DOS, for quiz purposes, be",
             "sure to specify both drives on the command line."},
    .line_type = 0,
    .response = {{4, 1, "Insert SOURCE diskette in drive A:"},
                 {6, 1, "Insert TARGET diskette in drive B:"},
                 {8, 1, "Press any key to continue . . ."}},
};

// --- Question 19: show the environment

const question_def QUESTION_19 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Type in the command that will show you all of your DOS environment",
             "variables (such as PATH and COMSPEC)."},
    .line_type = 0,
    .response = {{3, 1, "PROMPT=$P$G"},
                 {4, 1, "PATH=C:\\;C:\\DOS;C:\\WP;"},
                 {5, 1, "DIRCMD=/ON"},
                 {6, 1, "COMSPEC=C:\\COMMAND.COM"},
                 {8, 1, "C:\\>"}},
};

// --- Question 20: set an environment variable

const question_def QUESTION_20 = {
    .prompt = "C:\\>",
    .prompt_row = 2,
    .task = {"Type in the command to set the DOS environment variable WP to C:\\WP."},
    .line_type = 0,
    .response = {{4, 1, "C:\\>"}},
};

} // namespace

int16_t question_11(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_11, {}, a, l, q);
}
int16_t question_12(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_12, {}, a, l, q);
}
int16_t question_13(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_13, {}, a, l, q);
}
int16_t question_14(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_14, {}, a, l, q);
}
int16_t question_15(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_15, {}, a, l, q);
}
int16_t question_16(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_16, {.respond = show_disk_check}, a, l, q);
}

// The answer is a key: F3 recalls the last command after the prompt. The line
// is judged as stored: what the editor left, or the note for F3.
int16_t question_17(int16_t a, int16_t l, int16_t q) {
    const question_def& d = QUESTION_17;
    pose_question(d, {.earlier_output = DISK_CHECK_BLOCK}, a, l, q);
    if (edit_answer(d, a) == LINE_EXPECTED_KEY) {
        // Whatever was typed before F3 goes; the recalled command takes its place.
        int16_t col = answer_column(d);
        paint_strip(screen_scheme.quiz_page, DOS_BG, d.prompt_row, col, 1, ANSWER_CELLS);
        write_at(screen_scheme.quiz_page, DOS_FG, DOS_BG, d.prompt_row, col, "CHKDSK A:");
        function_key_note(answer_lines[a], sizeof answer_lines[a], 3);
    }
    pass_flags[a] = judge_answer(static_cast<int16_t>(a + 1), answer_lines[a]);
    return end_question();
}

int16_t question_18(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_18, {}, a, l, q);
}
int16_t question_19(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_19, {}, a, l, q);
}
int16_t question_20(int16_t a, int16_t l, int16_t q) {
    return run_question(QUESTION_20, {}, a, l, q);
}

const question_handler QUESTION_HANDLERS[QUESTION_COUNT] = {
    question_01, question_02, question_03, question_04, question_05, question_06, question_07,
    question_08, question_09, question_10, question_11, question_12, question_13, question_14,
    question_15, question_16, question_17, question_18, question_19, question_20};
