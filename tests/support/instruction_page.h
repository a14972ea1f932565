// The instruction page below its heading as the test taker reads it, by
// screen row: the expected text of the tests that show it.
#pragma once

#include <map>
#include <string>

// Keys are screen rows and values are the text expected there, in the form screen_of takes to
// build a whole page. Rows 8, 14 and 20 have no entry because they are the blank lines between
// paragraphs, and screen_of leaves a row empty when its key is missing. Rows 1 and 2 have none
// either, so a test that compares the full page has to add them. Spacing counts too, such as the
// two blanks after a full stop.
inline const std::map<int, std::string> INSTRUCTION_PAGE = {
    {3, "The Tarvik is designed to test your knowledge of both Basic and Advanced"},
    {4, "DOS commands.  Tarvik tests commands from DOS versions 2.11 and"},
    {5, "above.  The responses given by commands the user types in will be"},
    {6, "from MS-DOS Ver 5.0.  Previous versions of MS-DOS and PC-DOS will have the"},
    {7, "same commands and, at the very least, similar command response."},
    {9, "Tarvik will not tell you until the quiz is over what your score is."},
    {10, "While taking Tarvik, all standard DOS command-line editing keys are"},
    {11, "available.  You may assume that there was no previous DOS command entered,"},
    {12, "so command recall is not an option.  DOS 5's DOSKEY command is also not"},
    {13, "available.  All questions in Tarvik ask you to perform one DOS function."},
    {15, "The Tarvik screen is divided into two parts - a DOS section, where you"},
    {16, "will type your commands and see responses, and a message section, which is"},
    {17, "below the DOS section and tells you what action you are to take.  A running"},
    {18, "total of how many questions you have answered, how many remain, and which"},
    {19, "question you are on currently will appear in the message section."},
    {21, "There is no time limit to Tarvik.  There are no outside resources"},
    {22, "permitted.  Good Luck!"},
};
