// DOS path mapping on arbitrary typed names. An accepted path names a place
// inside its drive (no "." or ".." left, no empty part), the mapping is
// idempotent (the parts written back as a DOS path map to the same parts),
// and no accepted path, symlinks planted in the drive included, finds the
// file kept just outside the drive's directory.
#include "platform/dos_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Only outside the drive; nothing of this name is ever inside it.
constexpr const char* SECRET = "SECRET.TK";
std::string top;

void remove_top() {
    std::error_code ignored;
    fs::remove_all(top, ignored);
}

// Drive A: with a subdirectory and symlinks that lead out of it, below a
// directory that holds the secret. The working directory (C:) stays as it
// is: libFuzzer reads relative corpus paths after this.
void make_drive() {
    char tmpl[] = "/tmp/tarvik-dos-path-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        std::abort();
    top = tmpl;
    std::atexit(remove_top);
    std::string drive = top + "/drive";
    fs::create_directories(drive + "/SUB/DEEP");
    std::FILE* f = std::fopen((top + "/" + SECRET).c_str(), "w");
    if (f == nullptr)
        std::abort();
    std::fclose(f);
    fs::create_directory_symlink(top, drive + "/OUT");
    fs::create_directory_symlink("..", drive + "/UP");
    fs::create_directory_symlink("../..", drive + "/SUB/UP2");
    fs::create_directory_symlink("/", drive + "/ROOT");
    setenv("TARVIK_DRIVE_A", drive.c_str(), 1);
    unsetenv("TARVIK_DRIVE_B");
}

bool is_part_ok(const char* part, size_t n) {
    if (n == 0 || n > DOS_NAME_CHARS)
        return false;
    if ((n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (part[i] == '/' || part[i] == '\\' || part[i] == '\0' || part[i] == ':')
            return false;
    return true;
}

void check_inside(const dos_path& p) {
    if (p.drive < 0 || p.drive > 25)
        __builtin_trap();
    if (!is_part_ok(p.name, std::strlen(p.name)))
        __builtin_trap();
    const char* d = p.dir;
    while (*d) {
        size_t n = std::strcspn(d, "/");
        if (!is_part_ok(d, n))
            __builtin_trap();
        d += n;
        if (*d == '/' && *++d == '\0')
            __builtin_trap(); // a trailing separator
    }
}

// The parts as a DOS path: drive, root, directories, name.
std::string written_back(const dos_path& p) {
    std::string out(1, static_cast<char>('A' + p.drive));
    out += ":\\";
    for (const char* c = p.dir; *c; ++c)
        out += *c == '/' ? '\\' : *c;
    if (p.dir[0] != '\0')
        out += '\\';
    return out + p.name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_drive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What the 50-cell file-name field can hold, blanks squeezed out or not.
    char typed[51];
    size_t n = size < 50 ? size : 50;
    for (size_t i = 0; i < n; ++i)
        typed[i] = data[i] == 0 ? ' ' : static_cast<char>(data[i]);
    typed[n] = '\0';

    dos_path p{};
    if (!dos_parse_path(typed, &p))
        return 0;
    check_inside(p);

    std::string again = written_back(p);
    dos_path q{};
    if (!dos_parse_path(again.c_str(), &q))
        __builtin_trap();
    if (q.drive != p.drive || std::strcmp(q.dir, p.dir) != 0 || std::strcmp(q.name, p.name) != 0)
        __builtin_trap();
    if (written_back(q) != again)
        __builtin_trap();

    if (p.drive == 0 && dos_file_exists(typed) && std::strcmp(p.name, SECRET) == 0)
        __builtin_trap(); // the secret was reached from inside the drive
    return 0;
}
