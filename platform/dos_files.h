// The DOS file services the report needs, on Linux directories standing in for
// drives: C: is the directory the program was started in (the current drive),
// A: and B: are the directories named by TARVIK_DRIVE_A and TARVIK_DRIVE_B.
//
// Paths are taken as DOS takes them: "\" and "/" separate, "." and ".." stay
// inside the drive, and every name must be a DOS 8.3 name (no forbidden
// characters, no device names). Nothing a typed path holds, symlinks planted in
// the drive included, can reach outside the drive's directory.
#pragma once

#include <cstdint>

constexpr int DOS_DIR_CHARS = 80;
constexpr int DOS_NAME_CHARS = 12; // 8.3

struct dos_path {
    int16_t drive;                 // 0 = A:
    char dir[DOS_DIR_CHARS + 1];   // directories below the drive's root, '/'-joined, may be empty
    char name[DOS_NAME_CHARS + 1]; // the file's name, as typed
};

// 1 when DOS takes `c` in a file name: not a blank, a control character,
// DEL, nor one of " * + , . / : ; < = > ? [ \ ] |.
int16_t dos_name_char(char c);

// 1 when DOS would take `typed` as a file name (drive, directories, 8.3 name),
// with its parts in `out`; 0 otherwise. Touches no file.
int16_t dos_parse_path(const char* typed, dos_path* out);
// The drive `typed` names (0 = A:): its letter's, or the current drive when it
// names none; -1 when what stands before the colon is no drive letter.
int16_t dos_path_drive(const char* typed);

// 1 when an entry of that name exists on the drive; 0 when it does not or the
// path or drive cannot be used.
int16_t dos_file_exists(const char* path);
// Opens a new report file in text mode: a handle of 0 or more, or -1 when the
// name is refused or the file cannot be made, or when a file of that name is
// read-only (no write permission for anyone, or none for us), as DOS's open
// for writing fails on a read-only file. The file appears under its name only
// when dos_file_close succeeds; until then an existing file of that name is
// untouched. Its mode is report_mode_for_directory's for the directory it is
// made in.
// `replace` 1: a file of that name found at the close is replaced; 0: it is
// never replaced, whoever made it and however late.
int16_t dos_file_create(const char* path, int16_t replace);
// Text mode: every "\n" is written as CR LF. 1 when all of it was written.
int16_t dos_file_write(int16_t handle, const char* text);

constexpr int16_t DOS_CLOSE_FAILED = 0;
constexpr int16_t DOS_CLOSE_DONE = 1;
constexpr int16_t DOS_CLOSE_EXISTS = 2;
// Finishes the file and puts it in place under its name. DOS_CLOSE_DONE on
// success; DOS_CLOSE_EXISTS when the file was created with `replace` 0 and a
// file of that name is there (another program may have saved one since the
// existence test); DOS_CLOSE_FAILED when anything written since the create
// failed, the file could not be finished, or a file to be replaced has become
// read-only. Unless done, nothing is left behind and the existing file stays.
int16_t dos_file_close(int16_t handle);

// 1 when a file at `path` is never replaced, whatever the caller's leave:
// C: when it is the class folder (TARVIK_CLASS, platform/class_submit.h),
// where the file services cannot see whether a name is taken, so
// dos_file_exists finds nothing there, and a taken name is found only at
// dos_file_close (DOS_CLOSE_EXISTS). A name with a folder cannot be opened
// there.
int16_t dos_never_replaced(const char* path);

// Who may read a report. A directory with the set-group-ID bit is a class
// folder: many accounts save into it and one group (the instructor's) reads
// what they save. A report made there keeps the directory's group and that
// group may read it (REPORT_MODE_CLASS_FOLDER); anywhere else it is its
// owner's alone (REPORT_MODE_OWNER_ONLY), as it holds a social security
// number. Where the file cannot be given the directory's group, it stays
// its owner's alone.
constexpr uint32_t REPORT_MODE_OWNER_ONLY = 0600;
constexpr uint32_t REPORT_MODE_CLASS_FOLDER = 0640;
uint32_t report_mode_for_directory(uint32_t directory_mode);

// Removes the temporary file of every report still being written, and
// nothing else: a report already in place stays. For every end of the
// program; async-signal-safe, so the signal handlers' own exits call it too.
void dos_remove_unfinished_files();

// Called with the file's name on its drive just before a finished file is put
// in place: the moment another program saving the same name would collide
// with this one. Tests stand in for that program here; nullptr removes it.
using dos_place_hook = void (*)(const char* name);
void dos_set_place_hook(dos_place_hook hook);
