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

// 1 when DOS would take `typed` as a file name (drive, directories, 8.3 name),
// with its parts in `out`; 0 otherwise. Touches no file.
int16_t dos_parse_path(const char* typed, dos_path* out);

// 1 when an entry of that name exists on the drive; 0 when it does not or the
// path or drive cannot be used.
int16_t dos_file_exists(const char* path);
// Opens a new report file in text mode: a handle of 0 or more, or -1 when the
// name is refused or the file cannot be made. The file appears under its name
// only when dos_file_close succeeds; until then an existing file of that name
// is untouched. The file is readable and writable by its owner only.
int16_t dos_file_create(const char* path);
// Text mode: every "\n" is written as CR LF. 1 when all of it was written.
int16_t dos_file_write(int16_t handle, const char* text);
// Finishes the file and puts it in place under its name, replacing an older
// one. 1 on success; 0 when anything written since the create failed or the
// file could not be finished, and then nothing is left behind.
int16_t dos_file_close(int16_t handle);
