// The login check's child: the rules that need no password first, then
// PAM's auth and account phases under the keeper's service name. PAM's own
// delay after a failure is replaced by one of ours, the same for every
// refusal, so that a refusal's time tells nothing about why.
#include "web/login_check.h"

#include "web/login_form.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Forks a child that decides one login and reports it as a single byte through a pipe, while the
// parent gets the child's pid and the pipe's read end back at once. In the child, run_check asks
// accepted, which tries the account rules before pam_accepts turns to PAM, and PAM fetches its
// answers through converse. After the fork each process has its own copy of the password, so each
// wipes its own. Reaping the child and closing the read end are left to the caller.
constexpr auto REFUSAL_DELAY = std::chrono::seconds(1);

// Borrowed pointers: both strings must live until pam_end, since converse may be called at any
// time before it.
struct answers {
    const std::string* account;
    const std::string* password;
};

// PAM asks for the password with the echo off; anything else it asks is
// answered with the account or nothing.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto* given = static_cast<answers*>(data);
    // Zeroed, so a message that gets no answer keeps a null resp. PAM frees the array and the
    // strings in it, which is why they come from calloc and strdup.
    auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        int style = messages[i]->msg_style;
        const std::string* answer = style == PAM_PROMPT_ECHO_OFF  ? given->password
                                    : style == PAM_PROMPT_ECHO_ON ? given->account
                                                                  : nullptr;
        if (answer != nullptr && (replies[i].resp = strdup(answer->c_str())) == nullptr) {
            // PAM takes over the replies only on success, so the copies made so far are freed
            // here.
            for (int j = 0; j < i; ++j)
                std::free(replies[j].resp);
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// Our delay stands for PAM's.
void no_delay(int, unsigned, void*) {}

bool in_group(const passwd& user, const std::string& group_name) {
    const group* wanted = getgrnam(group_name.c_str());
    if (wanted == nullptr)
        return false;
    // The primary group stands in the user's own entry, so a match here saves building the whole
    // list.
    if (user.pw_gid == wanted->gr_gid)
        return true;
    int count = 0;
    // Called with no room just to learn the number: for a user in 3 groups it fails and sets
    // `count` to 3, which sizes the vector.
    getgrouplist(user.pw_name, user.pw_gid, nullptr, &count);
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0)
        return false;
    for (gid_t gid : groups)
        if (gid == wanted->gr_gid)
            return true;
    return false;
}

bool pam_accepts(const std::string& service, const std::string& account,
                 const std::string& password) {
    answers given{&account, &password};
    pam_conv conversation{converse, &given};
    pam_handle_t* handle = nullptr;
    if (pam_start(service.c_str(), account.c_str(), &conversation, &handle) != PAM_SUCCESS)
        return false;
    pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(no_delay));
    pam_set_item(handle, PAM_RUSER, account.c_str());
    int result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    // A right password is not enough: this phase refuses accounts that have expired or may not log
    // in now.
    if (result == PAM_SUCCESS)
        result = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, result);
    return result == PAM_SUCCESS;
}

bool accepted(const keeper_config& config, const std::string& account,
              const std::string& password) {
    const passwd* user = getpwnam(account.c_str());
    // Root is told by uid 0, so a second name for it is refused too. The name must match exactly,
    // as some account sources find one whatever its case.
    if (user == nullptr || user->pw_uid == 0 || account != user->pw_name)
        return false;
    if (!config.login_group.empty() && !in_group(*user, config.login_group))
        return false;
    return pam_accepts(config.pam_service, account, password);
}

[[noreturn]] void run_check(const keeper_config& config, const std::string& account,
                            std::string& password, int result) {
    // Taken before any work, so the delay covers the check: one that fails after 0.3 seconds
    // sleeps for the other 0.7.
    auto start = std::chrono::steady_clock::now();
    // The child inherited whatever the keeper had open; everything above the result pipe goes
    // before PAM's modules run.
    closefrom(result + 1);
    bool yes = accepted(config, account, password);
    wipe(password);
    if (!yes)
        std::this_thread::sleep_until(start + REFUSAL_DELAY);
    char answer = yes ? LOGIN_ACCEPTED : 'n';
    ssize_t written = write(result, &answer, 1);
    // _exit skips the exit handlers and the buffered output copied from the keeper, which are the
    // parent's to run and flush.
    _exit(written == 1 ? 0 : 1);
}

} // namespace

bool start_login_check(const keeper_config& config, const std::string& account,
                       std::string& password, login_check& check) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        wipe(password);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Brings the write end to a known low number, so that closefrom can drop all the rest in
        // one call.
        dup2(pipe_ends[1], 3);
        run_check(config, account, password, 3);
    }
    // wipe and close come before the fork's result is looked at, and could change its errno.
    int saved = errno;
    wipe(password);
    // With the parent's write end closed, a child that dies without answering shows as end of file
    // on the read end.
    close(pipe_ends[1]);
    if (pid < 0) {
        close(pipe_ends[0]);
        errno = saved;
        return false;
    }
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    check.pid = pid;
    check.result = pipe_ends[0];
    return true;
}
