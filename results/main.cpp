// tarvik-results: reads the saved or printed reports of a class, judges their
// answers again, counts each test taker once, and prints one table of test
// takers, questions, item analysis and class figures, the same rows as CSV,
// or the item analysis as CSV; and, when asked, the class as an HTML page,
// every answer given as CSV and a gradebook as CSV.
#include "results/cells.h"
#include "results/class_page.h"
#include "results/class_records.h"
#include "results/class_table.h"
#include "results/collect.h"
#include "results/gradebook.h"
#include "results/output_file.h"
#include "results/roster.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <getopt.h>
#include <langinfo.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: tarvik-results [-r] [--csv | --items] [--html FILE] [--responses FILE]\n"
    "                      [--gradebook FILE] [-o FILE] [--roster FILE]\n"
    "                      [--attempt first|last|best] [--flags LOW,HIGH,DISCR]\n"
    "                      [PATH]...\n"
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
    "      --responses=FILE  also write every distinct answer of each question as\n"
    "                     CSV to FILE: question,response,count,right\n"
    "      --gradebook=FILE  also write a gradebook as CSV to FILE: account,number,\n"
    "                     name,points,max_points,percent,status, one row per test\n"
    "                     taker counted or on the roster\n"
    "  -o, --output=FILE  write to FILE (- for standard output) through a temporary\n"
    "                     file renamed into place, readable by its owner only\n"
    "      --roster=FILE  the class: one test taker a line, by name, by number, or\n"
    "                     by name, a tab and number, and then a tab and the\n"
    "                     account the test taker saves under; each gets a row,\n"
    "                     one without a report is shown as missing\n"
    "      --attempt=WHICH  which report of a test taker with several is counted:\n"
    "                     first (the default; by file time), last or best\n"
    "      --flags=LOW,HIGH,DISCR  flag a question whose facility is under LOW (too\n"
    "                     hard) or over HIGH (too easy), or whose discrimination is\n"
    "                     under DISCR (does not discriminate); 0.20,0.90,0.20\n"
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

// Only the character type is taken from the environment. The number format stays that of the C
// locale, so figures printed with "%.2f" keep their decimal point under a locale that writes a
// comma.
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

// Bit q - 1 of `edited` stands for question q. With bits 0 and 2 set (the value 5) the list
// becomes "1, 3", and the comma in it selects "questions"; with bit 2 alone it is "3" and the
// singular is kept.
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

// `format` must hold exactly one %s, which takes `what` after shown_text. The 2 is returned so
// that main can pass it straight on as the exit status.
int usage_error(const char* format, const char* what) {
    std::fprintf(stderr, format, shown_text(what).c_str());
    std::fputs("Try 'tarvik-results --help' for more information.\n", stderr);
    return 2;
}

// A deep walk holds one descriptor per level: as many as the system allows.
void allow_deep_walks() {
    rlimit files{};
    // Raising the soft limit as far as the hard one needs no privilege. A failure of either call
    // is ignored: the run then goes on under the limit it started with.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// What the outputs are called in a message, in the order they are opened.
enum output_kind { TABLE, PAGE, RESPONSES, GRADEBOOK, OUTPUT_KINDS };
constexpr const char* OUTPUT_NAMES[OUTPUT_KINDS] = {"the table", "the page", "the responses",
                                                    "the gradebook"};

struct run_options {
    bool csv = false;
    bool items = false;
    bool recursive = false;
    // Each output's name as given; null where it was not asked for (the
    // table is always written, to standard output when null).
    const char* outputs[OUTPUT_KINDS] = {};
    const char* roster = nullptr;
    attempt_rule rule = attempt_rule::first;
    flag_thresholds limits;
    std::vector<std::string> paths;
};

// The outputs of a run. Each is opened before any report is read, so that a
// name that cannot be written stops the run first; any output not closed when
// the run ends is abandoned, its earlier file kept as it was.
struct run_outputs {
    output_file files[OUTPUT_KINDS];
    bool wanted[OUTPUT_KINDS] = {};
    run_outputs() = default;
    run_outputs(const run_outputs&) = delete;
    run_outputs& operator=(const run_outputs&) = delete;
    ~run_outputs() {
        for (output_file& f : files)
            abandon_output(f);
    }
};

// Ends the run with exit status 2: the message, and every output abandoned by
// the guard as the caller returns.
int fail(const std::string& message) {
    std::fprintf(stderr, "tarvik-results: %s\n", message.c_str());
    return 2;
}

int parse_attempt(const char* text, attempt_rule* rule) {
    static const char* const RULES[] = {"first", "last", "best"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(text, RULES[i]) == 0) {
            *rule = static_cast<attempt_rule>(i);
            return -1;
        }
    return usage_error("tarvik-results: --attempt is first, last or best, not %s\n", text);
}

enum option_code {
    OPT_CSV = 256,
    OPT_HELP,
    OPT_VERSION,
    OPT_ROSTER,
    OPT_ATTEMPT,
    OPT_ITEMS,
    OPT_FLAGS,
    // The options that name an output, in output_kind order after -o's.
    OPT_HTML,
    OPT_RESPONSES,
    OPT_GRADEBOOK,
};
static_assert(OPT_RESPONSES - OPT_HTML == RESPONSES - PAGE &&
              OPT_GRADEBOOK - OPT_HTML == GRADEBOOK - PAGE);

const option LONG_OPTIONS[] = {
    {"csv", no_argument, nullptr, OPT_CSV},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {"recursive", no_argument, nullptr, 'r'},
    {"output", required_argument, nullptr, 'o'},
    {"roster", required_argument, nullptr, OPT_ROSTER},
    {"attempt", required_argument, nullptr, OPT_ATTEMPT},
    {"items", no_argument, nullptr, OPT_ITEMS},
    {"html", required_argument, nullptr, OPT_HTML},
    {"responses", required_argument, nullptr, OPT_RESPONSES},
    {"gradebook", required_argument, nullptr, OPT_GRADEBOOK},
    {"flags", required_argument, nullptr, OPT_FLAGS},
    {nullptr, 0, nullptr, 0},
};

// One option `c` (with optarg) into `o`: -1 to go on, else the exit status.
int take_option(int c, char** argv, run_options& o) {
    switch (c) {
    case OPT_CSV:
        o.csv = true;
        return -1;
    case OPT_ITEMS:
        o.items = true;
        return -1;
    case 'r':
        o.recursive = true;
        return -1;
    case 'o':
        o.outputs[TABLE] = optarg;
        return -1;
    case OPT_HTML:
    case OPT_RESPONSES:
    case OPT_GRADEBOOK:
        o.outputs[PAGE + (c - OPT_HTML)] = optarg;
        return -1;
    case OPT_ROSTER:
        o.roster = optarg;
        return -1;
    case OPT_ATTEMPT:
        return parse_attempt(optarg, &o.rule);
    case OPT_FLAGS:
        if (parse_flag_thresholds(optarg, &o.limits))
            return -1;
        return usage_error("tarvik-results: --flags is LOW,HIGH,DISCRIMINATION, three decimals "
                           "such as 0.20,0.90,0.20, not %s\n",
                           optarg);
    case OPT_HELP:
        std::fputs(USAGE, stdout);
        return 0;
    case OPT_VERSION:
        std::puts("tarvik-results " TARVIK_VERSION);
        return 0;
    case ':':
        return usage_error("tarvik-results: %s needs a value\n", argv[optind - 1]);
    default:
        return usage_error("tarvik-results: invalid option: %s\n", argv[optind - 1]);
    }
}

// -1 to go on with `o`; else the exit status.
int parse_options(int argc, char** argv, run_options& o) {
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":ro:", LONG_OPTIONS, nullptr)) != -1;)
        if (int status = take_option(c, argv, o); status >= 0)
            return status;
    if (o.csv && o.items)
        return usage_error("tarvik-results: %s cannot be given with --csv\n", "--items");
    o.paths.assign(argv + optind, argv + argc);
    if (o.paths.empty())
        o.paths.push_back(".");
    return -1;
}

bool names_standard_output(const char* name) {
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "-") == 0;
}

// Opens the table and every other output asked for; at most one of them on
// standard output, no two onto one file. "" when all are ready, else why not.
std::string open_outputs(run_outputs& outs, const run_options& o) {
    int on_standard_output = -1;
    for (int k = 0; k < OUTPUT_KINDS; ++k) {
        outs.wanted[k] = k == TABLE || o.outputs[k] != nullptr;
        if (!outs.wanted[k])
            continue;
        if (names_standard_output(o.outputs[k])) {
            if (on_standard_output >= 0)
                return std::string(OUTPUT_NAMES[on_standard_output]) + " and " + OUTPUT_NAMES[k] +
                       " cannot both go to standard output";
            on_standard_output = k;
        }
        if (!open_output(outs.files[k], o.outputs[k]))
            return shown_text(output_error(outs.files[k]));
        for (int j = 0; j < k; ++j)
            if (outs.wanted[j] && same_output(outs.files[j], outs.files[k]))
                return std::string(OUTPUT_NAMES[j]) + " and " + OUTPUT_NAMES[k] +
                       " cannot both go to one file";
    }
    return "";
}

// Every report of the paths as a record, the refused files named on standard
// error; the attempts told apart and the roster applied.
std::vector<taker_record> read_class(const run_options& o, output_file& out,
                                     const std::vector<roster_entry>& entries,
                                     std::vector<std::string>& roster_complaints,
                                     std::vector<refused_file>& refused,
                                     std::vector<gone_report>& gone) {
    std::vector<taker_record> records;
    collect_reports(
        o.paths, o.recursive,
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
    if (records.empty())
        return records;
    mark_other_accounts(records, entries, roster_complaints);
    select_attempts(records, o.rule);
    if (o.roster != nullptr) {
        apply_roster(records, entries, roster_complaints);
        for (const std::string& c : roster_complaints) {
            end_if_stopped(out);
            std::fprintf(stderr, "tarvik-results: %s: %s\n", shown_text(o.roster).c_str(),
                         c.c_str());
        }
    }
    sort_records(records);
    return records;
}

// The class folder as the page's heading names it: the last part of each
// directory given (the working directory's for "."), the folder of each file.
std::string class_folder_name(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        char* real = realpath(path.c_str(), nullptr);
        std::string name = real != nullptr ? real : path;
        std::free(real);
        struct stat st {};
        if (stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && name.rfind('/') != 0)
            name.erase(name.rfind('/') == std::string::npos ? 0 : name.rfind('/'));
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        size_t slash = name.rfind('/');
        if (slash != std::string::npos && name.size() > 1)
            name.erase(0, slash + 1);
        if (!name.empty() && (", " + out + ", ").find(", " + name + ", ") == std::string::npos)
            out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// Writes each output asked for, the other outputs before the table, and
// closes it; "" when all were put in place, else why not.
std::string write_outputs(run_outputs& outs, const run_options& o,
                          const std::vector<taker_record>& records, const item_tally& tally,
                          int64_t refused, int64_t gone) {
    if (outs.wanted[PAGE])
        write_class_page(outs.files[PAGE], records, tally, o.limits,
                         {class_folder_name(o.paths), std::time(nullptr)});
    if (outs.wanted[RESPONSES])
        write_class_responses(outs.files[RESPONSES], tally);
    if (outs.wanted[GRADEBOOK])
        write_gradebook(outs.files[GRADEBOOK], records);
    output_file& table = outs.files[TABLE];
    if (o.csv)
        write_class_csv(table, records);
    else if (o.items)
        write_class_items(table, tally, o.limits);
    else
        write_class_table(table, records, tally, refused, gone, o.rule, utf8_locale(), o.limits);
    for (int k : {PAGE, RESPONSES, GRADEBOOK, TABLE})
        if (outs.wanted[k] && !close_output(outs.files[k]))
            return shown_text(output_error(outs.files[k]));
    return "";
}

} // namespace

int main(int argc, char** argv) {
    run_options o;
    if (int status = parse_options(argc, argv, o); status >= 0)
        return status;
    show_utf8_letters(utf8_locale());
    run_outputs outs;
    watch_for_termination();
    if (std::string why = open_outputs(outs, o); !why.empty())
        return fail(why);
    std::vector<roster_entry> entries;
    std::vector<std::string> roster_complaints;
    if (std::string error;
        o.roster != nullptr && !read_roster(o.roster, entries, error, roster_complaints))
        return fail(shown_text(o.roster) + ": " + error);

    allow_deep_walks();
    std::vector<refused_file> refused;
    std::vector<gone_report> gone;
    const std::vector<taker_record> records =
        read_class(o, outs.files[TABLE], entries, roster_complaints, refused, gone);
    if (records.empty())
        return fail("no report found");
    item_tally tally;
    tally_class(tally, records);
    if (std::string why =
            write_outputs(outs, o, records, tally, static_cast<int64_t>(refused.size()),
                          static_cast<int64_t>(gone.size()));
        !why.empty())
        return fail(why);
    return refused.empty() ? 0 : 1;
}
