// What the quiz and the submission program agree on: the program's name, the
// system group it runs with, and its exit codes, one for each outcome of a
// save into the class folder.
#pragma once

constexpr const char* SUBMIT_PROGRAM = "tarvik-submit";
constexpr const char* SUBMIT_GROUP = "tarvik";

constexpr int SUBMIT_SAVED = 0;
constexpr int SUBMIT_NAME_TAKEN = 1; // a file of that name is in the folder; nothing changed
constexpr int SUBMIT_FOLDER_UNUSABLE =
    2;                                  // TARVIK_CLASS is no class folder, or it cannot be written
constexpr int SUBMIT_INPUT_REFUSED = 3; // no report, too large, a bad name or arguments
constexpr int SUBMIT_LOG_UNUSABLE = 4;  // the log could not be written; the report was not kept
constexpr int SUBMIT_ACCOUNT_REFUSED = 5; // an account named by any caller but the web service's

// The setting through which the web service's quiz names the account a
// report is saved for (the account its login proxy vouched for).
constexpr const char* SUBMIT_ACCOUNT_SETTING = "TARVIK_WEB_ACCOUNT";
