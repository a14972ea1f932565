// tarvik-results: reads the saved or printed reports of a class, judges their
// answers again, counts each test taker once, and prints one table of test
// takers, questions, item analysis and class figures, the same rows as CSV,
// or the item analysis as CSV; and, when asked, the class as an HTML page.
#include "results/cells.h"
#include "results/class_page.h"
#include "results/class_records.h"
#include "results/class_table.h"
#include "results/collect.h"
#include "results/output_file.h"
#include "results/roster.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <langinfo.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: tarvik-results [-r] [--csv | --items] [--html FILE] [-o FILE]\n"
    "                      [--roster FILE] [--attempt first|last|best] [PATH]...\n"
    "Summarises the quiz reports (files ending in .TK) in each directory PATH\n"
    "and every file PATH names; without PATH, the working directory. Every\n"
    "answer is judged again as the quiz judges it; a report whose verdicts\n"
    "disagree with its answers is named as edited and counted as re-marked.\n"
    "\n"
    "  -r, --recursive    also read the subdirectories of each directory, at any\n"
    "                     depth\n"
    "      --csv          one CSV row per report instead of the table; a cell that\n"
    "                     begins with = + - @, a tab or a carriage return gets a\n"
    "                     leading ' so that a spreadsheet keeps it as text\n"
    "      --items        the item analysis instead: one CSV row per question\n"
    "      --html=FILE    also write the class as one HTML page to FILE, as -o\n"
    "                     writes (not both to standard output)\n"
    "  -o, --output=FILE  write to FILE (- for standard output) through a temporary\n"
    "                     file renamed into place, readable by its owner only\n"
    "      --roster=FILE  the class: one test taker a line, by name, by number, or\n"
    "                     by name, a tab and number, and then a tab and the\n"
    "                     account the test taker saves under; each gets a row,\n"
    "                     one without a report is shown as missing\n"
    "      --attempt=WHICH  which report of a test taker with several is counted:\n"
    "                     first (the default; by file time), last or best\n"
    "      --help         show this text and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Marks: E edited, R retake, U not on the roster, M missing, O saved by another\n"
    "account than the roster gives, L not in the folder's submission log, H changed\n"
    "since it was saved. Taken: the submission log's time, else the file's. Links,\n"
    "FIFOs and devices are never followed or read; they are named as refused.\n"
    "\n"
    "Exit status:\n"
    "  0  every file was read (missing test takers and edited reports included)\n"
    "  1  some files or directories could not be read or are not reports; they are\n"
    "     named on standard error and the rest counted\n"
    "  2  bad usage, no report found, a roster that cannot be read, or an output\n"
    "     that could not be written (an earlier FILE is then kept as it was)\n";

bool utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void complain(const std::string& path, const read_failure& why) {
    if (why.line > 0)
        std::fprintf(stderr, "tarvik-results: %s: line %d: %s\n", shown_text(path).c_str(),
                     why.line, why.reason);
    else
        std::fprintf(stderr, "tarvik-results: %s: %s\n", shown_text(path).c_str(), why.reason);
}

void name_edited(const std::string& path, const taker_record& r) {
    std::string list;
    for (int q = 1; q <= QUESTION_COUNT; ++q)
        if (r.edited & (1u << (q - 1)))
            list += (list.empty() ? "" : ", ") + std::to_string(q);
    std::fprintf(stderr,
                 "tarvik-results: %s: edited: the verdicts of question%s %s disagree with the "
                 "answers; re-marked\n",
                 shown_text(path).c_str(), list.find(',') == std::string::npos ? "" : "s",
                 list.c_str());
}

// What the folder's submission log holds against a report.
void name_untrusted(const std::string& path, const taker_record& r) {
    if (r.trust & TRUST_NOT_LOGGED)
        std::fprintf(stderr,
                     "tarvik-results: %s: not in the submission log: not saved through "
                     "tarvik-submit\n",
                     shown_text(path).c_str());
    if (r.trust & TRUST_CHANGED)
        std::fprintf(stderr,
                     "tarvik-results: %s: changed after it was saved: its bytes differ from "
                     "the digest in the submission log\n",
                     shown_text(path).c_str());
}

void name_gone(const gone_report& g) {
    std::fprintf(stderr,
                 "tarvik-results: %s: gone: the submission log has it saved by %s, "
                 "but it is not in the folder\n",
                 shown_text(g.path).c_str(), shown_text(g.line.account).c_str());
}

int usage_error(const char* format, const char* what) {
    std::fprintf(stderr, format, shown_text(what).c_str());
    std::fputs("Try 'tarvik-results --help' for more information.\n", stderr);
    return 2;
}

// A deep walk holds one descriptor per level: as many as the system allows.
void allow_deep_walks() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace

int main(int argc, char** argv) {
    enum { OPT_CSV = 256, OPT_HELP, OPT_VERSION, OPT_ROSTER, OPT_ATTEMPT, OPT_ITEMS, OPT_HTML };
    static const option LONG_OPTIONS[] = {
        {"csv", no_argument, nullptr, OPT_CSV},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {"recursive", no_argument, nullptr, 'r'},
        {"output", required_argument, nullptr, 'o'},
        {"roster", required_argument, nullptr, OPT_ROSTER},
        {"attempt", required_argument, nullptr, OPT_ATTEMPT},
        {"items", no_argument, nullptr, OPT_ITEMS},
        {"html", required_argument, nullptr, OPT_HTML},
        {nullptr, 0, nullptr, 0},
    };
    bool csv = false;
    bool items = false;
    const char* html = nullptr;
    bool recursive = false;
    const char* output = nullptr;
    const char* roster = nullptr;
    attempt_rule rule = attempt_rule::first;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":ro:", LONG_OPTIONS, nullptr)) != -1;) {
        switch (c) {
        case OPT_CSV:
            csv = true;
            break;
        case OPT_ITEMS:
            items = true;
            break;
        case OPT_HTML:
            html = optarg;
            break;
        case OPT_HELP:
            std::fputs(USAGE, stdout);
            return 0;
        case OPT_VERSION:
            std::puts("tarvik-results " TARVIK_VERSION);
            return 0;
        case 'r':
            recursive = true;
            break;
        case 'o':
            output = optarg;
            break;
        case OPT_ROSTER:
            roster = optarg;
            break;
        case OPT_ATTEMPT:
            if (std::strcmp(optarg, "first") == 0)
                rule = attempt_rule::first;
            else if (std::strcmp(optarg, "last") == 0)
                rule = attempt_rule::last;
            else if (std::strcmp(optarg, "best") == 0)
                rule = attempt_rule::best;
            else
                return usage_error("tarvik-results: --attempt is first, last or best, not %s\n",
                                   optarg);
            break;
        case ':':
            return usage_error("tarvik-results: %s needs a file name\n", argv[optind - 1]);
        default:
            return usage_error("tarvik-results: invalid option: %s\n", argv[optind - 1]);
        }
    }
    if (csv && items)
        return usage_error("tarvik-results: %s cannot be given with --csv\n", "--items");
    const bool utf8 = utf8_locale();
    show_utf8_letters(utf8);
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty())
        args.push_back(".");

    // The output is made ready first: a name that cannot be written stops the
    // run before any report is read.
    output_file out;
    watch_for_termination();
    if (!open_output(out, output)) {
        std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(out)).c_str());
        return 2;
    }
    // The page is made ready the same way, and never into the same stream.
    output_file page;
    if (html != nullptr && out.path.empty() && (html[0] == '\0' || std::strcmp(html, "-") == 0)) {
        abandon_output(out);
        std::fputs("tarvik-results: the page and the table cannot both go to standard output\n",
                   stderr);
        return 2;
    }
    if (html != nullptr && !open_output(page, html)) {
        abandon_output(out);
        std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(page)).c_str());
        return 2;
    }
    if (same_output(out, page)) {
        abandon_output(out);
        abandon_output(page);
        std::fputs("tarvik-results: the page and the table cannot both go to one file\n", stderr);
        return 2;
    }
    std::vector<roster_entry> entries;
    std::vector<std::string> roster_complaints;
    if (roster != nullptr) {
        std::string error;
        if (!read_roster(roster, entries, error, roster_complaints)) {
            abandon_output(out);
            abandon_output(page);
            std::fprintf(stderr, "tarvik-results: %s: %s\n", shown_text(roster).c_str(),
                         error.c_str());
            return 2;
        }
    }

    allow_deep_walks();
    std::vector<taker_record> records;
    std::vector<refused_file> refused;
    std::vector<gone_report> gone;
    collect_reports(
        args, recursive,
        [&](const std::string& named, taker_record&& record) {
            end_if_stopped(out);
            records.push_back(std::move(record));
            if (records.back().edited != 0)
                name_edited(named, records.back());
            name_untrusted(named, records.back());
        },
        refused, gone);
    // Each message may wait on a standard error that nobody reads; a
    // termination meanwhile ends the run there.
    for (const refused_file& r : refused) {
        end_if_stopped(out);
        complain(r.path, r.why);
    }
    for (const gone_report& g : gone) {
        end_if_stopped(out);
        name_gone(g);
    }
    if (records.empty()) {
        abandon_output(out);
        abandon_output(page);
        std::fputs("tarvik-results: no report found\n", stderr);
        return 2;
    }
    mark_other_accounts(records, entries, roster_complaints);
    select_attempts(records, rule);
    if (roster != nullptr) {
        apply_roster(records, entries, roster_complaints);
        for (const std::string& c : roster_complaints) {
            end_if_stopped(out);
            std::fprintf(stderr, "tarvik-results: %s: %s\n", shown_text(roster).c_str(), c.c_str());
        }
    }
    sort_records(records);

    item_tally tally;
    tally_class(tally, records);
    if (html != nullptr) {
        write_class_page(page, records, tally);
        if (!close_output(page)) {
            abandon_output(out);
            std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(page)).c_str());
            return 2;
        }
    }
    if (csv)
        write_class_csv(out, records);
    else if (items)
        write_class_items(out, tally);
    else
        write_class_table(out, records, tally, static_cast<int64_t>(refused.size()),
                          static_cast<int64_t>(gone.size()), rule, utf8);
    if (!close_output(out)) {
        std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(out)).c_str());
        return 2;
    }
    return refused.empty() ? 0 : 1;
}
