// tarvik-submit: set-group-ID to the class folder's group, it puts one
// report from its standard input into the class folder TARVIK_CLASS under
// the name it is given, and logs it. It trusts nothing of its caller but the
// real user ID the kernel gives it: the environment is cleared once the
// folder's name is taken from it, and no locale, no link and no name but a
// plain DOS one is used.
#include "platform/submit_codes.h"
#include "report/report_reader.h"
#include "submit/submit.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TARVIK_ADDRESS_SANITIZER
// In the sanitizer builds only: the leak checker cannot inspect a
// set-group-ID process (the kernel makes it undumpable, as it must stay) and
// would end every run with an error of its own.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

constexpr const char HELP_TEXT[] =
    "Usage: tarvik-submit [--account ACCOUNT] NAME < REPORT\n"
    "  or:  tarvik-submit --help | --version\n"
    "Puts the report read on standard input into the class folder named by\n"
    "TARVIK_CLASS as the new file NAME, mode 0640 in group tarvik, and appends\n"
    "its line to the folder's .tarvik-log. The quiz runs it for every save to C:\n"
    "when TARVIK_CLASS is set. NAME is a plain DOS 8.3 name; a file of that name\n"
    "is never replaced.\n"
    "The report is saved for the account that runs this program; only the web\n"
    "service's account (" TARVIK_WEB_ACCOUNT ") may name another with --account,\n"
    "the account its login proxy vouched for.\n"
    "\n"
    "Exit status:\n"
    "  0  the report was saved and logged (or --help, --version)\n"
    "  1  a file of that name is in the class folder; nothing was changed\n"
    "  2  the class folder cannot be used: TARVIK_CLASS unset, no folder, a link,\n"
    "     not in group tarvik, open to others, or it cannot be written (full)\n"
    "  3  the input was refused: not a saved report, larger than 64 KB, or NAME is\n"
    "     no plain DOS 8.3 name\n"
    "  4  the log cannot be written; the report was not kept\n"
    "  5  --account given by another account than " TARVIK_WEB_ACCOUNT ", or no account\n"
    "     name; nothing was changed\n";

// Standard input, output and error are open, so that no file this program
// opens can take one of their numbers.
void keep_standard_files() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDWR);
}

int refuse(int code, const std::string& why) {
    std::fprintf(stderr, "tarvik-submit: %s\n", why.c_str());
    return code;
}

// Reads at most one byte more than a report may have, so a larger input is
// known as such.
bool read_input(std::vector<char>* bytes) {
    bytes->resize(REPORT_FILE_MAX + 1);
    size_t used = 0;
    while (used < bytes->size()) {
        ssize_t n = read(STDIN_FILENO, bytes->data() + used, bytes->size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    bytes->resize(used);
    return true;
}

// Letters, digits and . _ - (a $ at the end), not starting with -: a name
// that fits a log line's field.
bool plain_account(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || length > 32 || name[0] == '-')
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && !(c == '$' && i + 1 == length))
            return false;
    }
    return true;
}

// Only the web service may say whose report it saves: its login proxy has
// checked the account, and the account is fixed when this program is built.
bool may_name_account(uid_t caller) {
    const passwd* service = getpwnam(TARVIK_WEB_ACCOUNT);
    return service != nullptr && service->pw_uid == caller && caller != 0;
}

// The real user's account name; its number where the account has no name.
std::string account_name(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw != nullptr && pw->pw_name != nullptr && pw->pw_name[0] != '\0'
               ? std::string(pw->pw_name)
               : std::to_string(uid);
}

} // namespace

int main(int argc, char** argv) {
    keep_standard_files();
    // A file size limit the caller set makes the write fail (EFBIG), which
    // is then reported, instead of ending the program by its signal.
    signal(SIGXFSZ, SIG_IGN);
    const char* from_env = std::getenv("TARVIK_CLASS");
    std::string folder = from_env != nullptr ? from_env : "";
    clearenv();

    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(HELP_TEXT, stdout);
        return SUBMIT_SAVED;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("tarvik-submit " TARVIK_VERSION "\n", stdout);
        return SUBMIT_SAVED;
    }
    const char* given_account = nullptr;
    if (argc == 4 && std::strcmp(argv[1], "--account") == 0) {
        given_account = argv[2];
        if (!may_name_account(getuid()) || !plain_account(given_account))
            return refuse(SUBMIT_ACCOUNT_REFUSED,
                          std::string("only the web service's account ") + TARVIK_WEB_ACCOUNT +
                              " may name the account of a report, and only a plain name");
        argv += 2;
        argc -= 2;
    }
    if (argc != 2)
        return refuse(SUBMIT_INPUT_REFUSED,
                      "usage: tarvik-submit [--account ACCOUNT] NAME < REPORT (--help)");
    const char* name = argv[1];
    if (submit_name_ok(name) == 0)
        return refuse(SUBMIT_INPUT_REFUSED, "the name is no plain DOS 8.3 file name");

    std::vector<char> bytes;
    if (!read_input(&bytes))
        return refuse(SUBMIT_INPUT_REFUSED,
                      std::string("cannot read the report: ") + std::strerror(errno));
    submission s{};
    std::string why;
    if (submit_read_report(bytes.data(), bytes.size(), &s.total, &why) == 0)
        return refuse(SUBMIT_INPUT_REFUSED, why);

    if (folder.empty())
        return refuse(SUBMIT_FOLDER_UNUSABLE, "TARVIK_CLASS names no class folder");
    const group* gr = getgrnam(SUBMIT_GROUP);
    if (gr == nullptr)
        return refuse(SUBMIT_FOLDER_UNUSABLE,
                      std::string("there is no group ") + SUBMIT_GROUP + " on this machine");
    s.group = gr->gr_gid;
    s.dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (s.dir < 0)
        return refuse(SUBMIT_FOLDER_UNUSABLE,
                      std::string("TARVIK_CLASS names no folder (links are not followed): ") +
                          std::strerror(errno));
    int code = submit_check_folder(s.dir, s.group, &why);
    if (code != SUBMIT_SAVED)
        return refuse(code, why);

    s.name = name;
    s.bytes = bytes.data();
    s.size = bytes.size();
    s.uid = getuid();
    s.account = given_account != nullptr ? given_account : account_name(s.uid);
    s.time = std::time(nullptr);
    code = submit_report(s, &why);
    if (code != SUBMIT_SAVED)
        return refuse(code, why);
    return SUBMIT_SAVED;
}
