// The submission program's input: a file name on the first line, then the
// report's bytes. What it refuses has a reason; a name it takes is a plain
// 8.3 one; a report it takes is saved in a scratch class folder byte for
// byte, with a log line that reads back with the report's digest and a
// total of 0 to 20, and a second save of that name is refused.
#include "platform/submit_codes.h"
#include "report/submission_log.h"
#include "submit/submit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

char scratch_path[] = "/tmp/tarvik-submit-fuzz-XXXXXX";

// Made at the first report taken, removed (empty) at the end of the run.
int scratch_folder() {
    static int dir = [] {
        if (mkdtemp(scratch_path) == nullptr)
            std::abort();
        std::atexit([] { rmdir(scratch_path); });
        return open(scratch_path, O_PATH | O_DIRECTORY);
    }();
    return dir;
}

std::string read_back(int dir, const char* name) {
    std::string text;
    int fd = openat(dir, name, O_RDONLY);
    char buf[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    if (end == std::string::npos)
        return 0;
    std::string name = input.substr(0, end), report = input.substr(end + 1);
    // The name comes as a program argument, which holds no NUL.
    if (name.find('\0') != std::string::npos || submit_name_ok(name.c_str()) == 0)
        return 0;
    if (name.size() > 12 || name[0] == '.' || name.find('/') != std::string::npos)
        __builtin_trap();
    int16_t total = -1;
    std::string why;
    if (submit_read_report(report.data(), report.size(), &total, &why) == 0) {
        if (why.empty())
            __builtin_trap();
        return 0;
    }
    if (total < 0 || total > 20)
        __builtin_trap();
    int dir = scratch_folder();
    submission s{dir, getegid(), name.c_str(), report.data(), report.size(), total, "fuzz", 1, 0};
    if (submit_report(s, &why) != SUBMIT_SAVED || read_back(dir, name.c_str()) != report)
        __builtin_trap();
    submission_line line;
    std::string log = read_back(dir, SUBMISSION_LOG_NAME);
    if (log.empty() ||
        parse_submission_line(std::string_view(log).substr(0, log.size() - 1), &line) == 0 ||
        line.sha256 != sha256_hex(report) || line.total != total || line.file != name)
        __builtin_trap();
    if (submit_report(s, &why) != SUBMIT_NAME_TAKEN)
        __builtin_trap();
    unlinkat(dir, name.c_str(), 0);
    unlinkat(dir, SUBMISSION_LOG_NAME, 0);
    return 0;
}
