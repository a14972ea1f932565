// The launcher's refusals: every reason a session could not start is found
// before the first browser comes, and told with exit code 1.
#include "web/launcher_checks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How the check run as the quiz's user ends when it finds a fault; the
// quiz itself ends with 2 when it takes its options (it has no terminal).
constexpr int CHECK_CANNOT_BECOME = 100;
constexpr int CHECK_CLASS_FOLDER = 101;
constexpr int CHECK_QUIZ_NOT_RUNNABLE = 102;
constexpr int QUIZ_TOOK_OPTIONS = 2;

std::string absolute_directory(const std::string& path, const char* what) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0)
        fail(EXIT_CANNOT_SERVE, system_error(std::string(what) + " " + path));
    if (!S_ISDIR(st.st_mode))
        fail(EXIT_CANNOT_SERVE, std::string(what) + " " + path + ": not a directory");
    return resolved;
}

account find_quiz_user(web_options& options) {
    bool root = geteuid() == 0;
    account user;
    if (options.user.empty()) {
        if (root)
            options.user = "nobody";
        else if (find_account_by_uid(geteuid(), user))
            options.user = user.name;
        else
            fail(EXIT_CANNOT_SERVE, "the user running tarvik-web has no name");
    }
    if (!find_account(options.user, user))
        fail(EXIT_CANNOT_SERVE, "--user " + options.user + ": no such user");
    if (user.uid == 0)
        fail(EXIT_CANNOT_SERVE, "the quiz is not served as root: name another user with --user");
    if (!root && user.uid != geteuid())
        fail(EXIT_CANNOT_SERVE,
             "--user " + options.user + ": only root can run the quiz as another user");
    return user;
}

account find_server_user(const web_options& options) {
    account user;
    if (geteuid() != 0)
        return user;
    if (!find_account(options.server_user, user))
        fail(EXIT_CANNOT_SERVE, "--server-user " + options.server_user + ": no such user");
    if (user.uid == 0)
        fail(EXIT_CANNOT_SERVE, "the network side does not run as root: name another user "
                                "with --server-user");
    return user;
}

std::string own_path() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        fail(EXIT_CANNOT_SERVE, system_error("/proc/self/exe"));
    path[n] = '\0';
    return path;
}

// The page's files: a copy beside the binary in the build tree, or the
// installed ones under share/.
std::string find_page_dir(const std::string& self) {
    std::string dir = self.substr(0, self.rfind('/'));
    for (const std::string& candidate : {dir + "/share/tarvik/web", dir + "/../share/tarvik/web"}) {
        char resolved[PATH_MAX];
        if (realpath(candidate.c_str(), resolved) != nullptr &&
            access((std::string(resolved) + "/index.html").c_str(), R_OK) == 0)
            return resolved;
    }
    fail(EXIT_CANNOT_SERVE, "the page's files are missing (share/tarvik/web beside " + dir +
                                "): reinstall tarvik, or build it again after npm ci");
}

[[noreturn]] void run_check_as(const account& user, const web_options& options,
                               const launch_plan& plan, int out) {
    const std::string& quiz = plan.quiz;
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    if (!become(user))
        _exit(CHECK_CANNOT_BECOME);
    // A class folder is written by the submission program alone; the quiz
    // checks it itself before its first question, as it does in every session.
    if (plan.class_mode)
        setenv("TARVIK_CLASS", options.class_dir.c_str(), 1);
    else if (unsetenv("TARVIK_CLASS") != 0 || access(options.class_dir.c_str(), W_OK | X_OK) != 0)
        _exit(CHECK_CLASS_FOLDER);
    if (access(quiz.c_str(), X_OK) != 0) {
        std::fputs(std::strerror(errno), stdout);
        std::fflush(stdout);
        _exit(CHECK_QUIZ_NOT_RUNNABLE);
    }
    std::vector<char*> argv = {const_cast<char*>("tarvik")};
    for (const std::string& option : options.quiz_options)
        argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    if (chdir(plan.class_mode ? "/" : options.class_dir.c_str()) != 0)
        _exit(CHECK_CLASS_FOLDER);
    execv(quiz.c_str(), argv.data());
    std::fputs(std::strerror(errno), stdout);
    std::fflush(stdout);
    _exit(CHECK_QUIZ_NOT_RUNNABLE);
}

std::string read_all(int fd) {
    std::string said;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0)
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            break;
    while (!said.empty() && (said.front() == '\n' || said.back() == '\n'))
        said.erase(said.front() == '\n' ? 0 : said.size() - 1, 1);
    return said;
}

// As the quiz's user: the class folder is writable, the quiz runs, and it
// takes its options. The quiz reads its options before it looks for a
// terminal: run without one, it ends with 2 when it takes them and with 1
// when it refuses them.
void check_as_user(const account& user, const web_options& options, const launch_plan& plan) {
    const std::string& quiz = plan.quiz;
    int out[2];
    if (pipe(out) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("pipe"));
    pid_t child = fork();
    if (child < 0)
        fail(EXIT_CANNOT_SERVE, system_error("fork"));
    if (child == 0)
        run_check_as(user, options, plan, out[1]);
    close(out[1]);
    std::string said = read_all(out[0]);
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == QUIZ_TOOK_OPTIONS)
        return;
    if (code == CHECK_CANNOT_BECOME)
        fail(EXIT_CANNOT_SERVE, "cannot run anything as user " + user.name);
    if (code == CHECK_CLASS_FOLDER)
        fail(EXIT_CANNOT_SERVE,
             "user " + user.name + " may not write in the class folder " + options.class_dir);
    if (code == CHECK_QUIZ_NOT_RUNNABLE)
        fail(EXIT_CANNOT_SERVE, "user " + user.name + " cannot run the quiz " + quiz + ": " + said);
    if (said.empty())
        fail(EXIT_CANNOT_SERVE, "the quiz " + quiz + " did not run");
    if (plan.class_mode)
        fail(EXIT_CANNOT_SERVE, "the quiz does not start as user " + user.name + ": " + said);
    fail(EXIT_CANNOT_SERVE, "the quiz does not start with these options: " + said);
}

// A class folder is in the group of the set-group-ID submission program
// beside the quiz; any other folder is written by the quiz's user itself.
bool is_class_folder(const std::string& dir, const std::string& quiz) {
    struct stat folder {
    }, submit{};
    std::string program = quiz.substr(0, quiz.rfind('/') + 1) + "tarvik-submit";
    return stat(dir.c_str(), &folder) == 0 && stat(program.c_str(), &submit) == 0 &&
           (submit.st_mode & S_ISGID) != 0 && folder.st_gid == submit.st_gid;
}

void check_certificate(const std::string& dir) {
    std::string pem = dir + "/certificate.pem";
    if (access(pem.c_str(), R_OK) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("certificate folder " + dir + ": certificate.pem"));
}

// Logins switch to the test takers' accounts: only root can.
void check_login(const web_options& options) {
    if (options.login != "pam")
        return;
    if (geteuid() != 0)
        fail(EXIT_CANNOT_SERVE, "--login " + options.login +
                                    " runs each quiz as its test taker: start tarvik-web as root");
    if (!options.login_group.empty() && getgrnam(options.login_group.c_str()) == nullptr)
        fail(EXIT_CANNOT_SERVE, "--login-group " + options.login_group + ": no such group");
}

} // namespace

launch_plan check_launch(web_options& options) {
    launch_plan plan;
    options.class_dir =
        absolute_directory(options.class_dir.empty() ? "." : options.class_dir, "class folder");
    if (!options.cert_dir.empty()) {
        options.cert_dir = absolute_directory(options.cert_dir, "certificate folder");
        check_certificate(options.cert_dir);
    }
    check_login(options);
    plan.quiz_user = find_quiz_user(options);
    plan.server_user = find_server_user(options);
    // Under one account the network side could reach into the quizzes.
    if (geteuid() == 0 && plan.server_user.uid == plan.quiz_user.uid)
        std::fprintf(stderr,
                     "tarvik-web: warning: the network side and the quiz both run as %s; "
                     "give one of them an account of its own (--server-user or --user)\n",
                     plan.quiz_user.name.c_str());
    std::string self = own_path();
    plan.quiz = self.substr(0, self.rfind('/') + 1) + "tarvik";
    if (access(plan.quiz.c_str(), F_OK) != 0)
        fail(EXIT_CANNOT_SERVE, system_error("the quiz " + plan.quiz));
    plan.class_mode = is_class_folder(options.class_dir, plan.quiz);
    // tarvik-submit takes the proxy's account from the account it was built
    // for alone; any other saves nothing.
    if (options.login == "proxy" && plan.class_mode && plan.quiz_user.name != TARVIK_WEB_ACCOUNT)
        std::fprintf(stderr,
                     "tarvik-web: warning: with --login proxy tarvik-submit saves reports only "
                     "for quizzes run as %s, not as %s (--user)\n",
                     TARVIK_WEB_ACCOUNT, plan.quiz_user.name.c_str());
    check_as_user(plan.quiz_user, options, plan);
    plan.page_dir = options.page_dir.empty() ? find_page_dir(self)
                                             : absolute_directory(options.page_dir, "page folder");
    return plan;
}
