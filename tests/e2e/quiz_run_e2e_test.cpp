// Whole runs of the real program in tmux as a user sees them: the shell
// around it, the title and instruction pages, the run-again prompt, and the
// question screens before and after right and wrong answers.
#include "tests/e2e/quiz_script.h"
#include "tests/support/instruction_page.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace quiz_script;

std::string at_column(int col, const std::string& text) {
    return std::string(col - 1, ' ') + text;
}

// Light grey on black: the terminal's default colours count as well.
bool grey_on_black(const pane_cell& cell) {
    return (cell.fg == -1 || cell.fg == 7) && (cell.bg == -1 || cell.bg == 0) && !cell.bold &&
           !cell.reverse;
}

const pane_cell& cell_at(const std::vector<std::vector<pane_cell>>& cells, int row, int col) {
    static const pane_cell none{"?", -2, -2, false, false};
    if (row < 1 || row > static_cast<int>(cells.size()) || col < 1 ||
        col > static_cast<int>(cells[row - 1].size()))
        return none;
    return cells[row - 1][col - 1];
}

// Row `r` is drawn in white on blue from column 1 to 80.
void expect_message_row(const std::vector<std::vector<pane_cell>>& cells, int r) {
    for (int c = 1; c <= 80; ++c) {
        const pane_cell& cell = cell_at(cells, r, c);
        ASSERT_TRUE(cell.bg == 4 && (cell.fg == 15 || cell.ch == " "))
            << "row " << r << " col " << c << " fg " << cell.fg << " bg " << cell.bg;
    }
}

TEST(quiz_run, usage_and_invalid_options_on_the_shell_screen) {
    tmux_pane pane;
    std::string script;
    for (const std::string& args :
         {tarvik_command({"/?", "/x"}), tarvik_command({"/x"}), tarvik_command({"x"}),
          tarvik_command({"/q", "/?"}), tarvik_command({"-?"}), tarvik_command({"/q", "/n7"}),
          tarvik_command({"/n7"}) + " --version"})
        script += args + "; echo \"<rc=$?>\"; ";
    script += "echo DONE; exec sleep 3600"; // the shell stays, so tmux adds no line
    ASSERT_TRUE(pane.start_shell(script, quiz_terminal()));
    // Every text ends with a line end: the next output starts a line of its own.
    std::vector<std::string> expected = {
        "tarvik [/?|/m]",
        "   Runs a quiz that tests the user's ability to perform both Basic",
        "   and Advanced DOS commands.  Use /m option to force Tarvik to run in",
        "   monochrome mode.  Use /? option to see this message.",
        "<rc=1>",
        "",
        "Invalid option: /x",
        "<rc=1>",
        "",
        "Invalid option: x",
        "<rc=1>",
        "",
        "Invalid option: /?",
        "<rc=1>",
        "",
        "Invalid option: -?",
        "<rc=1>",
        "",
        "Invalid option: /n7", // out of range with /q: refused, as the README says
        "<rc=1>",
        "tarvik " TARVIK_VERSION, // read before the options
        "<rc=0>",
        "DONE",
        "",
        "",
    };
    EXPECT_TRUE(wait_screen(pane, expected)) << pane.screen();
    EXPECT_EQ(pane.lines(), expected);
}

// Each reason the terminal cannot hold the quiz is named on standard error,
// also when standard output goes elsewhere; the video text stays on standard
// output with its line end.
TEST(quiz_run, an_unusable_terminal_is_named_on_standard_error) {
    tmux_pane pane;
    e2e_temp_dir dir;
    const std::string tarvik = tarvik_command({});
    struct {
        std::string command;
        std::string error;
        bool video_text_shown;
    } cases[] = {
        {tarvik + " < /dev/null", "tarvik: standard input is not a terminal\n", true},
        {tarvik + " > /dev/null", "tarvik: standard output is not a terminal\n", false},
        {"env -u TERM " + tarvik, "tarvik: TERM is not set\n", true},
        {"TERM=no-such-terminal " + tarvik,
         "tarvik: unknown terminal type 'no-such-terminal' (TERM)\n", true},
        {"TERM=dumb " + tarvik, "tarvik: terminal type 'dumb' (TERM) cannot address the cursor\n",
         true},
    };
    std::string script;
    std::vector<std::string> expected;
    int n = 0;
    for (const auto& c : cases) {
        script += c.command + " 2> " + shell_quote(dir.file("err" + std::to_string(n++))) +
                  "; echo \"<rc=$?>\"; ";
        if (c.video_text_shown)
            expected.insert(expected.end(),
                            {"tarvik: could not set video mode",
                             "         Tarvik should work in both color and monochrome modes.",
                             "         Please call or write the author with information about",
                             "         your particular video adapter."});
        expected.push_back("<rc=2>");
    }
    script += "echo DONE; exec sleep 3600";
    expected.push_back("DONE");
    expected.resize(25);
    ASSERT_TRUE(pane.start_shell(script, quiz_terminal()));
    EXPECT_TRUE(wait_screen(pane, expected)) << pane.screen();
    EXPECT_EQ(pane.lines(), expected);
    n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(slurp(dir.file("err" + std::to_string(n++))), c.error) << c.command;
}

// Past the final score, where the build has it, to the run-again prompt.
bool to_run_again_prompt(tmux_pane& pane, const std::vector<std::string>& prompt) {
    after_questions next = wait_after_questions(pane);
    if (next == after_questions::final_score)
        keys().key("F3").send(pane);
    return next != after_questions::nothing && wait_screen(pane, prompt, {7, 40});
}

// Title, identification, instructions, twenty questions answered with Enter,
// the run-again prompt twice, and the shell's screen and terminal settings
// back as they were.
TEST(quiz_run, start_to_end_gives_the_shell_screen_back) {
    tmux_pane pane;
    e2e_temp_dir dir;
    ASSERT_TRUE(start_tarvik(pane, dir, {}));

    ASSERT_TRUE(pane.wait_for([&] { return row(pane, 3) == centred("TARVIK Ver 2.2"); }, WAIT))
        << pane.screen();
    ASSERT_TRUE(wait_row(pane, 22, centred(PAUSE))) << pane.screen();
    std::vector<std::string> title = pane.lines();
    auto cells = pane.cells();
    for (int r = 1; r <= 25; ++r) {
        if (r == 3 || r == 22)
            continue;
        if (r == 5 || r == 7) {
            // The two credit lines: centred, light blue.
            std::string credit = title[r - 1];
            size_t first = credit.find_first_not_of(' ');
            ASSERT_NE(first, std::string::npos) << "row " << r;
            EXPECT_EQ(static_cast<int>(first) + 1, centred_column(credit.substr(first))) << credit;
            EXPECT_EQ(cell_at(cells, r, static_cast<int>(first) + 1).fg, 12) << "row " << r;
        } else {
            EXPECT_EQ(title[r - 1], "") << "row " << r;
        }
    }
    EXPECT_EQ(cell_at(cells, 3, 33).fg, 14); // light cyan
    EXPECT_EQ(cell_at(cells, 22, 27).fg, 15);
    EXPECT_TRUE(cell_at(cells, 3, 33).bg == -1 || cell_at(cells, 3, 33).bg == 0);
    EXPECT_EQ(cursor(pane), std::make_pair(22, 55));

    keys().key("x").send(pane);
    EXPECT_TRUE(wait_row(pane, 3, "Please Enter your Name:                     ."))
        << pane.screen();
    keys().text("ann").enter().text("123456789").enter().enter().send(pane);
    std::vector<std::string> instructions =
        screen_of(with(INSTRUCTION_PAGE, {{1, centred("Instructions")}, {25, centred(PAUSE)}}));
    ASSERT_TRUE(wait_screen(pane, instructions, {25, 55})) << pane.screen();
    cells = pane.cells();
    EXPECT_EQ(cell_at(cells, 1, 34).fg, 14);
    EXPECT_TRUE(grey_on_black(cell_at(cells, 3, 1)));
    EXPECT_EQ(cell_at(cells, 25, 27).fg, 15);

    keys().key("Space").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
    answers(1, 20, [](int) { return false; }).send(pane);
    std::vector<std::string> prompt = screen_of({{7, "Do you want to run Tarvik again (Y/N)? N"}});
    ASSERT_TRUE(to_run_again_prompt(pane, prompt)) << pane.screen();
    cells = pane.cells();
    EXPECT_EQ(cell_at(cells, 7, 1).fg, 15);
    EXPECT_TRUE(grey_on_black(cell_at(cells, 7, 40)));

    // Neither Y nor N: asked again. 'y': the next run starts at identification,
    // with the fields blank and the counters back at question 1.
    keys().text("q").enter().text("y").enter().send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of({{3, "Please Enter your Name:                     ."}}),
                            {3, 25}))
        << pane.screen();
    keys().text("bob").enter().text("987654321").enter().enter().send(pane);
    ASSERT_TRUE(wait_screen(pane, instructions, {25, 55})) << pane.screen();
    keys().key("Space").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
    answers(1, 20, [](int) { return false; }).send(pane);
    ASSERT_TRUE(to_run_again_prompt(pane, prompt)) << pane.screen();

    // Enter alone keeps the shown N: the program ends.
    keys().enter().send(pane);
    EXPECT_EQ(pane.wait_recorded(WAIT), 0);
    EXPECT_TRUE(wait_screen(pane, screen_of({{1, SHELL_SCREEN_MARK}, {2, "rc=0"}})))
        << pane.screen();
    EXPECT_EQ(pane.query("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_FALSE(pane.stty_before().empty());
    EXPECT_EQ(pane.stty_after(), pane.stty_before());
}

// The options that lead straight to question 1 and end after one run.
const std::vector<std::string> QUESTIONS_ONLY = {"/q", "/c", "/i", "/n3", "/a", "/s3"};

std::map<int, std::string> paused(int question, const std::map<int, std::string>& more = {}) {
    return with(with(question_screen(question), {{25, PAUSE}}), more);
}

// The date line of question 5 in a time zone `offset` seconds east of UTC
// without daylight saving time, at this moment.
std::string date_line(std::time_t now, long offset) {
    std::time_t shifted = now + offset;
    std::tm moment{};
    gmtime_r(&shifted, &moment);
    char text[64];
    std::strftime(text, sizeof text, "Current date is %a %m-%d-%Y", &moment);
    return text;
}

TEST(quiz_run, every_answer_right) {
    // A zone 12 hours away from UTC, on the side where its date differs from
    // the UTC date now, so that only the user's zone gives the date shown.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    long offset = utc.tm_hour < 12 ? -12 * 3600 : 12 * 3600;
    std::string tz = offset < 0 ? "TZ=XYZ12" : "TZ=XYZ-12";

    tmux_pane pane;
    e2e_temp_dir dir;
    ASSERT_TRUE(start_tarvik(pane, dir, QUESTIONS_ONLY, {tz}));

    // Question 1: the frame and the editor waiting after the prompt.
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
    EXPECT_EQ(row(pane, 20), SEPARATOR);
    auto cells = pane.cells();
    for (int r = 20; r <= 25; ++r)
        expect_message_row(cells, r);
    EXPECT_TRUE(grey_on_black(cell_at(cells, 2, 1)));
    EXPECT_TRUE(grey_on_black(cell_at(cells, 19, 80)));

    // The line as edited with Home, overwrite and Del is what is judged.
    keys().text("xx:").key("Home").text("c").key("DC").enter().send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(1, {{2, "A> c:"}, {4, "C>"}})), {25, 29}))
        << pane.screen();
    cells = pane.cells();
    expect_message_row(cells, 25); // the status text is gone, the bar stays
    EXPECT_TRUE(grey_on_black(cell_at(cells, 4, 1)));

    // Esc blanks the line and the edit goes on; Backspace takes back a typo.
    // Esc goes alone, as a user's does, so that it is not read as the start
    // of a key sequence.
    keys().key("Space").text("dir").send(pane);
    ASSERT_TRUE(wait_row(pane, 2, "C> dir")) << pane.screen();
    keys().key("Escape").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(2)), {2, 4})) << pane.screen();
    keys().text("prompt $p$gg").key("BSpace").enter().key("Space").then(right_answer(3)).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(3, with(LISTING, {{2, "C:\\> DIR"}})))))
        << pane.screen();

    // Question 4 starts with the listing; the right answer clears it.
    keys().key("Space").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(4)), {15, 6})) << pane.screen();
    right_answer(4).send(pane);
    std::map<int, std::string> cleared = {{2, "C:\\>"}, {20, SEPARATOR}, {25, PAUSE}};
    ASSERT_TRUE(wait_screen(pane, screen_of(with(cleared, task_lines(4))))) << pane.screen();

    // Question 5 shows the date of the user's zone when it was drawn.
    std::string before = date_line(std::time(nullptr), offset);
    keys().key("Space").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(5)), {2, 6})) << pane.screen();
    right_answer(5).send(pane);
    ASSERT_TRUE(pane.wait_for([&] { return row(pane, 4) == "Enter new date (mm-dd-yy):"; }, WAIT))
        << pane.screen();
    std::string after = date_line(std::time(nullptr), offset);
    EXPECT_NE(before, date_line(std::time(nullptr), 0)); // the zone matters now
    std::string shown = row(pane, 3);
    EXPECT_TRUE(shown == before || shown == after) << shown << " / " << before;
    EXPECT_EQ(
        pane.lines(),
        screen_of(paused(5, {{2, "C:\\> Date"}, {3, shown}, {4, "Enter new date (mm-dd-yy):"}})));

    // Ins opens a blank cell for the missing letter.
    keys().key("Space").text("vr").key("Left").key("IC").text("e").enter().send(pane);
    ASSERT_TRUE(wait_screen(
        pane, screen_of(paused(6, {{2, "C:\\> ver"}, {4, "MS-DOS Version 5.00"}, {7, "C:\\>"}}))))
        << pane.screen();

    keys()
        .key("Space")
        .then(answers(7, 8, [](int) { return true; }))
        .then(right_answer(9))
        .send(pane);
    ASSERT_TRUE(wait_screen(pane,
                            screen_of(paused(9, {{2, "C:\\QUIZ> copy c:\\doc\\test.doc ."},
                                                 {3, at_column(9, "1 file(s) copied")},
                                                 {5, "C:\\QUIZ>"}})),
                            {25, 29}))
        << pane.screen();

    // Question 17: text typed first, then F3 recalls the last command over it.
    keys().key("Space").then(answers(10, 16, [](int) { return true; })).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(17)), {15, 6})) << pane.screen();
    keys().text("dir").send(pane);
    ASSERT_TRUE(
        wait_screen(pane, screen_of(with(question_screen(17), {{15, "C:\\> dir"}})), {15, 9}))
        << pane.screen();
    keys().key("F3").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(17, {{15, "C:\\> CHKDSK A:"}})), {25, 29}))
        << pane.screen();

    keys().key("Space").then(answers(18, 19, [](int) { return true; })).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(20)), {2, 6})) << pane.screen();
    EXPECT_EQ(row(pane, 25), "Questions answered: 19   Questions Left: 1   This is Question: 20");
    right_answer(20).send(pane);
    ASSERT_TRUE(
        wait_screen(pane, screen_of(paused(20, {{2, "C:\\> set wp=c:\\wp"}, {4, "C:\\>"}}))))
        << pane.screen();
    keys().key("Space").send(pane);
    EXPECT_EQ(finish_run(pane), 0) << pane.screen();
}

TEST(quiz_run, every_answer_wrong) {
    tmux_pane pane;
    e2e_temp_dir dir;
    ASSERT_TRUE(start_tarvik(pane, dir, QUESTIONS_ONLY));

    // Nothing is drawn for a wrong answer; the pause follows all the same.
    // Ctrl-C, Ctrl-Z and Ctrl-\ are keys the editor ignores, never signals.
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(1)), {2, 4})) << pane.screen();
    keys().key("C-c").key("C-z").key("C-\\").then(wrong_answer(1)).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(1)), {25, 29})) << pane.screen();
    expect_message_row(pane.cells(), 25);

    // A function key at the pause is one key: nothing of it reaches the
    // next question's line.
    keys().key("F5").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(2)), {2, 4})) << pane.screen();
    keys().then(wrong_answer(2)).key("Space").then(wrong_answer(3)).key("Up").send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(4)), {15, 6})) << pane.screen();
    wrong_answer(4).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(4)), {25, 29})) << pane.screen();

    keys().key("Space").then(answers(5, 16, [](int) { return false; })).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(17)), {15, 6})) << pane.screen();
    wrong_answer(17).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(paused(17)), {25, 29})) << pane.screen();

    keys().key("Space").then(answers(18, 19, [](int) { return false; })).send(pane);
    ASSERT_TRUE(wait_screen(pane, screen_of(question_screen(20)), {2, 6})) << pane.screen();
    keys().then(answers(20, 20, [](int) { return false; })).send(pane);
    EXPECT_EQ(finish_run(pane), 0) << pane.screen();
}

} // namespace
