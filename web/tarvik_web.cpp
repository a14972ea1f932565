// tarvik-web: serves the quiz to web browsers through shellinaboxd, a web
// terminal whose terminal runs in the page. It checks its options, writes the
// page's style sheet and hands over to shellinaboxd in the foreground, which
// starts "tarvik-web --session" for every browser session: that step makes
// the session's own folder under the class folder, sets the terminal type
// and locale the web terminal draws right, and runs the quiz there.
//
// Nothing a browser sends reaches a shell: shellinaboxd splits its service
// command line itself (quotes, backslashes and its ${...} variables, no
// shell), every argument we put there is quoted so that it comes back as it
// was, and no ${...} variable is used. The session folder's name is made
// here from the time and the process id, never from the request.
//
// Exit codes: 0 --help, --version; 1 nothing to serve with (no shellinaboxd,
// an unusable class folder, user or certificate folder, quiz options the quiz
// refuses); 2 bad usage; afterwards shellinaboxd's own.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int EXIT_CANNOT_SERVE = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "Usage: tarvik-web [--listen ADDR] [--port N] [--class DIR] [--user USER]\n"
    "                  [--cert DIR | --insecure] [QUIZ OPTIONS...]\n"
    "  or:  tarvik-web --help | --version\n"
    "Serves the quiz to web browsers at http://ADDR:N/ through shellinaboxd.\n"
    "Every browser session runs the quiz in a folder of its own under the\n"
    "class folder, which is where its report is saved.\n"
    "\n"
    "      --listen ADDR  127.0.0.1 (the default) or localhost: this machine\n"
    "                     only; 0.0.0.0: every interface (needs --cert or\n"
    "                     --insecure)\n"
    "      --port N       the port (default 4200)\n"
    "      --class DIR    the class folder (default: the working directory)\n"
    "      --user USER    the user the quiz runs as (default: nobody when\n"
    "                     started as root, else the user who starts it)\n"
    "      --cert DIR     serve HTTPS with the certificates in DIR\n"
    "                     (shellinaboxd's certificate.pem)\n"
    "      --insecure     allow plain HTTP beyond this machine\n"
    "      --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "QUIZ OPTIONS are the quiz's own (see tarvik --help); the default is\n"
    "/q /s0 /o1: each report saved at once, never over another.\n"
    "\n"
    "Exit status: 0 --help or --version; 1 nothing to serve with (no\n"
    "shellinaboxd, an unusable class folder, user or certificate folder, or\n"
    "options the quiz refuses); 2 bad usage; otherwise shellinaboxd's.\n";

// The class options of a lab: the report saved at once (/s0) and never over
// another test taker's (/o1, which asks for another name instead).
const std::vector<std::string> CLASS_OPTIONS = {"/q", "/s0", "/o1"};

// The settings of the launcher's own environment that reach the quiz; the
// web terminal passes on only TZ of its own.
const char* const PASSED_SETTINGS[] = {"TARVIK_PRINTER", "CUPS_SERVER"};

// The terminal type and locale the web terminal draws the quiz right with.
// It announces "xterm", whose description lets curses leave cells to the
// terminal's default colours, and the page's default background is white in
// the web terminal's own style: white blocks. Under "xterm-color" curses names
// every colour it draws. The locale gives the double line its box characters.
constexpr const char* SESSION_TERM = "TERM=xterm-color";
constexpr const char* SESSION_LANG = "LANG=C.UTF-8";

// Appended to the web terminal's own style sheet: the PC's sixteen text
// colours (by their ANSI numbers), light grey on black where the quiz asks
// for the terminal's own colours, and a font and line small enough that
// 80 x 25 cells fit a browser window of 800 x 600 with room for the
// browser's own bars (25 lines of 17 pixels take 425, 80 columns of about 9
// take 725).
constexpr const char* PAGE_STYLE = R"(
#vt100 #console, #vt100 #alt_console, #vt100 #cursor, #vt100 #lineheight,
#vt100 .hidden pre { font-size: 15px; line-height: 17px; }
#vt100 #scrollable { color: #aaaaaa; background-color: #000000; }
#vt100 .ansiDef { color: #aaaaaa; }
#vt100 .ansiDefR { color: #000000; }
#vt100 .bgAnsiDef { background-color: #000000; }
#vt100 .bgAnsiDefR { background-color: #aaaaaa; }
#vt100 #cursor.bright { background-color: #aaaaaa; color: #000000; }
#vt100 .ansi0 { color: #000000; }  #vt100 .bgAnsi0 { background-color: #000000; }
#vt100 .ansi1 { color: #aa0000; }  #vt100 .bgAnsi1 { background-color: #aa0000; }
#vt100 .ansi2 { color: #00aa00; }  #vt100 .bgAnsi2 { background-color: #00aa00; }
#vt100 .ansi3 { color: #aa5500; }  #vt100 .bgAnsi3 { background-color: #aa5500; }
#vt100 .ansi4 { color: #0000aa; }  #vt100 .bgAnsi4 { background-color: #0000aa; }
#vt100 .ansi5 { color: #aa00aa; }  #vt100 .bgAnsi5 { background-color: #aa00aa; }
#vt100 .ansi6 { color: #00aaaa; }  #vt100 .bgAnsi6 { background-color: #00aaaa; }
#vt100 .ansi7 { color: #aaaaaa; }  #vt100 .bgAnsi7 { background-color: #aaaaaa; }
#vt100 .ansi8 { color: #555555; }  #vt100 .bgAnsi8 { background-color: #555555; }
#vt100 .ansi9 { color: #ff5555; }  #vt100 .bgAnsi9 { background-color: #ff5555; }
#vt100 .ansi10 { color: #55ff55; } #vt100 .bgAnsi10 { background-color: #55ff55; }
#vt100 .ansi11 { color: #ffff55; } #vt100 .bgAnsi11 { background-color: #ffff55; }
#vt100 .ansi12 { color: #5555ff; } #vt100 .bgAnsi12 { background-color: #5555ff; }
#vt100 .ansi13 { color: #ff55ff; } #vt100 .bgAnsi13 { background-color: #ff55ff; }
#vt100 .ansi14 { color: #55ffff; } #vt100 .bgAnsi14 { background-color: #55ffff; }
#vt100 .ansi15 { color: #ffffff; } #vt100 .bgAnsi15 { background-color: #ffffff; }
)";

struct web_options {
    std::string listen = "127.0.0.1";
    std::string port = "4200";
    std::string class_dir;
    std::string user;
    std::string cert_dir;
    bool insecure = false;
    std::vector<std::string> quiz_options;
};

web_options options;

[[noreturn]] void fail(int code, const std::string& message) {
    std::fprintf(stderr, "tarvik-web: %s\n", message.c_str());
    if (code == EXIT_USAGE)
        std::fputs("Try 'tarvik-web --help'.\n", stderr);
    std::exit(code);
}

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// --name VALUE or --name=VALUE at argv[i]; false when it is another option.
bool option_value(const char* name, char** argv, int argc, int& i, std::string& value) {
    size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) != 0)
        return false;
    if (argv[i][length] == '=') {
        value = argv[i] + length + 1;
        return true;
    }
    if (argv[i][length] != '\0')
        return false;
    if (i + 1 >= argc)
        fail(EXIT_USAGE, std::string("option ") + name + " needs a value");
    value = argv[++i];
    return true;
}

// The launcher's own options come first, each starting "--"; the first other
// argument (or the one after "--") starts the quiz's options.
void read_options(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tarvik-web " TARVIK_VERSION);
            std::exit(0);
        }
        if (std::strcmp(argv[i], "--insecure") == 0) {
            options.insecure = true;
            continue;
        }
        if (!option_value("--listen", argv, argc, i, options.listen) &&
            !option_value("--port", argv, argc, i, options.port) &&
            !option_value("--class", argv, argc, i, options.class_dir) &&
            !option_value("--user", argv, argc, i, options.user) &&
            !option_value("--cert", argv, argc, i, options.cert_dir))
            fail(EXIT_USAGE, std::string("unknown option ") + argv[i]);
    }
    for (; i < argc; ++i)
        options.quiz_options.emplace_back(argv[i]);
    if (options.quiz_options.empty())
        options.quiz_options = CLASS_OPTIONS;
}

bool loopback(const std::string& address) {
    return address == "127.0.0.1" || address == "localhost";
}

// shellinaboxd listens on the loopback interface or on every interface.
void check_listen() {
    if (!loopback(options.listen) && options.listen != "0.0.0.0")
        fail(EXIT_USAGE, "--listen " + options.listen +
                             ": shellinaboxd listens on 127.0.0.1 or on every interface (0.0.0.0)");
    char* end = nullptr;
    long port = std::strtol(options.port.c_str(), &end, 10);
    if (options.port.empty() || *end != '\0' || port < 1 || port > 65535)
        fail(EXIT_USAGE, "--port " + options.port + ": not a port number (1 to 65535)");
    options.port = std::to_string(port);
    if (!options.cert_dir.empty() && options.insecure)
        fail(EXIT_USAGE, "--cert and --insecure exclude each other");
    // Names, numbers and answers cross the network in the clear over plain HTTP.
    if (!loopback(options.listen) && options.cert_dir.empty() && !options.insecure)
        fail(EXIT_USAGE, "plain HTTP beyond this machine sends names and answers in the clear: "
                         "give --cert DIR (or a reverse proxy on 127.0.0.1), or --insecure");
}

std::string absolute_directory(const std::string& path, const char* what) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0)
        fail(EXIT_CANNOT_SERVE, system_error(std::string(what) + " " + path));
    if (!S_ISDIR(st.st_mode))
        fail(EXIT_CANNOT_SERVE, std::string(what) + " " + path + ": not a directory");
    return resolved;
}

struct quiz_user {
    uid_t uid;
    gid_t gid;
    std::string name;
};

quiz_user find_user() {
    bool root = geteuid() == 0;
    if (options.user.empty()) {
        if (root) {
            options.user = "nobody";
        } else {
            const passwd* self = getpwuid(geteuid());
            if (self == nullptr)
                fail(EXIT_CANNOT_SERVE, "the user running tarvik-web has no name");
            options.user = self->pw_name;
        }
    }
    const passwd* pw = getpwnam(options.user.c_str());
    if (pw == nullptr)
        fail(EXIT_CANNOT_SERVE, "--user " + options.user + ": no such user");
    if (pw->pw_uid == 0)
        fail(EXIT_CANNOT_SERVE, "the quiz is not served as root: name another user with --user");
    if (!root && pw->pw_uid != geteuid())
        fail(EXIT_CANNOT_SERVE,
             "--user " + options.user + ": only root can run the quiz as another user");
    return {pw->pw_uid, pw->pw_gid, pw->pw_name};
}

// Whether `user` may make folders in the class folder: asked as that user.
void check_class_folder(const quiz_user& user) {
    pid_t child = fork();
    if (child < 0)
        fail(EXIT_CANNOT_SERVE, system_error("fork"));
    if (child == 0) {
        if (geteuid() == 0 && (initgroups(user.name.c_str(), user.gid) != 0 ||
                               setgid(user.gid) != 0 || setuid(user.uid) != 0))
            _exit(2);
        _exit(access(options.class_dir.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(EXIT_CANNOT_SERVE, "user " + user.name + " may not make folders in the class folder " +
                                    options.class_dir);
}

std::string find_in_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}

std::string own_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        fail(EXIT_CANNOT_SERVE, system_error("/proc/self/exe"));
    path[n] = '\0';
    return path;
}

// The quiz reads its options before it looks for a terminal: run without
// one, it ends with 2 when it takes them and with 1 when it refuses them.
void check_quiz_options(const std::string& quiz) {
    int out[2];
    if (pipe(out) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("pipe"));
    pid_t child = fork();
    if (child < 0)
        fail(EXIT_CANNOT_SERVE, system_error("fork"));
    if (child == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>("tarvik")};
        for (std::string& option : options.quiz_options)
            argv.push_back(option.data());
        argv.push_back(nullptr);
        execv(quiz.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0)
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return;
    while (!said.empty() && (said.front() == '\n' || said.back() == '\n'))
        said.erase(said.front() == '\n' ? 0 : said.size() - 1, 1);
    if (said.empty())
        fail(EXIT_CANNOT_SERVE, "the quiz " + quiz + " did not run");
    fail(EXIT_CANNOT_SERVE, "the quiz does not start with these options: " + said);
}

// One argument of shellinaboxd's service command line, quoted so that its
// parser gives it back unchanged: inside single quotes it expands no ${...}
// variable and splits nothing, and a backslash takes the next character as
// it is (the only way to write a quote or a backslash there).
std::string service_quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

std::string service_command(const std::string& self, const std::string& quiz) {
    std::string command;
    for (const char* name : PASSED_SETTINGS) {
        const char* value = std::getenv(name);
        if (value != nullptr)
            command.append(name).append("=").append(service_quote(value)).append(" ");
    }
    command.append(service_quote(self)).append(" --session ");
    command.append(service_quote(options.class_dir)).append(" ");
    command.append(service_quote(quiz)).append(" --");
    for (const std::string& option : options.quiz_options)
        command.append(" ").append(service_quote(option));
    return command;
}

// The style sheet as a file shellinaboxd can open by name: it reads it once,
// at start, before it gives up its privileges.
std::string style_sheet_file() {
    int fd = memfd_create("tarvik-web.css", 0);
    if (fd < 0)
        fail(EXIT_CANNOT_SERVE, system_error("memfd_create"));
    size_t length = std::strlen(PAGE_STYLE);
    if (write(fd, PAGE_STYLE, length) != static_cast<ssize_t>(length))
        fail(EXIT_CANNOT_SERVE, system_error("style sheet"));
    return "/proc/self/fd/" + std::to_string(fd);
}

[[noreturn]] void serve(int argc, char** argv) {
    read_options(argc, argv);
    check_listen();
    options.class_dir =
        absolute_directory(options.class_dir.empty() ? "." : options.class_dir, "class folder");
    if (!options.cert_dir.empty())
        options.cert_dir = absolute_directory(options.cert_dir, "certificate folder");
    quiz_user user = find_user();
    check_class_folder(user);
    std::string self = own_path();
    std::string quiz = self.substr(0, self.rfind('/') + 1) + "tarvik";
    if (access(quiz.c_str(), X_OK) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("the quiz " + quiz));
    check_quiz_options(quiz);
    std::string daemon = find_in_path("shellinaboxd");
    if (daemon.empty())
        fail(EXIT_CANNOT_SERVE, "shellinaboxd not found: install the package shellinabox "
                                "(apt-get install shellinabox)");

    // The service: the session step as the quiz's user, started in "/" (its
    // own folder is made by the step), at the root of the site.
    std::vector<std::string> args = {
        "shellinaboxd",
        "--port=" + options.port,
        "--no-beep",
        "--disable-ssl-menu",
        "--css=" + style_sheet_file(),
        "--service=/:" + std::to_string(user.uid) + ":" + std::to_string(user.gid) +
            ":/:" + service_command(self, quiz),
    };
    if (loopback(options.listen))
        args.emplace_back("--localhost-only");
    if (options.cert_dir.empty())
        args.emplace_back("--disable-ssl");
    else
        args.emplace_back("--cert=" + options.cert_dir);
    std::vector<char*> daemon_argv;
    for (std::string& arg : args)
        daemon_argv.push_back(arg.data());
    daemon_argv.push_back(nullptr);
    std::fprintf(stderr,
                 "tarvik-web: starting shellinaboxd for %s://%s:%s/, class folder %s, quiz as %s\n",
                 options.cert_dir.empty() ? "http" : "https", options.listen.c_str(),
                 options.port.c_str(), options.class_dir.c_str(), user.name.c_str());
    execv(daemon.c_str(), daemon_argv.data());
    fail(EXIT_CANNOT_SERVE, system_error(daemon));
}

// A name no other session has: the time and this process's id, and a
// count where a folder of that name is left from an earlier start.
int make_session_folder(int class_fd, bool shared, std::string& name) {
    char stamp[32];
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = std::string(stamp) + "-" + std::to_string(getpid());
    // A folder made in a set-group-ID class folder takes its group and the
    // bit from it (chmod could not set the bit: the quiz's user is not of
    // that group), so the group reads the reports the quiz makes there.
    mode_t mode = shared ? 0750 : 0700;
    for (int count = 1;; ++count) {
        if (count == 100)
            return -1; // errno: EEXIST
        name = count == 1 ? base : base + "-" + std::to_string(count);
        if (mkdirat(class_fd, name.c_str(), mode) == 0)
            break;
        if (errno != EEXIST)
            return -1;
    }
    int fd = openat(class_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        errno = fd < 0 ? errno : EPERM;
        return -1;
    }
    return fd;
}

// The session step, run by shellinaboxd as the quiz's user for one browser
// session: tarvik-web --session CLASS-FOLDER QUIZ -- QUIZ-OPTIONS...
[[noreturn]] void session(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[4], "--") != 0)
        fail(EXIT_USAGE, "--session CLASS-FOLDER QUIZ -- OPTIONS...: started by tarvik-web only");
    const char* class_dir = argv[2];
    const char* quiz = argv[3];
    // Reports keep their own modes; nothing here is for others to read.
    umask(027);
    int class_fd = open(class_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (class_fd < 0 || fstat(class_fd, &st) != 0)
        fail(EXIT_CANNOT_SERVE, system_error(std::string("class folder ") + class_dir));
    std::string name;
    int fd = make_session_folder(class_fd, (st.st_mode & S_ISGID) != 0, name);
    if (fd < 0 || fchdir(fd) != 0)
        fail(EXIT_CANNOT_SERVE, system_error(std::string("session folder in ") + class_dir));

    // A fresh environment: our terminal type and locale, and of what the web
    // terminal set only what the quiz or its user's programs read; its first
    // window size (LINES, COLUMNS) and its own variables stay behind.
    std::vector<std::string> env = {SESSION_TERM, SESSION_LANG, "PATH=/usr/bin:/bin"};
    auto keep = [&env](const char* setting) {
        const char* value = std::getenv(setting);
        if (value != nullptr)
            env.push_back(std::string(setting) + "=" + value);
    };
    for (const char* setting : {"TZ", "HOME", "USER", "LOGNAME"})
        keep(setting);
    for (const char* setting : PASSED_SETTINGS)
        keep(setting);
    std::vector<char*> envp;
    for (std::string& setting : env)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::vector<char*> quiz_argv = {const_cast<char*>("tarvik")};
    for (int i = 5; i < argc; ++i)
        quiz_argv.push_back(argv[i]);
    quiz_argv.push_back(nullptr);
    execve(quiz, quiz_argv.data(), envp.data());
    fail(EXIT_CANNOT_SERVE, system_error(quiz));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--session") == 0)
        session(argc, argv);
    serve(argc, argv);
}
