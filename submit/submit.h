// Putting one report into a class folder: the checks of the file name, the
// report's bytes and the folder, the report put in place without replacing
// anything, and its line in the submission log. The program's entry point
// (submit/main.cpp) gathers what these take from the system and the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>

// 1 when `name` is a plain DOS 8.3 file name: one to eight characters, then
// at most a dot and one to three, none of them a blank, a control character,
// DEL or one of " * + , . / : ; < = > ? [ \ ] |. So no folder, no "..", no
// leading dot.
int16_t submit_name_ok(const char* name);

// 1 when `bytes` are one whole report; its total then in `total`, judged
// again answer by answer (the verdicts a report states are the writer's
// word). 0 and the reason in `why` otherwise.
int16_t submit_read_report(const char* bytes, size_t size, int16_t* total, std::string* why);

// SUBMIT_SAVED when the folder open as `dir` may take reports: a folder in
// group `group` that others can neither read, write nor search; else
// SUBMIT_FOLDER_UNUSABLE and the reason in `why`.
int submit_check_folder(int dir, gid_t group, std::string* why);

struct submission {
    int dir;     // the class folder, checked
    gid_t group; // the class folder's group
    const char* name;
    const char* bytes;
    size_t size;
    int16_t total;
    std::string account;
    uid_t uid;
    std::time_t time;
};

// Puts the report in place as s.name, mode 0640 in s.group, and appends its
// log line; one of the SUBMIT_* codes, the reason in `why` unless saved.
// Nothing is left behind unless saved: no temporary file, and no report
// without its log line.
int submit_report(const submission& s, std::string* why);
