// The report menu driven by keys from the final score screen: the menu forms
// by output mode, the default file name, the file-name pass with its drive
// check and overwrite rules, saving and printing byte for byte against the
// fixtures, and every failure the test taker can meet on row 25.
//
// The fixed run of the fixtures: JOHN SMITH, 123456789, identification mode
// 0, questions 1 3 4 5 7 9 10 12 13 17 passed, the answers of FIXED_ANSWERS
// (blank lines give NONE GIVEN; question 17 is stored unpadded, as its
// handler stores it).
#include "console/screen.h"
#include "control/identify.h"
#include "control/options.h"
#include "control/quiz_loop.h"
#include "control/startup.h"
#include "platform/class_submit.h"
#include "platform/disk.h"
#include "platform/dos_files.h"
#include "platform/video.h"
#include "questions/answers.h"
#include "report/final_score.h"
#include "report/report_menu.h"
#include "tests/support/harness.h"
#include "tests/support/print_server.h"
#include "tests/support/sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cups/ipp.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace keys;

constexpr int PAGE = 1;
const std::string ANY_KEY = "x";
const std::string F1 = f(1), F2 = f(2), F3 = f(3), F8 = f(8);
const std::string FULL_MENU = "F1=Print to PRN   F2=Print to File   F3=End Quiz";
const std::string SHORT_MENU = "F3=End Quiz";
const std::string PAUSE = "Press Any Key to Continue.";

// Row 25 with each text at its column, trailing blanks cut.
std::string row_of(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string row;
    for (auto& [col, text] : parts) {
        row.resize(static_cast<size_t>(col - 1), ' ');
        row += text;
    }
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

std::string device_error(const std::string& message) {
    return row_of({{2, "Error detected:"}, {18, message}, {48, PAUSE}});
}

const std::string INVALID = row_of({{2, "Invalid Pathname or Bad Diskette."}, {46, PAUSE}});
const std::string SAVED = row_of({{1, "File Saved.     "}, {17, PAUSE}});
const std::string PRINTED = row_of({{1, "Job Completed.  "}, {17, PAUSE}});
const std::string NOT_SAVED = row_of({{2, "Error Writing File.  File Not Saved."}, {46, PAUSE}});
const std::string DENIED = row_of({{2, "File Exists.  Overwrite Permission Denied."}, {46, PAUSE}});
const std::string EXISTS = row_of({{1, "File exists.  Overwrite (Y/N)?"}, {32, "N"}});

const char* const FIXED_ANSWERS[QUESTION_COUNT] = {
    "C:",
    "PROMPT $P$G",
    "DIR",
    "cls",
    "DATE",
    "",
    "MD  \\DOS",
    "CHDIR DOS",
    "COPY A:\\FILE.TXT C:\\DOS",
    "REN  FILE.TXT   NEW.TXT",
    "",
    "DEL NEW.TXT",
    "CD \\",
    "RD \\DOS",
    "FORMAT  A:",
    "    chkdsk a:",
    nullptr,
    "diskcopy a: b:",
    "",
    "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\BIN;D:\\TOOLS;D:\\GAMES;E:\\WORK\\AB",
};

std::string fixture(const char* name) {
    return fixture_text(name);
}

// Replaces whatever the file-name field holds with `name` and confirms it.
std::string typed_name(const std::string& name) {
    std::string keys;
    for (int i = 0; i < 50; ++i)
        keys += DEL;
    return keys + name + ENTER;
}

// On the drive directories of drive_dirs: C:, A: beside it, B: unmapped.
class report_menu_run : public scripted, protected drive_dirs {
  protected:
    void SetUp() override {
        ASSERT_TRUE(made);
        scripted::SetUp();
        choose_scheme(0);
        run_options = {1, 1, 1, 1, 0, 0, 2};
        set_name("JOHN SMITH");
        std::memcpy(candidate.ssn, "123456789", 10);
        std::memset(pass_flags, 0, sizeof pass_flags);
        for (int q : {1, 3, 4, 5, 7, 9, 10, 12, 13, 17})
            pass_flags[q - 1] = 1;
        for (int q = 0; q < QUESTION_COUNT; ++q) {
            if (FIXED_ANSWERS[q] == nullptr) {
                std::snprintf(answer_lines[q], sizeof answer_lines[q], "%s",
                              "FUNCTION KEY F3 WAS PRESSED");
                continue;
            }
            fill_chars(answer_lines[q], ANSWER_CELLS, ' ');
            std::memcpy(answer_lines[q], FIXED_ANSWERS[q], std::strlen(FIXED_ANSWERS[q]));
        }
        show_page(PAGE);
    }

    static void set_name(const std::string& name) {
        fill_chars(candidate.name, 20, ' ');
        std::memcpy(candidate.name, name.data(), name.size());
    }

    // The final score and its menu, run to the end by `script`.
    void finish(const std::string& script) {
        run(script, [] { EXPECT_NO_FATAL_FAILURE(show_final_score()); });
        EXPECT_EQ(kb_left(), 0u) << "keys left unread";
    }

    // Runs until the script is used up and the program waits for a key;
    // returns row 25 as it then stands, trailing blanks cut.
    std::string stop_at(const std::string& script) {
        queue(script);
        try {
            show_final_score();
            ADD_FAILURE() << "the menu ended before the script ran out";
        } catch (const script_exhausted&) {
        }
        return row25();
    }

    static std::string row25() {
        std::string row = row_text(PAGE, 25);
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }

    static std::string centred(const std::string& text) {
        return row_of({{static_cast<int>(40 - text.size() / 2), text}});
    }

    // The file-name prompt with the field's 50 cells as shown.
    static std::string prompt_with(const std::string& name) {
        return row_of({{1, "Enter filename (F8=Cancel):"}, {29, name}});
    }
};

TEST_F(report_menu_run, saves_the_report_byte_for_byte_owner_only) {
    EXPECT_EQ(stop_at(F2 + ENTER), SAVED);
    fs::remove(c + "/JOHN_SMI.TK");
    finish(F2 + ENTER + ANY_KEY + F3);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
    struct stat st;
    ASSERT_EQ(stat((c + "/JOHN_SMI.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(report_menu_run, default_file_name_from_the_name) {
    struct {
        int16_t ident_mode;
        const char* name;
        const char* file;
    } cases[] = {
        {0, "JOHN SMITH", "JOHN_SMI.TK"}, {1, "AL", "AL______.TK"}, {0, "  A B", "__A_B___.TK"},
        {2, "", "QUIZFILE.TK"},           {3, "", "QUIZFILE.TK"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        run_options.ident_mode = c.ident_mode;
        set_name(c.name);
        std::string shown = c.file + std::string(50 - std::strlen(c.file), ' ');
        EXPECT_EQ(stop_at(F2), prompt_with(c.file));
        EXPECT_EQ(cells_text(PAGE, 25, 29, 50), shown);
        for (int col = 29; col < 79; ++col)
            EXPECT_EQ(attr_at(PAGE, 25, col), 0x07) << col;
        EXPECT_EQ(video.cursor[PAGE].col, 29);
        // The blanks after the extension are not part of the name used.
        finish(F2 + ENTER + ANY_KEY + F3);
        EXPECT_TRUE(fs::remove(this->c + "/" + c.file));
    }
}

// A name holding characters DOS refuses in a file name still gives a default
// name that saves at once: each such character becomes "_", as a blank
// does, and the report inside names the test taker as typed.
TEST_F(report_menu_run, any_name_gives_a_default_name_that_saves) {
    struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"SMITH, JANE", "SMITH__J.TK"},    {"=1+2", "_1_2____.TK"},
        {"\"ROCK\" JONES", "_ROCK__J.TK"}, {"A;B", "A_B_____.TK"},
        {"J.R. KIM", "J_R__KIM.TK"},       {"A/B\\C:D", "A_B_C_D_.TK"},
        {"<>?*|[]", "________.TK"},        {"X\x01Y\x7f\xc9Z", "X_Y__Z__.TK"},
    };
    run_options.ident_mode = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        set_name(c.name);
        run_options.output_mode = 0;
        finish(ANY_KEY + F3);
        EXPECT_EQ(entries(this->c), (std::vector<std::string>{c.file}));
        std::string report = slurp(this->c + "/" + c.file);
        EXPECT_EQ(report.rfind(std::string("FINAL SCORE FOR ") + c.name + "\r\n", 0), 0u)
            << report.substr(0, 40);
        fs::remove(this->c + "/" + c.file);
    }
}

// The whole program, its questions passed over: a report asked for with /s0
// or /s1 and abandoned with F3 after the job failed ends with exit code 4,
// also when a later run saved its own; a saved one, and a start without an
// automatic report, with 0.
int16_t passed_over(int16_t, int16_t, int16_t) {
    return 1;
}

TEST_F(report_menu_run, exit_code_4_when_the_automatic_report_was_not_written) {
    run_steps saved = quiz_steps;
    for (question_handler& q : quiz_steps.questions)
        q = passed_over;
    quiz_steps.final_score = show_final_score;
    env_setting spooler("CUPS_SERVER", (top / "no-such-socket").c_str());
    const std::string again = "Y" + ENTER;
    struct {
        const char* name;
        std::vector<const char*> args;
        bool refused; // the default name QUIZFILE.TK is taken by a directory
        std::string keys;
        int code;
    } cases[] = {
        {"saved", {"/s0"}, false, ANY_KEY + F3, 0},
        {"save refused", {"/s0"}, true, ANY_KEY + F3, 4},
        {"save refused, tried again", {"/s0"}, true, ANY_KEY + ENTER + ANY_KEY + F3, 4},
        {"print refused", {"/s1"}, false, ANY_KEY + F3, 4},
        {"two runs, both saves refused",
         {"/s0", "/a0"},
         true,
         ANY_KEY + F3 + again + ANY_KEY + F3 + ENTER,
         4},
        {"menu", {"/s2"}, false, F3, 0},
        {"neither", {"/s3"}, false, F3, 0},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.refused)
            fs::create_directory(c + "/QUIZFILE.TK");
        std::vector<const char*> args = {"tarvik", "/q", "/c", "/i", "/n3"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        if (args.back() != std::string("/a0"))
            args.push_back("/a");
        int code = -1;
        run(k.keys, [&] { code = tarvik_main(static_cast<int>(args.size()), args.data()); });
        EXPECT_EQ(code, k.code);
        EXPECT_EQ(kb_left(), 0u) << "keys left unread";
        fs::remove_all(c + "/QUIZFILE.TK");
    }
    quiz_steps = saved;
}

// Enter redraws the menu; characters, Esc and keys the map does not enable do
// nothing; output mode 3 offers F3 alone and is 2 from then on.
TEST_F(report_menu_run, menu_forms_by_output_mode) {
    EXPECT_EQ(stop_at(ENTER + "a" + ESC + f(4) + f(10) + f(12) + TAB), centred(FULL_MENU));
    for (int col = 1; col <= 80; ++col)
        EXPECT_EQ(attr_at(PAGE, 25, col) >> 4, 1) << col;
    EXPECT_EQ(run_options.output_mode, 2);

    run_options.output_mode = 3;
    EXPECT_EQ(stop_at(F1 + F2 + ENTER), centred(SHORT_MENU));
    EXPECT_EQ(run_options.output_mode, 2);
    run_options.output_mode = 3;
    finish(F1 + F2 + F3);
    EXPECT_TRUE(entries(c).empty());
    // The next test taker gets the full menu.
    EXPECT_EQ(stop_at(""), centred(FULL_MENU));
}

// Mode 0 saves once at once, replacing a file of that name without asking,
// and then offers F3 only; later runs get the full menu.
TEST_F(report_menu_run, output_mode_0_saves_at_once) {
    put(c + "/JOHN_SMI.TK", "old");
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(""), SAVED);
    run_options.output_mode = 0;
    finish(ANY_KEY + F1 + F2 + ENTER + F3);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
    EXPECT_EQ(row25(), centred(SHORT_MENU));
    EXPECT_EQ(run_options.output_mode, 2);
    EXPECT_EQ(stop_at(""), centred(FULL_MENU));
}

// F8 abandons the job; the next F2 proposes the default name again.
TEST_F(report_menu_run, cancel_and_a_fresh_default_name) {
    EXPECT_EQ(stop_at(F2 + "OTHER" + F8), centred(FULL_MENU));
    EXPECT_EQ(stop_at(F2 + "OTHER" + F8 + F2), prompt_with("JOHN_SMI.TK"));
    finish(F2 + "OTHER" + F8 + F2 + typed_name("b.tk") + ANY_KEY + F3);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"B.TK"}));
}

TEST_F(report_menu_run, overwrite_question) {
    put(c + "/JOHN_SMI.TK", "old");
    EXPECT_EQ(stop_at(F2 + ENTER), EXISTS);
    EXPECT_EQ(video.cursor[PAGE].col, 32);
    // Enter with the N shown goes back to the prompt, name as it stands.
    EXPECT_EQ(stop_at(F2 + ENTER + ENTER), prompt_with("JOHN_SMI.TK"));
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "old");
    // Anything but Y or N asks again; a typed y is Y.
    EXPECT_EQ(stop_at(F2 + ENTER + "q" + ENTER), EXISTS);
    finish(F2 + ENTER + "q" + ENTER + "y" + ENTER + ANY_KEY + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
}

TEST_F(report_menu_run, overwrite_policy_1_refuses_until_another_name) {
    run_options.overwrite_policy = 1;
    put(c + "/JOHN_SMI.TK", "old");
    EXPECT_EQ(stop_at(F2 + ENTER), DENIED);
    EXPECT_EQ(stop_at(F2 + ENTER + ANY_KEY + ENTER + ANY_KEY), prompt_with("JOHN_SMI.TK"));
    EXPECT_EQ(stop_at(F2 + ENTER + ANY_KEY + F8), centred(FULL_MENU));
    finish(F2 + ENTER + ANY_KEY + typed_name("NEW.TK") + ANY_KEY + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "old");
    EXPECT_EQ(slurp(c + "/NEW.TK"), fixture("report_file.txt"));
}

// A drive letter sends the name through the diskette check first; without
// one, the current drive C: gets none.
TEST_F(report_menu_run, drive_letters_and_the_diskette_check) {
    bios_disk_log_clear();
    finish(F2 + typed_name("a: john.tk") + ANY_KEY + F3);
    EXPECT_EQ(slurp(a + "/JOHN.TK"), fixture("report_file.txt"));
    int n = 0;
    const uint8_t* log = bios_disk_log(&n);
    EXPECT_EQ(std::vector<int>(log, log + n), (std::vector<int>{4, 1, 2, 3, 1}));

    bios_disk_log_clear();
    finish(F2 + ENTER + ANY_KEY + F3);
    bios_disk_log(&n);
    EXPECT_EQ(n, 0);

    // B: is mapped to nothing: an empty drive. After the key, the menu.
    EXPECT_EQ(stop_at(F2 + typed_name("B:JOHN.TK")), device_error("No diskette in drive."));
    EXPECT_EQ(stop_at(F2 + typed_name("B:JOHN.TK") + ANY_KEY), centred(FULL_MENU));
    {
        env_setting gone("TARVIK_DRIVE_A", (top / "missing").c_str());
        EXPECT_EQ(stop_at(F2 + typed_name("A:JOHN.TK")), device_error("No diskette in drive."));
    }
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
}

TEST_F(report_menu_run, write_protected_diskette) {
    std::string dir = a;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(dir, "ro"))
            return;
        EXPECT_EQ(stop_at(F2 + typed_name("A:JOHN.TK")),
                  device_error("Diskette is write protected."));
        finish(F2 + typed_name("A:JOHN.TK") + ANY_KEY + F3);
    });
}

// Names DOS refuses, names beyond 8.3, missing directories, planted
// directory symlinks and an empty field: refused, the prompt again with the
// name as it stands, and nothing written anywhere.
TEST_F(report_menu_run, names_that_cannot_be_opened) {
    fs::create_directory_symlink(outside, c + "/ABS");
    fs::create_directory(c + "/DIR.TK");
    const char* refused[] = {"CON",         "LPT1.TK",   "nul",          "COM3.TK",   "A*B.TK",
                             "A?.TK",       "A|B.TK",    "A<B.TK",       "A\"B.TK",   "X\\\\Y.TK",
                             "\\\\Y.TK",    "X.TK\\",    "JOHNSMITH.TK", "JOHN.TEXT", "A.B.C",
                             "NODIR\\X.TK", "ABS\\X.TK", "C:",           "",          "1:X.TK"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stop_at(F2 + typed_name(name)), INVALID);
        std::string upper = name;
        for (char& ch : upper)
            ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        // Blanks are squeezed out before the open; the prompt shows what was used.
        EXPECT_EQ(stop_at(F2 + typed_name(name) + ANY_KEY), prompt_with(upper));
    }
    // A directory of that name exists, as DOS's test finds; it is still no file.
    EXPECT_EQ(stop_at(F2 + typed_name("DIR.TK") + "Y" + ENTER), INVALID);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"ABS", "DIR.TK"}));
    EXPECT_TRUE(entries(outside).empty());
    EXPECT_TRUE(entries(a).empty());
}

// A read-only report file stays as it is, in mode 2 after "Y" and in mode 0
// without a question: the open for writing fails there, as under DOS.
TEST_F(report_menu_run, a_read_only_file_is_never_replaced) {
    put(c + "/JOHN_SMI.TK", "old");
    chmod((c + "/JOHN_SMI.TK").c_str(), 0444);
    EXPECT_EQ(stop_at(F2 + ENTER + "Y" + ENTER), INVALID);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(""), INVALID);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(ANY_KEY), centred("Enter=Try Again   F3=End Quiz"));
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "old");
    struct stat st;
    ASSERT_EQ(stat((c + "/JOHN_SMI.TK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444);
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
}

// Policy 1 holds in mode 0 too: the existing file gets the denial and the
// name prompt; another name saves, and then only F3 is offered.
TEST_F(report_menu_run, output_mode_0_with_policy_1_never_replaces) {
    put(c + "/JOHN_SMI.TK", "earlier test taker");
    run_options.output_mode = 0;
    run_options.overwrite_policy = 1;
    EXPECT_EQ(stop_at(""), DENIED);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(ANY_KEY), prompt_with("JOHN_SMI.TK"));
    run_options.output_mode = 0;
    finish(ANY_KEY + typed_name("JOHN2.TK") + ANY_KEY + F1 + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "earlier test taker");
    EXPECT_EQ(slurp(c + "/JOHN2.TK"), fixture("report_file.txt"));
    EXPECT_EQ(row25(), centred(SHORT_MENU));
    // Without an existing file, mode 0 with policy 1 saves without a word.
    fs::remove(c + "/JOHN_SMI.TK");
    run_options.output_mode = 0;
    finish(ANY_KEY + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
}

// Another program saves the same name after the existence test, before the
// report is in place: its file is kept, and the test taker is asked as for
// a file that existed ("N" keeps it, "Y" replaces it; policy 1 denies).
std::string appearing_file;
void another_program_saves(const char*) {
    if (!appearing_file.empty())
        put(appearing_file, "theirs");
    appearing_file.clear();
}

TEST_F(report_menu_run, a_file_that_appears_during_the_save_is_not_replaced) {
    dos_set_place_hook(another_program_saves);
    appearing_file = c + "/JOHN_SMI.TK";
    EXPECT_EQ(stop_at(F2 + ENTER), EXISTS);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "theirs");
    fs::remove(c + "/JOHN_SMI.TK");

    appearing_file = c + "/JOHN_SMI.TK";
    finish(F2 + ENTER + ENTER + F8 + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), "theirs");
    EXPECT_EQ(entries(c), (std::vector<std::string>{"JOHN_SMI.TK"}));
    EXPECT_EQ(run_options.output_mode, 2);

    appearing_file = c + "/OTHER.TK";
    finish(F2 + typed_name("OTHER.TK") + "Y" + ENTER + ANY_KEY + F3);
    EXPECT_EQ(slurp(c + "/OTHER.TK"), fixture("report_file.txt"));

    run_options.overwrite_policy = 1;
    appearing_file = c + "/THIRD.TK";
    EXPECT_EQ(stop_at(F2 + typed_name("THIRD.TK")), DENIED);
    EXPECT_EQ(slurp(c + "/THIRD.TK"), "theirs");
    dos_set_place_hook(nullptr);
}

// A symlink at the target name is replaced by the report; what it pointed at
// is untouched.
TEST_F(report_menu_run, symlink_planted_at_the_target_name) {
    put(outside + "/TARGET", "precious");
    fs::create_symlink(outside + "/TARGET", c + "/JOHN_SMI.TK");
    EXPECT_EQ(stop_at(F2 + ENTER), EXISTS);
    finish(F2 + ENTER + "Y" + ENTER + ANY_KEY + F3);
    EXPECT_FALSE(fs::is_symlink(c + "/JOHN_SMI.TK"));
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
    EXPECT_EQ(slurp(outside + "/TARGET"), "precious");
}

// A disk that fills up during the save: the failure on row 25, never "File
// Saved.", the earlier file intact, nothing partial left, and the prompt
// again so another drive can be named.
TEST_F(report_menu_run, a_full_disk_fails_the_save) {
    std::string small = a;
    std::string other = c;
    RUN_ISOLATED([&] {
        if (!mount_tmpfs(small, "size=4k"))
            return;
        put(small + "/JOHN.TK", "old");
        EXPECT_EQ(stop_at(F2 + typed_name("A:JOHN.TK") + "Y" + ENTER), NOT_SAVED);
        EXPECT_EQ(stop_at(F2 + typed_name("A:JOHN.TK") + "Y" + ENTER + ANY_KEY),
                  prompt_with("A:JOHN.TK"));
        EXPECT_EQ(slurp(small + "/JOHN.TK"), "old");
        EXPECT_EQ(entries(small), (std::vector<std::string>{"JOHN.TK"}));
        EXPECT_EQ(run_options.output_mode, 2);
        finish(F2 + typed_name("A:JOHN.TK") + "Y" + ENTER + ANY_KEY + typed_name("C:JOHN.TK") +
               ANY_KEY + F3);
        EXPECT_EQ(slurp(other + "/JOHN.TK"), fixture("report_file.txt"));
        EXPECT_EQ(entries(small), (std::vector<std::string>{"JOHN.TK"}));
    });
}

// Modes 0 and 1 do not start a failed job again by themselves: the row offers
// a retry or the end, so a cause that cannot be removed traps nobody.
TEST_F(report_menu_run, output_mode_0_failure_offers_retry_or_end) {
    const std::string retry = centred("Enter=Try Again   F3=End Quiz");
    fs::create_directory(c + "/JOHN_SMI.TK"); // the default name cannot be a file
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(""), INVALID);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(ANY_KEY), retry);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(ANY_KEY + ENTER), INVALID);
    run_options.output_mode = 0;
    EXPECT_EQ(stop_at(ANY_KEY + F1 + F2 + "a"), retry);
    EXPECT_EQ(run_options.output_mode, 0);
    // Once the cause is gone, the retry saves.
    fs::remove(c + "/JOHN_SMI.TK");
    finish(ANY_KEY + F3);
    EXPECT_EQ(slurp(c + "/JOHN_SMI.TK"), fixture("report_file.txt"));
    EXPECT_EQ(run_options.output_mode, 2);
}

// Printing through a private spooler whose printer is a socket in the test.
class report_print : public with_print_server<report_menu_run> {
  protected:
    void SetUp() override {
        ASSERT_NE(server, nullptr) << failure;
        report_menu_run::SetUp();
        before = server->jobs().size();
    }
    std::vector<std::string> new_jobs(size_t count) {
        auto all = server->wait_for_jobs(before + count, 30);
        return std::vector<std::string>(
            all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    }
    size_t before = 0;
};

TEST_F(report_print, f1_twice_prints_two_copies_each_with_a_form_feed) {
    EXPECT_EQ(stop_at(F1), PRINTED);
    auto jobs = new_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], fixture("report_printer.txt"));
    before += 1;
    finish(F1 + ANY_KEY + F1 + ANY_KEY + F3);
    jobs = new_jobs(2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0], fixture("report_printer.txt"));
    EXPECT_EQ(jobs[1], fixture("report_printer.txt"));
    EXPECT_TRUE(entries(c).empty());
}

TEST_F(report_print, output_mode_1_prints_at_once) {
    run_options.output_mode = 1;
    finish(ANY_KEY + F1 + F2 + F3);
    auto jobs = new_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], fixture("report_printer.txt"));
    EXPECT_EQ(row25(), centred(SHORT_MENU));
    EXPECT_EQ(run_options.output_mode, 2);
}

// A printer that is not ready, or that refuses the job, never ends with
// "Job Completed."; the menu comes back after the key.
TEST_F(report_print, printer_not_ready_or_refusing) {
    struct {
        const char* printer;
        const char* message;
    } cases[] = {
        {"stopped", "Printer Timed Out."},     {"no-such-queue", "Printer Timed Out."},
        {"paper", "Printer Out of Paper."},    {"closed", "I/O Error with Printer."},
        {"refuse", "I/O Error with Printer."}, {"offline", "Printer Timed Out."},
        {"unreachable", "Printer Timed Out."}, // accepted, then held: cancelled
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.printer);
        env_setting printer("TARVIK_PRINTER", c.printer);
        EXPECT_EQ(stop_at(F1), device_error(c.message));
        EXPECT_EQ(stop_at(F1 + ANY_KEY), centred(FULL_MENU));
        EXPECT_EQ(run_options.output_mode, 2);
    }
    EXPECT_TRUE(server->jobs().size() == before);
}

// A spooler that stalls, during the check, during the job or during the
// cancel of a held job: "Printer Timed Out." comes within one wait of about
// five seconds from the key, however the stall falls (the check slowed and
// then the job stalled as well included), and the job it ends on never
// comes out later: the program cancels it before it sends the next one.
TEST_F(report_print, a_stalled_spooler_times_out_once_and_a_timed_out_job_never_prints) {
    struct {
        const char* name;
        const char* printer;
        std::vector<std::pair<int, int>> stalls; // operation, release after ms (-1: never)
        bool job_left; // a job was created before the stall and must end cancelled
    } cases[] = {
        {"the check", "raw", {{IPP_OP_GET_PRINTER_ATTRIBUTES, -1}}, false},
        {"a slow check, then the job",
         "raw",
         {{IPP_OP_GET_PRINTER_ATTRIBUTES, 4000}, {IPP_OP_SEND_DOCUMENT, -1}},
         true},
        {"the job", "raw", {{IPP_OP_SEND_DOCUMENT, -1}}, true},
        {"the cancel of a job held by its device", "unreachable", {{IPP_OP_CANCEL_JOB, -1}}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        stalling_proxy spooler(server->socket_path());
        ASSERT_TRUE(spooler.listening());
        env_setting through("CUPS_SERVER", spooler.socket_path().c_str());
        int newest = newest_job_on(server->socket_path());
        for (auto [operation, release] : c.stalls)
            spooler.stall_on(operation, release);
        {
            env_setting printer("TARVIK_PRINTER", c.printer);
            auto key = std::chrono::steady_clock::now();
            EXPECT_EQ(stop_at(F1), device_error("Printer Timed Out."));
            EXPECT_LT(std::chrono::steady_clock::now() - key, std::chrono::seconds(6));
        }
        EXPECT_TRUE(spooler.stalled_once());
        int left = newest_job_on(server->socket_path());
        EXPECT_EQ(left > newest, c.job_left) << "newest job " << left;
        spooler.resume();

        // The spooler is back: the next F1 prints one copy, and the job the
        // time-out ended on has been cancelled first.
        env_setting printer("TARVIK_PRINTER", "raw");
        EXPECT_EQ(stop_at(F1), PRINTED);
        auto jobs = new_jobs(1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0], fixture("report_printer.txt"));
        if (c.job_left) {
            EXPECT_EQ(job_state_on(server->socket_path(), left), IPP_JSTATE_CANCELED);
        }
        before = server->jobs().size();
    }
    EXPECT_TRUE(entries(c).empty());
}

// No spooler at all (nothing configured, nothing running): a clear message
// at once, no hang.
TEST_F(report_menu_run, no_printer_configured) {
    env_setting spooler("CUPS_SERVER", (top / "no-such-socket").c_str());
    EXPECT_EQ(stop_at(F1), device_error("Printer Timed Out."));
    run_options.output_mode = 1;
    EXPECT_EQ(stop_at(ANY_KEY), centred("Enter=Try Again   F3=End Quiz"));
    EXPECT_EQ(run_options.output_mode, 1);
    finish(ANY_KEY + F3);
}

TEST(pad_right, pads_to_the_width_and_never_cuts) {
    char text[64] = "AB";
    pad_right(text, 5);
    EXPECT_STREQ(text, "AB   ");
    pad_right(text, 3);
    EXPECT_STREQ(text, "AB   ");
    pad_right(text, 5);
    EXPECT_STREQ(text, "AB   ");
    char empty[4] = "";
    pad_right(empty, 3);
    EXPECT_STREQ(empty, "   ");
    char full[4] = "ABC";
    pad_right(full, 3);
    EXPECT_STREQ(full, "ABC");
}

// The class folder (TARVIK_CLASS): C: is a folder the quiz hands every
// report to the submission program for, here a stand-in that keeps what it
// was given and exits with the codes it is told, one per call.
class class_folder_run : public report_menu_run {
  protected:
    std::string folder = top / "class";
    std::string program = top / "submit";
    env_setting class_env{"TARVIK_CLASS", folder.c_str()};
    env_setting marker{"TARVIK_TEST_MARKER", "from the test"};

    void SetUp() override {
        report_menu_run::SetUp();
        ASSERT_EQ(mkdir(folder.c_str(), 0770), 0);
        put(program, "#!/bin/sh\n"
                     "d=${0%/*}\n"
                     "n=$(($(cat \"$d/calls\") + 1))\n"
                     "echo $n >\"$d/calls\"\n"
                     "cat >\"$d/in.$n\"\n"
                     "echo \"$*\" >\"$d/args.$n\"\n"
                     "env >\"$d/env.$n\"\n"
                     "exit $(sed -n ${n}p \"$d/codes\")\n");
        // The group of the program and the folder are one: the test's own.
        ASSERT_EQ(chown(program.c_str(), static_cast<uid_t>(-1), getegid()), 0);
        ASSERT_EQ(chown(folder.c_str(), static_cast<uid_t>(-1), getegid()), 0);
        ASSERT_EQ(chmod(program.c_str(), 02755), 0);
        class_use_submit_program(program.c_str());
        answers_with({0});
        char why[160] = "";
        ASSERT_EQ(class_folder_check(why, sizeof why), 1) << why;
    }
    void TearDown() override {
        class_use_submit_program(nullptr);
        unsetenv("TARVIK_CLASS");
        char why[160];
        class_folder_check(why, sizeof why);
        report_menu_run::TearDown();
    }

    // The stand-in's exit codes from its next call on.
    void answers_with(std::initializer_list<int> codes) {
        std::string text;
        for (int code : codes)
            text += std::to_string(code) + "\n";
        put(top / "codes", text);
        put(top / "calls", "0\n");
    }
    int calls() const { return std::stoi(slurp(top / "calls")); }
    std::string given(const char* what, int call) const {
        return slurp(top / (std::string(what) + "." + std::to_string(call)));
    }
};

// A taken name is refused whatever /o says and the name asked again; the
// report goes to the program byte for byte, with the name as its one
// argument and TARVIK_CLASS as its whole environment. The quiz itself
// writes nothing, neither in the folder nor in its working directory.
TEST_F(class_folder_run, a_taken_name_is_asked_again_and_the_report_handed_over) {
    answers_with({1, 0});
    finish(F2 + ENTER + ANY_KEY + typed_name("B.TK") + ANY_KEY + F3);
    ASSERT_EQ(calls(), 2);
    for (int call : {1, 2})
        EXPECT_EQ(given("in", call), fixture("report_file.txt")) << call;
    EXPECT_EQ(given("args", 1), "JOHN_SMI.TK\n");
    EXPECT_EQ(given("args", 2), "B.TK\n");
    std::string env = given("env", 2);
    EXPECT_NE(env.find("TARVIK_CLASS=" + folder + "\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("TARVIK_TEST_MARKER"), std::string::npos) << env;
    EXPECT_TRUE(entries(c).empty());

    for (int16_t policy : {0, 1}) {
        SCOPED_TRACE(policy);
        run_options.overwrite_policy = policy;
        run_options.output_mode = 2;
        answers_with({1});
        EXPECT_EQ(stop_at(F2 + ENTER), DENIED);
        // Mode 0 saves at once and, its name taken, asks for another.
        run_options.output_mode = 0;
        answers_with({1});
        EXPECT_EQ(stop_at(""), DENIED);
        run_options.output_mode = 0;
        answers_with({1});
        EXPECT_EQ(stop_at(ANY_KEY), prompt_with("JOHN_SMI.TK"));
    }
}

// A name with a folder cannot be in the class folder; A: is a drive as before.
TEST_F(class_folder_run, folders_refused_and_other_drives_unchanged) {
    for (const char* name : {"SUB\\X.TK", "C:\\SUB\\X.TK", "\\SUB\\X.TK"})
        EXPECT_EQ(stop_at(F2 + typed_name(name)), INVALID) << name;
    finish(F2 + typed_name("A:X.TK") + ANY_KEY + F3);
    EXPECT_EQ(slurp(a + "/X.TK"), fixture("report_file.txt"));
    EXPECT_EQ(calls(), 0);
}

// The folder unusable, the input refused, the log unusable, the program not
// run: the report was not saved, and /s0 offers to try again or to end.
TEST_F(class_folder_run, a_failed_submission_is_not_saved) {
    for (int code : {2, 3, 4, 127}) {
        SCOPED_TRACE(code);
        answers_with({code});
        EXPECT_EQ(stop_at(F2 + ENTER), NOT_SAVED);
    }
    run_options.output_mode = 0;
    answers_with({4, 0});
    EXPECT_EQ(stop_at(ANY_KEY), centred("Enter=Try Again   F3=End Quiz"));
    run_options.output_mode = 0;
    answers_with({4, 0});
    finish(ANY_KEY + ENTER + ANY_KEY + F3);
    EXPECT_EQ(calls(), 2);
}

// A program that never answers is stopped at the deadline, and the save
// counts as failed: the wait always ends.
TEST_F(class_folder_run, a_program_that_never_ends_is_stopped) {
    put(program, "#!/bin/sh\nexec sleep 600\n");
    ASSERT_EQ(chmod(program.c_str(), 02755), 0);
    EXPECT_EQ(stop_at(F2 + ENTER), NOT_SAVED);
}

// What the quiz can see of the class folder at start, each fault with its
// reason; without TARVIK_CLASS there is nothing to check.
TEST_F(class_folder_run, the_start_check) {
    std::string file = top / "file", link = top / "link", other = top / "other";
    put(file, "x");
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0770), 0);
    ASSERT_EQ(chown(other.c_str(), static_cast<uid_t>(-1), getegid() + 1), 0);
    std::string plain = top / "plain";
    put(plain, "#!/bin/sh\n");
    ASSERT_EQ(chmod(plain.c_str(), 0755), 0);
    std::string missing = top / "missing";
    struct {
        const char* program;
        const char* folder;
        const char* reason;
    } cases[] = {
        {missing.c_str(), folder.c_str(), "not beside the quiz"},
        {plain.c_str(), folder.c_str(), "not set-group-ID"},
        {program.c_str(), missing.c_str(), "names no folder"},
        {program.c_str(), link.c_str(), "a link"},
        {program.c_str(), file.c_str(), "a file"},
        {program.c_str(), other.c_str(), "group"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.reason);
        class_use_submit_program(k.program);
        env_setting env("TARVIK_CLASS", k.folder);
        char why[160] = "";
        EXPECT_EQ(class_folder_check(why, sizeof why), 0);
        EXPECT_NE(std::string(why).find(k.reason), std::string::npos) << why;
        EXPECT_EQ(class_folder_active(), 0);
    }
    class_use_submit_program(program.c_str());
    for (mode_t open_to_others : {0771, 0774, 0777}) {
        ASSERT_EQ(chmod(folder.c_str(), open_to_others), 0);
        char why[160] = "";
        EXPECT_EQ(class_folder_check(why, sizeof why), 0) << std::oct << open_to_others;
    }
    env_setting unset("TARVIK_CLASS", nullptr);
    char why[160] = "";
    EXPECT_EQ(class_folder_check(why, sizeof why), 1);
    EXPECT_EQ(class_folder_active(), 0);
}

} // namespace
