// The class folder as the README sets it up, with throwaway accounts: the
// system group tarvik, an instructor in it, two test takers outside it, the
// quiz and tarvik-submit installed set-group-ID in a folder of the test's
// own, and the class folder made with install -d -m 3770. Each test taker
// takes the whole quiz on a terminal and saves with /s0; then, as a test
// taker, every way of reaching the folder fails, a taken name is never
// replaced, and a report saved under another's name is his own account's.
// Needs root to make the accounts; under CI a skip fails the run.
#include "report/submission_log.h"
#include "tests/e2e/quiz_script.h"
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace quiz_script;

bool all(int) {
    return true;
}

int shell(const std::string& command) {
    int status = -1;
    run_program({"sh", "-c", command + " >/dev/null 2>&1"}, &status);
    return status;
}

// The group tarvik (made when missing, removed only then) and accounts
// named with the test's prefix and process, removed at the end.
struct class_accounts {
    std::string suffix = std::to_string(getpid());
    std::string instructor = "csi" + suffix, taker = "cst" + suffix, impostor = "csx" + suffix;
    bool made_group = false;
    bool ready = false;

    class_accounts() {
        if (getgrnam("tarvik") == nullptr) {
            made_group = shell("groupadd --system tarvik") == 0;
            if (!made_group)
                return;
        }
        ready = shell("useradd -M -N -g tarvik -s /bin/sh " + instructor) == 0 &&
                shell("useradd -M -U -s /bin/sh " + taker) == 0 &&
                shell("useradd -M -U -s /bin/sh " + impostor) == 0;
    }
    ~class_accounts() {
        for (const std::string& name : {instructor, taker, impostor})
            shell("userdel " + name);
        if (made_group)
            shell("groupdel tarvik");
    }
    // The command run as `account`, with its own groups.
    static std::vector<std::string> as(const std::string& account,
                                       std::vector<std::string> command) {
        const passwd* pw = getpwnam(account.c_str());
        std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                                         "--regid=" + std::to_string(pw->pw_gid), "--init-groups"};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }
    static int run_as(const std::string& account, const std::string& command) {
        int status = -1;
        run_program(as(account, {"sh", "-c", command + " >/dev/null 2>&1"}), &status);
        return status;
    }
};

uid_t uid_of(const std::string& account) {
    const passwd* pw = getpwnam(account.c_str());
    EXPECT_NE(pw, nullptr) << account;
    return pw != nullptr ? pw->pw_uid : 0;
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<submission_line> log_of(const std::string& folder) {
    std::string text = slurp(folder + "/" + SUBMISSION_LOG_NAME);
    std::vector<submission_line> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        submission_line line;
        EXPECT_EQ(parse_submission_line(text.substr(at, end - at), &line), 1);
        lines.push_back(line);
    }
    return lines;
}

class class_submit_e2e : public ::testing::Test {
  protected:
    e2e_temp_dir top;
    std::string bin = top.file("bin"), folder = top.file("class");
    std::string quiz = bin + "/tarvik", submit = bin + "/tarvik-submit";

    void SetUp() override {
        if (geteuid() != 0) {
            if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true")
                FAIL() << "taking on the accounts of a class needs root (CI=true)";
            GTEST_SKIP() << "taking on the accounts of a class needs root";
        }
        ASSERT_TRUE(accounts.ready) << "useradd or groupadd failed";
        ASSERT_EQ(chmod(top.path.c_str(), 0755), 0);
        // As the installation puts them: the submission program root's,
        // group tarvik, 2755.
        ASSERT_EQ(shell("mkdir -m 755 " + bin + " && cp " + TARVIK_BINARY + " " + quiz + " && cp " +
                        TARVIK_SUBMIT_BINARY + " " + submit + " && chown root:tarvik " + submit +
                        " && chmod 2755 " + submit),
                  0);
        // The README's class folder.
        ASSERT_EQ(shell("install -d -m 3770 -o " + accounts.instructor + " -g tarvik " + folder),
                  0);
    }

    // The whole quiz as `account`, named `name`, saved with /s0 and /oD; a
    // taken name is then replaced by `other`.
    void take_quiz(const std::string& account, const std::string& name, const char* overwrite,
                   const std::string& other = "") {
        tmux_pane pane;
        std::vector<std::string> command =
            class_accounts::as(account, {quiz, "/q", "/a", "/c", "/i", "/n1", "/s0", overwrite});
        pane_options options = quiz_terminal({"TARVIK_CLASS=" + folder});
        options.cwd = top.path;
        ASSERT_TRUE(pane.start_recorded(command, options));
        ASSERT_TRUE(pane.wait_for_text("Please Enter your Name:", WAIT)) << pane.screen();
        keys().text(name).enter().enter().then(answers(1, 20, all)).send(pane);
        if (!other.empty()) {
            ASSERT_TRUE(pane.wait_for_text("File Exists.  Overwrite Permission Denied.", WAIT))
                << pane.screen();
            keys().key("Space").send(pane);
            ASSERT_TRUE(pane.wait_for_text("Enter filename (F8=Cancel):", WAIT)) << pane.screen();
            keys k;
            for (int cell = 0; cell < 50; ++cell)
                k.key("DC");
            k.text(other).enter().send(pane);
        }
        ASSERT_TRUE(pane.wait_for_text("File Saved.", WAIT)) << pane.screen();
        EXPECT_EQ(finish_run(pane), 0) << pane.screen();
    }

    class_accounts accounts;
};

TEST_F(class_submit_e2e, test_takers_cannot_reach_the_class_folder) {
    const std::string report = folder + "/ANNA_ONE.TK";
    take_quiz(accounts.taker, "anna one", "/o1");
    // The impostor types the same name; /o0 would replace, but nothing in a
    // class folder is: he is asked for another name.
    take_quiz(accounts.impostor, "anna one", "/o0", "ANNA_TWO.TK");

    uid_t taker = uid_of(accounts.taker), impostor = uid_of(accounts.impostor);
    const group* tarvik = getgrnam("tarvik");
    ASSERT_NE(tarvik, nullptr);
    struct stat st = stat_of(report);
    EXPECT_EQ(st.st_uid, taker);
    EXPECT_EQ(st.st_gid, tarvik->gr_gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(folder + "/ANNA_TWO.TK").st_uid, impostor);
    std::vector<submission_line> log = log_of(folder);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].account, accounts.taker);
    EXPECT_EQ(log[0].uid, taker);
    EXPECT_EQ(log[0].file, "ANNA_ONE.TK");
    EXPECT_EQ(log[0].total, 20);
    EXPECT_EQ(log[0].sha256, sha256_hex(slurp(report)));
    EXPECT_EQ(log[1].account, accounts.impostor);
    EXPECT_EQ(log[1].file, "ANNA_TWO.TK");

    // Every way in, as the test taker whose report it is.
    std::string before = slurp(report);
    const std::string planted = top.file("planted");
    put(planted, slurp(std::string(TARVIK_FIXTURES) + "/report_file.txt"));
    ASSERT_EQ(chmod(planted.c_str(), 0644), 0);
    for (const std::string& attack :
         {"ls " + folder, "cat " + report, "touch -d 2020-01-01 " + report,
          "mv " + report + " " + folder + "/OLD.TK", "rm " + report,
          "ln -s " + planted + " " + folder + "/LINK.TK", "cp " + planted + " " + folder + "/X.TK",
          "mkdir " + folder + "/SUB", "chmod 0666 " + report}) {
        EXPECT_NE(class_accounts::run_as(accounts.taker, attack), 0)
            << "a test taker could: " << attack;
    }
    EXPECT_EQ(slurp(report), before);
    EXPECT_EQ(stat_of(report).st_mtime, st.st_mtime);

    // tarvik-submit by hand: a taken name, and what it refuses.
    const std::string by_hand = "TARVIK_CLASS=" + folder + " " + submit;
    const std::string link = top.file("link"), open_folder = top.file("open");
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    ASSERT_EQ(shell("install -d -m 2777 -g tarvik " + open_folder), 0);
    struct {
        std::string command;
        int code;
    } cases[] = {
        {by_hand + " ANNA_ONE.TK <" + planted, 1},
        {"TARVIK_CLASS=" + link + " " + submit + " NEW.TK <" + planted, 2},
        {"TARVIK_CLASS=" + open_folder + " " + submit + " NEW.TK <" + planted, 2},
        {"TARVIK_CLASS=" + top.path + " " + submit + " NEW.TK <" + planted, 2},
        {"TARVIK_CLASS= " + submit + " NEW.TK <" + planted, 2},
        {by_hand + " ../NEW.TK <" + planted, 3},
        {by_hand + " NEW.TK </etc/passwd", 3},
        {"head -c 70000 /dev/zero | " + by_hand + " NEW.TK", 3},
    };
    for (auto& c : cases)
        EXPECT_EQ(class_accounts::run_as(accounts.taker, c.command), c.code) << c.command;
    EXPECT_EQ(slurp(report), before);
    EXPECT_EQ(log_of(folder).size(), 2u);
    EXPECT_TRUE(slurp(open_folder + "/NEW.TK").empty());

    // The instructor reads every report.
    int status = -1;
    std::string table = run_program(
        class_accounts::as(accounts.instructor, {TARVIK_RESULTS_BINARY, folder}), &status);
    EXPECT_EQ(status, 0) << table;
    EXPECT_NE(table.find("ANNA ONE"), std::string::npos) << table;

    // With the roster's account column, the impostor's report in Anna's name
    // is marked and counted as nobody's; Anna's own is hers.
    const std::string roster = top.file("roster.txt");
    put(roster, "ANNA ONE\t\t" + accounts.taker + "\n");
    ASSERT_EQ(chmod(roster.c_str(), 0644), 0);
    std::string csv =
        run_program(class_accounts::as(accounts.instructor, {TARVIK_RESULTS_BINARY, "--csv",
                                                             "--roster", roster, folder}),
                    &status);
    EXPECT_EQ(status, 0) << csv;
    auto row_of = [&](const std::string& file) {
        size_t at = csv.find("\n" + file + ",");
        return at == std::string::npos ? std::string()
                                       : csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(row_of("ANNA_TWO.TK").find(",other-account,"), std::string::npos) << csv;
    EXPECT_NE(row_of("ANNA_TWO.TK").find("," + accounts.impostor), std::string::npos) << csv;
    EXPECT_NE(row_of("ANNA_ONE.TK").find(",counted,"), std::string::npos) << csv;

    // A report the folder's owner changed afterwards is named by its digest.
    ASSERT_EQ(class_accounts::run_as(accounts.instructor, "sed 's/YES/NO /' " + report + " >" +
                                                              folder + "/NEW && mv -f " + folder +
                                                              "/NEW " + report),
              0);
    EXPECT_NE(sha256_hex(slurp(report)), log_of(folder)[0].sha256);
    std::string said = run_program(
        class_accounts::as(
            accounts.instructor,
            {"sh", "-c", std::string(TARVIK_RESULTS_BINARY) + " " + folder + " 2>&1 >/dev/null"}),
        &status);
    EXPECT_NE(said.find("ANNA_ONE.TK: changed after it was saved"), std::string::npos) << said;
}

} // namespace
