// The command line of tarvik-web: its own options, then the quiz's.
#include "web/options.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The defaults named in this text are written out by hand and must be changed together with those
// in web_options and CLASS_OPTIONS.
constexpr const char* USAGE =
    "Usage: tarvik-web [--listen ADDR] [--port N] [--class DIR] [--user USER]\n"
    "                  [--cert DIR | --insecure] [--grace SECONDS]\n"
    "                  [--max-sessions N] [--max-per-client N]\n"
    "                  [--server-user USER] [--page DIR]\n"
    "                  [--login pam [--login-group GROUP] [--pam-service NAME]]\n"
    "                  [--login proxy --trusted-proxy ADDR[,ADDR...]]\n"
    "                  [QUIZ OPTIONS...]\n"
    "  or:  tarvik-web --help | --version\n"
    "Serves the quiz to web browsers at http://ADDR:N/. Every browser session\n"
    "is one quiz on a terminal of its own, run in the class folder, which is\n"
    "where its report is saved.\n"
    "\n"
    "      --listen ADDR       127.0.0.1 (the default) or localhost: this\n"
    "                          machine only; 0.0.0.0: every interface (needs\n"
    "                          --cert or --insecure)\n"
    "      --port N            the port (default 4200)\n"
    "      --class DIR         the class folder (default: the working directory)\n"
    "      --user USER         the user the quiz runs as (default: nobody when\n"
    "                          started as root, else the user who starts it)\n"
    "      --cert DIR          serve HTTPS with DIR/certificate.pem (the key\n"
    "                          and the certificate)\n"
    "      --insecure          allow plain HTTP beyond this machine\n"
    "      --grace SECONDS     how long a quiz waits for its page to come back\n"
    "                          after the connection is lost (default 600)\n"
    "      --max-sessions N    quizzes at once (default 200)\n"
    "      --max-per-client N  quizzes at once from one address (default 3)\n"
    "      --server-user USER  the user the network side runs as when started\n"
    "                          as root (default nobody)\n"
    "      --page DIR          serve the page's files from DIR (default: the\n"
    "                          installed page, share/tarvik/web)\n"
    "      --login pam         each test taker logs in with an account of this\n"
    "                          machine, checked through PAM; the quiz runs as\n"
    "                          that account (needs tarvik-web started as root)\n"
    "      --login proxy       the account is the X-Remote-User header of a\n"
    "                          request from a --trusted-proxy address (an\n"
    "                          authenticating reverse proxy); the quiz runs as\n"
    "                          --user and saves each report for that account\n"
    "      --trusted-proxy ADDR[,ADDR...]\n"
    "                          with --login proxy: the proxies' addresses\n"
    "      --login-group GROUP with --login pam: only members of GROUP may log in\n"
    "      --pam-service NAME  with --login pam: the PAM service (default\n"
    "                          tarvik-web, /etc/pam.d/tarvik-web)\n"
    "      --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "QUIZ OPTIONS are the quiz's own (see tarvik --help); the default is\n"
    "/q /s0 /o1: each report saved at once, never over another.\n"
    "\n"
    "Exit status: 0 --help or --version, or stopped by a signal; 1 nothing to\n"
    "serve with (an unusable class folder, user or certificate folder, a quiz\n"
    "the user cannot run, options the quiz refuses, a port in use); 2 bad usage.\n";

// The class options of a lab: the report saved at once (/s0) and never over
// another test taker's (/o1, which asks for another name instead).
const std::vector<std::string> CLASS_OPTIONS = {"/q", "/s0", "/o1"};

// --name VALUE or --name=VALUE at argv[i]; false when it is another option.
bool option_value(const char* name, char** argv, int argc, int& i, std::string& value) {
    // A matching prefix is not enough: for "--login-group" the name "--login" matches too, but the
    // next character is "-", neither "=" nor the end, so the result is false and the caller goes
    // on to the longer name.
    size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) != 0)
        return false;
    // "--port=" gives an empty value rather than an error; whether empty is allowed is left to the
    // later checks.
    if (argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    if (argv[i][length] != '\0')
        return false;
    if (i + 1 >= argc)
        fail(EXIT_USAGE, std::string("option ") + name + " needs a value");
    // Moves the caller's index onto the value, so its loop steps past both arguments. The value is
    // taken whatever it looks like: "--class --insecure" names a folder "--insecure".
    value = argv[++i];
    return true;
}

int number(const std::string& option, const std::string& text, long low, long high) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would refuse a good number.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, since strtol returns 0 for it with `end` at the terminator,
    // which would pass where `low` is 0. "10x" is refused because `end` stops at the x.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        fail(EXIT_USAGE, option + " " + text + ": not a number from " + std::to_string(low) +
                             " to " + std::to_string(high));
    // The ranges passed by read_options end at 86400 or below, so the value fits an int.
    return static_cast<int>(value);
}

// False means only that argv[i] is another option, with `value` left at its default. A number that
// is malformed or out of range does not return at all.
bool numeric_option(const char* name, char** argv, int argc, int& i, int& value, long low,
                    long high) {
    std::string text;
    if (!option_value(name, argv, argc, i, text))
        return false;
    value = number(name, text, low, high);
    return true;
}

// Runs once all options are read, because its rules combine several of them and they may come in
// any order.
void check_listen(web_options& options) {
    if (!loopback_listen(options.listen) && options.listen != "0.0.0.0")
        fail(EXIT_USAGE, "--listen " + options.listen +
                             ": tarvik-web listens on 127.0.0.1 or on every interface (0.0.0.0)");
    char* end = nullptr;
    // errno is not needed here: on overflow strtol returns the largest or smallest long, and both
    // lie outside 1 to 65535.
    long port = std::strtol(options.port.c_str(), &end, 10);
    if (options.port.empty() || *end != '\0' || port < 1 || port > 65535)
        fail(EXIT_USAGE, "--port " + options.port + ": not a port number (1 to 65535)");
    // Rewrites the port in one plain form, so "04200" becomes "4200". main builds the keeper's
    // socket path from this text, and two spellings of one port must not lead to two paths.
    options.port = std::to_string(port);
    if (!options.cert_dir.empty() && options.insecure)
        fail(EXIT_USAGE, "--cert and --insecure exclude each other");
    // Names, numbers and answers cross the network in the clear over plain HTTP.
    if (!loopback_listen(options.listen) && options.cert_dir.empty() && !options.insecure)
        fail(EXIT_USAGE, "plain HTTP beyond this machine sends names and answers in the clear: "
                         "give --cert DIR (or a reverse proxy on 127.0.0.1), or --insecure");
}

// "ADDR[,ADDR...]", each an IPv4 or IPv6 address as a peer's is written.
std::vector<std::string> address_list(const std::string& text) {
    std::vector<std::string> list;
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string address = text.substr(at, comma == std::string::npos ? comma : comma - at);
        // Large enough for either family. The parsed bytes serve only as the check; the list keeps
        // the text as it was given.
        unsigned char binary[sizeof(in6_addr)];
        if (inet_pton(AF_INET, address.c_str(), binary) != 1 &&
            inet_pton(AF_INET6, address.c_str(), binary) != 1)
            fail(EXIT_USAGE, "--trusted-proxy: " + address + " is not an address");
        list.push_back(address);
        if (comma == std::string::npos)
            return list;
        at = comma + 1;
    }
}

void check_login(web_options& options, const std::string& proxies) {
    if (!options.login.empty() && options.login != "pam" && options.login != "proxy")
        fail(EXIT_USAGE, "--login " + options.login + ": the login is pam or proxy");
    if (options.login != "pam" && !options.login_group.empty())
        fail(EXIT_USAGE, "--login-group needs --login pam");
    // Both sides are truth values, so "!=" is an exclusive or: the login is refused when just one
    // of the two options is given.
    if ((options.login == "proxy") != !proxies.empty())
        fail(EXIT_USAGE, "--login proxy and --trusted-proxy ADDR go together");
    if (!proxies.empty())
        options.trusted_proxies = address_list(proxies);
    // Checked whatever the login is, which the default name passes. PAM looks a service up as a
    // file name in its configuration folder, so a slash would make it a path.
    if (options.pam_service.empty() || options.pam_service.find('/') != std::string::npos)
        fail(EXIT_USAGE, "--pam-service " + options.pam_service + ": not a service name");
}

} // namespace

// Never returns, so the checks above report nothing to their callers: coming back from one means
// that it passed. Only a usage error adds the hint about --help.
[[noreturn]] void fail(int code, const std::string& message) {
    std::fprintf(stderr, "tarvik-web: %s\n", message.c_str());
    if (code == EXIT_USAGE)
        std::fputs("Try 'tarvik-web --help'.\n", stderr);
    std::exit(code);
}

// Reads errno, so it must be called before anything else can change it after the failed call.
std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool loopback_listen(const std::string& address) {
    return address == "127.0.0.1" || address == "localhost";
}

// The launcher's own options come first, each starting "--"; the first other
// argument (or the one after "--") starts the quiz's options.
web_options read_options(int argc, char** argv) {
    web_options options;
    std::string proxies;
    int i = 1;
    // At the top of each pass `i` is at an option not yet read. In "--port 80 /q --insecure" the
    // loop stops at "/q", so "--insecure" goes to the quiz.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            // The separator itself is not passed on; the break skips the loop's own increment, so
            // it is stepped over here.
            ++i;
            break;
        }
        // Takes effect when reached, before the checks at the end. "--port x --help" still shows
        // the help, while "--grace x --help" fails, because numeric options are checked as they
        // are read.
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // TARVIK_VERSION has to be a string literal, as it is joined to the text at compile
            // time.
            std::puts("tarvik-web " TARVIK_VERSION);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "--insecure") == 0) {
            options.insecure = true;
            continue;
        }
        // The chain stops at the first reader that returns true, so one pass consumes one option
        // and its value. A repeated option overwrites the earlier value. A new option needs its
        // line here, or it ends as unknown.
        if (!option_value("--listen", argv, argc, i, options.listen) &&
            !option_value("--port", argv, argc, i, options.port) &&
            !option_value("--class", argv, argc, i, options.class_dir) &&
            !option_value("--user", argv, argc, i, options.user) &&
            !option_value("--server-user", argv, argc, i, options.server_user) &&
            !option_value("--cert", argv, argc, i, options.cert_dir) &&
            !option_value("--page", argv, argc, i, options.page_dir) &&
            !option_value("--login", argv, argc, i, options.login) &&
            !option_value("--login-group", argv, argc, i, options.login_group) &&
            !option_value("--trusted-proxy", argv, argc, i, proxies) &&
            !option_value("--pam-service", argv, argc, i, options.pam_service) &&
            !numeric_option("--grace", argv, argc, i, options.grace, 0, 86400) &&
            !numeric_option("--max-sessions", argv, argc, i, options.max_sessions, 1, 4000) &&
            !numeric_option("--max-per-client", argv, argc, i, options.max_per_client, 1, 4000))
            fail(EXIT_USAGE, std::string("unknown option ") + argv[i]);
    }
    for (; i < argc; ++i)
        options.quiz_options.emplace_back(argv[i]);
    // The defaults apply only as a whole: giving just "/q" leaves out "/s0" and "/o1".
    if (options.quiz_options.empty())
        options.quiz_options = CLASS_OPTIONS;
    // Changes `options` as well as checking it, so it must run before the port is used anywhere.
    check_listen(options);
    check_login(options, proxies);
    return options;
}
