// The class page in a real browser (chromium, headless): a class of thirty
// written as the quiz writes its reports, summarised by tarvik-results into
// the table and the page. The page as the browser built it names its class
// folder, every test taker, shows each question's figures and flags as the
// table does and every answer as the responses CSV counts it, holds the
// histogram as SVG, shows markup in a name or an answer as text and asks for
// nothing from outside; no value in a table is broken across lines on a
// 1000-pixel screen or in print; printed on A4 and on Letter no question is
// split across pages. A screenshot of the page is kept beside the test's
// output.
#include "report/final_score.h"
#include "report/report_layout.h"
#include "report/topics.h"
#include "tests/e2e/quiz_script.h"
#include "tests/support/print_server.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int CLASS_SIZE = 30;
const char* const SCRIPT_NAME = "<SCRIPT>X()</SCRIPT>";
const char* const AMPERSAND_NAME = "SMITH & <B>SONS</B>";

// A listener on the loopback that counts the connections made to it while
// the browser runs: anything the page asked for would arrive here.
class trap_server {
  public:
    trap_server() {
        fd_ = loopback_listener(16, &port_);
        if (fd_ < 0)
            return;
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) == 1) {
                    int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0) {
                        ++connections_;
                        close(c);
                    }
                }
            }
        });
    }
    ~trap_server() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A saved report as the quiz writes it: typed answers in their 70 cells,
// question 17's notes unpadded.
std::string report_text(const std::string& name, const std::string& verdicts,
                        const std::vector<std::string>& answers) {
    fill_topic_table();
    std::string out = std::string(REPORT_TITLE_FOR) + name + "\r\n\r\n" + REPORT_HEADINGS + "\r\n" +
                      REPORT_RULE + "\r\n\r\n";
    for (int q = 1; q <= QUESTION_COUNT; ++q) {
        char line[REPORT_VERDICT_COLUMN + 8];
        format_question_line(line, sizeof line, q, topic_table[q - 1].topic_text,
                             topic_table[q - 1].command_name);
        const std::string& a = answers[static_cast<size_t>(q - 1)];
        std::string typed = a;
        if (q != 17 || !a.starts_with("FUNCTION KEY"))
            typed.resize(ANSWER_CELLS, ' ');
        bool none = a.find_first_not_of(' ') == std::string::npos;
        out += std::string(line) + (verdicts[static_cast<size_t>(q - 1)] == '1' ? "YES" : "NO ") +
               "\r\n" + REPORT_ANSWER_LABEL + (none ? REPORT_NO_ANSWER : typed) + "\r\n\r\n";
    }
    return out;
}

// The class of thirty, each with a pattern of its own; the wrong answers
// come from a short list so that some are common, one of them tries to load
// an image from `trap_port`.
void write_class(const std::string& dir, int trap_port) {
    const std::string trap = "<IMG SRC=HTTP://127.0.0.1:" + std::to_string(trap_port) + "/A>";
    const std::string wrong[] = {"HELP", "  help  ",
                                 "EXIT", "",
                                 trap,   "COPY THIS FILE TO THAT DIRECTORY PLEASE AND QUICKLY"};
    for (int i = 0; i < CLASS_SIZE; ++i) {
        std::string verdicts;
        std::vector<std::string> answers;
        for (int q = 1; q <= QUESTION_COUNT; ++q) {
            bool right = (i * q + i + q) % 5 != 0 && !(i % 7 == 0 && q > 10) && i != 29;
            verdicts += right ? '1' : '0';
            if (right)
                answers.push_back(q == 17 ? "FUNCTION KEY F3 WAS PRESSED"
                                          : quiz_script::right_text(q));
            else if (q == 17 && i % 2 == 0)
                answers.push_back("FUNCTION KEY F1 WAS PRESSED");
            else
                answers.push_back(wrong[(i + q) % 6]);
        }
        std::string name = i == 3   ? SCRIPT_NAME
                           : i == 4 ? AMPERSAND_NAME
                                    : "STUDENT " + std::to_string(i + 1);
        if (i == 5)
            name += " HOHENSTEIN-LICHTENBERG";
        char number[32];
        std::snprintf(number, sizeof number, " (111-11-%04d)", 1100 + i);
        char file[64];
        std::snprintf(file, sizeof file,
                      i % 3 == 0 ? "/S%02d-BROWN_AL-SECOND-ATTEMPT.TK" : "/S%02d.TK", i + 1);
        put(dir + file, report_text(name + number, verdicts, answers));
    }
}

// The browser, or why there is none: a machine without it skips, CI fails.
bool find_browser(std::string& browser) {
    for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
        if (access(path, X_OK) == 0) {
            browser = path;
            return true;
        }
    return false;
}

#define NEED_BROWSER(browser)                                                                      \
    do {                                                                                           \
        if (!find_browser(browser)) {                                                              \
            const char* ci = std::getenv("CI");                                                    \
            if (ci != nullptr && std::string(ci) == "true")                                        \
                FAIL() << "chromium is not installed (scripts/deps.sh installs it)";               \
            GTEST_SKIP() << "chromium is not installed; apt-get install chromium";                 \
        }                                                                                          \
    } while (0)

// One headless run with a profile of its own in `dir`; its standard output.
command_result browse(const std::string& browser, const std::string& dir, const std::string& args,
                      const std::string& page) {
    return run_command(
        "HOME='" + dir + "' TMPDIR='" + dir + "' timeout 120 '" + browser +
        "' --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run "
        "--disable-extensions --user-data-dir='" +
        dir + "/profile' " + args + " 'file://" + page + "' 2>/dev/null </dev/null");
}

std::string results(const std::string& dir, const std::string& args) {
    command_result r = run_command("cd '" + dir + "' && LC_ALL=C '" TARVIK_RESULTS_BINARY "' " +
                                   args + " </dev/null");
    EXPECT_EQ(r.code, 0) << args << "\n" << r.err;
    return r.out;
}

// The part of the DOM from the block of question q to the next question's.
std::string block_of(const std::string& dom, int q) {
    size_t start = dom.find("id=\"q" + std::to_string(q) + "\"");
    if (start == std::string::npos)
        return "";
    size_t end = dom.find("class=\"item\"", start);
    if (end == std::string::npos)
        end = dom.find("</section>", start);
    return dom.substr(start, end - start);
}

// The DOM's text with the spans that keep words whole taken out.
std::string without_word_spans(const std::string& dom) {
    return std::regex_replace(dom, std::regex(R"(<span class="w">|</span>)"), "");
}

std::string html_of(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

class class_page_browser : public ::testing::Test {
  protected:
    void SetUp() override {
        NEED_BROWSER(browser);
        write_class(dir.path(), trap.port());
        table = results(dir.path(), ".");
        results(dir.path(), ". --html=class.html --responses=responses.csv");
        page = dir / "class.html";
    }

    std::string browser;
    temp_dir dir;
    trap_server trap;
    std::string table;
    std::string page;
};

TEST_F(class_page_browser, the_page_shows_the_class_as_the_table_does) {
    struct stat st {};
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    command_result shown = browse(browser, dir.path(), "--dump-dom", page);
    ASSERT_EQ(shown.code, 0) << shown.err;
    const std::string& dom = shown.out;
    const std::string text = without_word_spans(dom);
    // The heading: the class folder, when the page was made, the class's figures.
    const std::string folder = fs::path(dir.path()).filename().string();
    ASSERT_NE(text.find("<h1>Class results: <span id=\"folder\">" + folder), std::string::npos)
        << dom;
    EXPECT_TRUE(
        std::regex_search(dom, std::regex(R"(<span id="made">20\d\d-\d\d-\d\d \d\d:\d\d<)")));
    std::smatch lowest;
    ASSERT_TRUE(std::regex_search(table, lowest, std::regex(R"(Lowest: (\d+)   Highest: (\d+))")));
    EXPECT_NE(dom.find("<dd id=\"lowest\">" + lowest[1].str() + "</dd>"), std::string::npos);
    EXPECT_NE(dom.find("<dd id=\"highest\">" + lowest[2].str() + "</dd>"), std::string::npos);
    EXPECT_NE(dom.find("<dd id=\"takers\">30</dd>"), std::string::npos);
    EXPECT_NE(dom.find("<dd id=\"retakes\">0</dd>"), std::string::npos);
    EXPECT_NE(dom.find("<dd id=\"sem\">" + table.substr(table.find("SEM: ") + 5, 4) + "</dd>"),
              std::string::npos);

    // Every test taker, the two with markup in their names as text.
    for (int i = 1; i <= CLASS_SIZE; ++i)
        if (i != 4 && i != 5) {
            std::string name =
                "STUDENT " + std::to_string(i) + (i == 6 ? " HOHENSTEIN-LICHTENBERG" : "");
            EXPECT_NE(text.find(">" + name + "<"), std::string::npos) << i;
        }
    EXPECT_NE(text.find(html_of(SCRIPT_NAME)), std::string::npos);
    EXPECT_NE(text.find(html_of(AMPERSAND_NAME)), std::string::npos);
    EXPECT_EQ(std::regex_search(dom, std::regex("<(script|img)[ >]|<b>", std::regex::icase)), false)
        << "an element made of a name or an answer";

    // Each question's figures as the table's item rows show them:
    // " 9  COPY           66%    0.45   0.50          1  HELP (3)"
    const std::regex item_row(
        R"((\d+)  (.{8})  +(\d+%) +(n/a|-?\d\.\d\d) +(n/a|-?\d\.\d\d) +(\d+)(?:  (.*))?)");
    int rows_seen = 0;
    size_t at = table.find("\nQ#  Command   Facility");
    ASSERT_NE(at, std::string::npos) << table;
    std::istringstream lines(table.substr(at + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        std::smatch m;
        std::string trimmed = line.substr(line.find_first_not_of(' '));
        ASSERT_TRUE(std::regex_match(trimmed, m, item_row)) << line;
        int q = std::stoi(m[1]);
        std::string block = block_of(dom, q);
        SCOPED_TRACE("question " + std::to_string(q));
        EXPECT_NE(block.find("<b class=\"facility\">" + m[3].str() + "</b>"), std::string::npos)
            << block;
        EXPECT_NE(block.find("<b class=\"discrimination\">" + m[4].str() + "</b>"),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find("<b class=\"upper-lower\">" + m[5].str() + "</b>"), std::string::npos)
            << block;
        EXPECT_NE(block.find("<b class=\"no-answer\">" + m[6].str() + "</b>"), std::string::npos)
            << block;
        // The first wrong answer in full where the table cut it.
        std::string wrong = m[7].str();
        if (!wrong.empty()) {
            std::string text = wrong.substr(0, wrong.rfind(" ("));
            if (text.ends_with("..."))
                text.resize(text.size() - 3);
            EXPECT_NE(block.find("<li><code>" + html_of(text)), std::string::npos) << block;
        }
        ++rows_seen;
    }
    EXPECT_EQ(rows_seen, QUESTION_COUNT) << table;

    // The questions to look at, each with the table's reasons; no others.
    int flagged = 0;
    size_t look = table.find("\nTo look at\n");
    ASSERT_NE(look, std::string::npos) << "a class of thirty with nothing to look at";
    std::istringstream flags(table.substr(look + 12));
    while (std::getline(flags, line) && !line.empty()) {
        int q = std::stoi(line);
        EXPECT_NE(block_of(dom, q).find("<div class=\"flag\">To look at: " + line.substr(14)),
                  std::string::npos)
            << line;
        ++flagged;
    }
    size_t flags_on_page = 0;
    for (size_t at = dom.find("class=\"flag\""); at != std::string::npos;
         at = dom.find("class=\"flag\"", at + 1))
        ++flags_on_page;
    EXPECT_EQ(flags_on_page, static_cast<size_t>(flagged));

    // Every answer of a question, as the responses CSV counts it, in the
    // question's table of answers; the right answer shown as typed.
    std::istringstream responses(slurp(dir / "responses.csv"));
    std::getline(responses, line);
    int response_rows = 0;
    const std::regex response_row(R"((\d+),("?)(.*)\2,(\d+),([01])\r)");
    while (std::getline(responses, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, response_row)) << line;
        std::string answer =
            m[3].str().empty() ? "<em>no answer</em>" : "<code>" + html_of(m[3].str()) + "</code>";
        std::string row = "<tr><td>" + answer + "</td><td class=\"count\">" + m[4].str() +
                          "</td><td>" + (m[5] == "1" ? "right" : "wrong") + "</td></tr>";
        EXPECT_NE(without_word_spans(block_of(dom, std::stoi(m[1]))).find(row), std::string::npos)
            << line;
        ++response_rows;
    }
    EXPECT_GT(response_rows, 2 * QUESTION_COUNT);
    EXPECT_NE(text.find("Right answer: <code>PROMPT $P$G</code>"), std::string::npos);
    EXPECT_NE(text.find("Right answer: the F3 key"), std::string::npos);

    // The histogram: an svg with a column for every total, the table's counts.
    EXPECT_NE(dom.find("<svg class=\"histogram\""), std::string::npos);
    std::istringstream histogram(table.substr(table.find("\nTotal  Takers\n") + 15));
    for (int t = QUESTION_COUNT; t >= 0; --t) {
        int total = -1;
        int count = -1;
        std::getline(histogram, line);
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &total, &count), 2) << line;
        ASSERT_EQ(total, t);
        EXPECT_NE(dom.find("data-total=\"" + std::to_string(t) + "\" data-count=\"" +
                           std::to_string(count) + "\""),
                  std::string::npos)
            << t;
    }
    EXPECT_NE(dom.find("<dd id=\"kr20\">" + table.substr(table.find("KR-20: ") + 7, 4) + "</dd>"),
              std::string::npos);

    // A screenshot for a person to look at, kept in the build tree.
    fs::create_directories(TARVIK_ARTIFACTS);
    std::string shot = std::string(TARVIK_ARTIFACTS) + "/class_page_30.png";
    fs::remove(shot);
    command_result taken =
        browse(browser, dir.path(), "--screenshot='" + shot + "' --window-size=1000,4200", page);
    EXPECT_EQ(taken.code, 0);
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 10000u);
    std::cout << "screenshot of a class of thirty: " << shot << "\n";
}

// The page with a probe that lays every table open and asks the browser, of
// each word in each cell, on how many lines it was drawn: "CHECKED BROKEN",
// the number of words and those drawn on more than one line, "|" between.
// `style` is added to the page's own.
std::string probe_words(const std::string& browser, const std::string& dir, const std::string& page,
                        const std::string& style) {
    std::string html = slurp(page);
    size_t csp = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    html.erase(csp, html.find('>', csp) + 1 - csp); // the probe is a script
    html.insert(html.find("</head>"), "<style>" + style + "</style>");
    html.insert(html.find("</body>"), R"(<script>
for (const d of document.querySelectorAll('details')) d.open = true;
let checked = 0;
const broken = [];
for (const td of document.querySelectorAll('td')) {
  const walk = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
  for (let n; (n = walk.nextNode());) {
    for (const m of n.data.matchAll(/[^ ]+/g)) {
      const r = document.createRange();
      r.setStart(n, m.index);
      r.setEnd(n, m.index + m[0].length);
      const lines = new Set([...r.getClientRects()].map(x => Math.round(x.top)));
      ++checked;
      if (lines.size > 1) broken.push(m[0]);
    }
  }
}
document.body.setAttribute('data-probe', checked + ' ' + broken.join('|'));
</script>)");
    std::string probed = dir + "/probed.html";
    put(probed, html);
    command_result shown = browse(browser, dir, "--dump-dom --window-size=1000,1400", probed);
    EXPECT_EQ(shown.code, 0);
    std::smatch m;
    if (!std::regex_search(shown.out, m, std::regex(R"re(data-probe="([^"]*)")re")))
        return "";
    return m[1].str();
}

TEST_F(class_page_browser, no_value_is_broken_inside_on_a_screen_1000_pixels_wide) {
    std::string seen = probe_words(browser, dir.path(), page, "");
    ASSERT_FALSE(seen.empty()) << "the probe did not run";
    // Thirty test takers of nine columns and every answer of twenty questions.
    EXPECT_GT(std::stoi(seen), 400) << seen;
    EXPECT_EQ(seen.substr(seen.find(' ') + 1), "") << "words drawn on two lines";
    // A control: with breaking anywhere allowed, as a plain table does, the
    // probe does see words broken.
    seen = probe_words(browser, dir.path(), page,
                       ".w, table .nowrap, table .count { white-space: normal; } "
                       "table td { overflow-wrap: anywhere; } table.takers { width: 40em; }");
    EXPECT_NE(seen.substr(seen.find(' ') + 1), "") << "the probe sees no broken word";
}

TEST_F(class_page_browser, nothing_is_loaded_from_outside) {
    // The page points nowhere, and the answer that names the trap is text.
    std::string html = slurp(page);
    EXPECT_EQ(std::regex_search(html, std::regex(R"(<[^>]*\s(src|href)\s*=)", std::regex::icase)),
              false);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    // The same page with the trap put in as markup: the policy in the page
    // keeps the browser from asking for it.
    std::string planted = html;
    std::string tag = "<img src=\"http://127.0.0.1:" + std::to_string(trap.port()) + "/csp\">";
    planted.insert(planted.find("<h1>"), tag + "<link rel=\"stylesheet\" href=\"http://127.0.0.1:" +
                                             std::to_string(trap.port()) + "/css\">");
    std::string planted_page = dir / "planted.html";
    put(planted_page, planted);

    for (const std::string& p : {page, planted_page}) {
        std::string netlog = dir / "netlog.json";
        command_result shown =
            browse(browser, dir.path(), "--dump-dom --log-net-log='" + netlog + "'", p);
        EXPECT_EQ(shown.code, 0) << p;
        EXPECT_NE(shown.out.find("Class results"), std::string::npos) << p;
        // Not a request of any kind went to the network from the page.
        std::string log = slurp(netlog);
        EXPECT_FALSE(log.empty()) << "no net log from the browser";
        EXPECT_EQ(log.find("127.0.0.1:" + std::to_string(trap.port())), std::string::npos) << p;
    }
    // A control run: the browser does load the trap from a page without the policy.
    std::string open = planted;
    open.erase(open.find("<meta http-equiv=\"Content-Security-Policy\""),
               open.find('>', open.find("<meta http-equiv=\"Content-Security-Policy\"")) + 1 -
                   open.find("<meta http-equiv=\"Content-Security-Policy\""));
    std::string open_page = dir / "open.html";
    put(open_page, open);
    EXPECT_EQ(trap.connections(), 0);
    browse(browser, dir.path(), "--dump-dom", open_page);
    EXPECT_GT(trap.connections(), 0) << "the control page did not reach the trap";
}

TEST_F(class_page_browser, printed_on_a4_and_letter_no_question_is_split) {
    fill_topic_table();
    struct {
        const char* size;
        const char* pdf_size; // as pdfinfo names it
    } papers[] = {{"A4", " pts (A4)\n"}, {"letter", " pts (letter)\n"}};
    for (auto& paper : papers) {
        SCOPED_TRACE(paper.size);
        std::string html = slurp(page);
        html.insert(html.find("</head>"),
                    std::string("<style>@page { size: ") + paper.size + "; }</style>");
        std::string sized = dir / (std::string(paper.size) + ".html");
        put(sized, html);
        std::string pdf = dir / (std::string(paper.size) + ".pdf");
        command_result printed = browse(
            browser, dir.path(), "--no-pdf-header-footer --print-to-pdf='" + pdf + "'", sized);
        ASSERT_EQ(printed.code, 0);
        command_result info = run_command("pdfinfo '" + pdf + "'");
        ASSERT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(paper.pdf_size), std::string::npos) << info.out;
        int pages = std::atoi(info.out.c_str() + info.out.find("Pages:") + 6);
        EXPECT_GT(pages, 2) << "the class should need a few pages";

        // Each question's topic and its figures on the same page; every
        // question on some page, every test taker too.
        int questions = 0;
        std::string all;
        for (int n = 1; n <= pages; ++n) {
            command_result text = run_command("pdftotext -layout -f " + std::to_string(n) + " -l " +
                                              std::to_string(n) + " '" + pdf + "' -");
            ASSERT_EQ(text.code, 0);
            all += text.out;
            for (int q = 1; q <= QUESTION_COUNT; ++q) {
                size_t topic = text.out.find(TOPICS[q - 1].topic);
                if (topic == std::string::npos)
                    continue;
                ++questions;
                // The block's last figure follows it on this page.
                EXPECT_NE(text.out.find("No answer", topic), std::string::npos)
                    << "question " << q << " split after page " << n;
            }
        }
        EXPECT_EQ(questions, QUESTION_COUNT);
        // Every test taker, and no value broken across lines: each number,
        // file name and time taken, and each word of a name, whole on a line.
        for (int i = 1; i <= CLASS_SIZE; ++i) {
            if (i != 4 && i != 5) {
                EXPECT_NE(all.find("STUDENT " + std::to_string(i) + " "), std::string::npos) << i;
            }
            char number[16];
            std::snprintf(number, sizeof number, "111-11-%04d", 1100 + i - 1);
            EXPECT_NE(all.find(number), std::string::npos) << number;
            char file[64];
            std::snprintf(file, sizeof file,
                          (i - 1) % 3 == 0 ? "S%02d-BROWN_AL-SECOND-ATTEMPT.TK" : "S%02d.TK", i);
            EXPECT_NE(all.find(file), std::string::npos) << file;
        }
        EXPECT_NE(all.find("HOHENSTEIN-LICHTENBERG"), std::string::npos);
        std::smatch taken;
        ASSERT_TRUE(
            std::regex_search(table, taken, std::regex(R"(  (20\d\d-\d\d-\d\d[ :0-9]*?)  )")));
        EXPECT_NE(all.find(taken[1].str()), std::string::npos) << taken[1];
    }
}

} // namespace
