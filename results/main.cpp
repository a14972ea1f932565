// tarvik-results: reads the saved or printed reports of a class and prints
// one table of test takers, questions, item analysis and totals, the same as
// CSV, or the item analysis as CSV; and, when asked, the class as an HTML page.
//
// Exit codes: 0 every file read, 1 one or more files refused (the rest still
// counted), 2 bad usage, no report found, or the output could not be written.
#include "results/class_page.h"
#include "results/class_table.h"
#include "results/collect.h"
#include "results/output_file.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <langinfo.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* USAGE =
    "Usage: tarvik-results [-r] [--csv | --items] [--html FILE] [-o FILE] [PATH]...\n"
    "Summarises the quiz reports (files ending in .TK) in each directory PATH\n"
    "and every file PATH names; without PATH, the working directory.\n"
    "\n"
    "  -r, --recursive  also read the subdirectories of each directory\n"
    "      --csv        one CSV row per test taker instead of the table\n"
    "      --items      one CSV row per question (the item analysis) instead\n"
    "      --html=FILE  also write the class as one HTML page to FILE\n"
    "  -o, --output=FILE  write to FILE (created readable by its owner only)\n"
    "      --help       show this text and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 all files read, 1 some files refused, 2 bad usage or no\n"
    "report found.\n";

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

// One line per test taker found in more than one file, naming the files.
void report_duplicates(const std::vector<class_row>& rows) {
    std::map<std::pair<std::string, std::string>, std::string> files;
    for (const class_row& row : rows)
        if (row.duplicate) {
            std::string& list = files[{row.name, row.number}];
            list += (list.empty() ? "" : ", ") + shown_text(row.file);
        }
    for (const auto& [who, list] : files) {
        std::string name = who.first.empty() ? who.second : who.first;
        if (!who.first.empty() && !who.second.empty())
            name += " (" + who.second + ")";
        std::fprintf(stderr, "tarvik-results: the same test taker %s in %s\n",
                     shown_text(name).c_str(), list.c_str());
    }
}

// Mean and standard deviation to one decimal, the median to a half.
class_page_figures page_figures(const std::vector<class_row>& rows) {
    class_page_figures f{static_cast<int32_t>(rows.size()), -1, "", "", ""};
    std::vector<int> totals;
    double sum = 0;
    for (const class_row& row : rows) {
        totals.push_back(row.total);
        sum += row.total;
    }
    std::sort(totals.begin(), totals.end());
    double n = static_cast<double>(totals.size());
    double mean = sum / n;
    double squares = 0;
    for (int t : totals)
        squares += (t - mean) * (t - mean);
    size_t mid = totals.size() / 2;
    double median = totals.size() % 2 ? totals[mid] : (totals[mid - 1] + totals[mid]) / 2.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", mean);
    f.mean = text;
    std::snprintf(text, sizeof text, "%.1f", median);
    f.median = text;
    std::snprintf(text, sizeof text, "%.1f", std::sqrt(squares / n));
    f.deviation = text;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    enum { OPT_CSV = 256, OPT_ITEMS, OPT_HTML, OPT_HELP, OPT_VERSION };
    static const option LONG_OPTIONS[] = {
        {"csv", no_argument, nullptr, OPT_CSV},         {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION}, {"recursive", no_argument, nullptr, 'r'},
        {"output", required_argument, nullptr, 'o'},    {"items", no_argument, nullptr, OPT_ITEMS},
        {"html", required_argument, nullptr, OPT_HTML}, {nullptr, 0, nullptr, 0},
    };
    bool csv = false;
    bool items = false;
    const char* html = nullptr;
    bool recursive = false;
    const char* output = nullptr;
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
        case ':':
            std::fprintf(stderr, "tarvik-results: %s needs a file name\n%s",
                         shown_text(argv[optind - 1]).c_str(),
                         "Try 'tarvik-results --help' for more information.\n");
            return 2;
        default:
            std::fprintf(stderr, "tarvik-results: invalid option: %s\n%s",
                         shown_text(argv[optind - 1]).c_str(),
                         "Try 'tarvik-results --help' for more information.\n");
            return 2;
        }
    }
    if (csv && items) {
        std::fputs("tarvik-results: --csv and --items cannot be given together\n"
                   "Try 'tarvik-results --help' for more information.\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty())
        args.push_back(".");

    output_file out;
    if (!open_output(out, output)) {
        std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(out)).c_str());
        return 2;
    }
    // The page is written as the output is, and never into the same stream.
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
    std::vector<std::string> files;
    std::vector<refused_file> refused;
    collect_reports(args, recursive, files, refused);
    for (const refused_file& r : refused)
        complain(r.path, r.why);

    std::vector<class_row> rows;
    static report_record record;
    item_tally tally;
    for (const std::string& file : files) {
        read_failure why{};
        if (read_report_file(file, &record, &why)) {
            rows.push_back(make_row(file, record, csv));
            code_answers(tally, rows.back(), record);
        } else {
            complain(file, why);
            refused.push_back({file, why});
        }
    }
    if (rows.empty()) {
        abandon_output(out);
        abandon_output(page);
        std::fputs("tarvik-results: no report found\n", stderr);
        return 2;
    }
    sort_and_mark(rows);
    report_duplicates(rows);

    tally_class(tally, rows);
    if (html != nullptr) {
        put_output(page, class_page(rows, tally, page_figures(rows)));
        if (!close_output(page)) {
            abandon_output(out);
            std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(page)).c_str());
            return 2;
        }
    }
    std::string text = csv     ? class_csv(rows)
                       : items ? class_items_csv(tally)
                               : class_table(rows, tally, utf8_locale());
    put_output(out, text);
    if (!close_output(out)) {
        std::fprintf(stderr, "tarvik-results: %s\n", shown_text(output_error(out)).c_str());
        return 2;
    }
    return refused.empty() ? 0 : 1;
}
