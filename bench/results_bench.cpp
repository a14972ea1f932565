// Benchmark of the class-results program: fills a scratch directory with
// report files written by the quiz's own report code, summarises them with
// tarvik-results as the table, as CSV, as the item analysis and with the
// class page, and reports the time and peak memory of each beside the time
// of the floor program (bench/read_floor.cpp: open, read and close each
// file, nothing else) and of cat over the same files, in the same run; at
// 10,000 and at 100,000 reports unless a count is given. It only reports figures;
// nothing depends on them.
//
//   tarvik_results_bench PATH-TO-tarvik-results [FILES]
#include "platform/dos_files.h"
#include "questions/answers.h"
#include "questions/judging.h"
#include "report/final_score.h"
#include "report/report_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int TEMPLATES = 16;
constexpr int RUNS = 3;

struct measured {
    double ms;
    long peak_kb;
    int status;
};

// One run of `argv` with its output thrown away: wall time, peak resident
// memory and exit status.
measured run(const std::vector<std::string>& argv) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return {took.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

measured median_of_runs(const std::vector<std::string>& argv) {
    run(argv); // warms the page cache
    std::vector<measured> runs;
    for (int i = 0; i < RUNS; ++i)
        runs.push_back(run(argv));
    std::sort(runs.begin(), runs.end(),
              [](const measured& a, const measured& b) { return a.ms < b.ms; });
    return runs[RUNS / 2];
}

// A few reports through the quiz's writer, with varied verdicts and answers;
// they are the templates of the class.
std::vector<std::string> write_templates(const fs::path& dir) {
    std::vector<std::string> texts;
    fs::path before = fs::current_path();
    fs::current_path(dir); // drive C:
    fill_topic_table();
    for (int t = 0; t < TEMPLATES; ++t) {
        // Varied answers, each with the verdict the quiz gives it, so that
        // nothing is taken for an edited report.
        static const char* const TYPED[] = {
            "",   "DIR",      "COPY A:\\FILE.TXT C:\\DOS, \"quoted\"", "SET", "CHKDSK A:",
            "C:", "FORMAT A:"};
        for (int q = 0; q < QUESTION_COUNT; ++q) {
            std::snprintf(answer_lines[q], sizeof answer_lines[q], "%-70s",
                          TYPED[(q * 7 + t * 3) % 7]);
            pass_flags[q] = judge_answer(static_cast<int16_t>(q + 1), answer_lines[q]);
        }
        int16_t handle = dos_file_create("TEMPLATE.TK", 1);
        write_report_text(handle, "FINAL SCORE FOR STUDENT (123-45-6789)");
        dos_file_close(handle);
        std::FILE* f = std::fopen("TEMPLATE.TK", "rb");
        std::string text;
        char chunk[4096];
        size_t n;
        while (f != nullptr && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            text.append(chunk, n);
        if (f != nullptr)
            std::fclose(f);
        fs::remove("TEMPLATE.TK");
        texts.push_back(text.substr(text.find('\n') + 1)); // without the heading
    }
    fs::current_path(before);
    return texts;
}

// `count` reports, each with a heading of its own.
std::vector<std::string> fill(const fs::path& dir, const std::vector<std::string>& templates,
                              int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "R%07d.TK", i);
        char heading[96];
        std::snprintf(heading, sizeof heading, "FINAL SCORE FOR STUDENT %d (%03d-%02d-%04d)\r\n", i,
                      i % 1000, i % 100, i % 10000);
        std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            continue;
        std::fputs(heading, f);
        const std::string& body = templates[static_cast<size_t>(i % TEMPLATES)];
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        files.push_back(path);
    }
    return files;
}

struct figures {
    measured table;
    measured csv;
    measured items;
    measured html; // the page and the table
    long page_kb;
    measured floor; // the floor program
    measured cat;
};

// The table, the CSV, the item analysis, the page and cat over `count` fresh
// reports in `dir`.
figures measure(const std::string& results, const fs::path& dir,
                const std::vector<std::string>& templates, int count) {
    fs::create_directories(dir);
    fill(dir, templates, count);
    const std::string page = dir.string() + ".html";
    figures f{median_of_runs({results, dir.string()}),
              median_of_runs({results, "--csv", dir.string()}),
              median_of_runs({results, "--items", dir.string()}),
              median_of_runs({results, "--html", page, dir.string()}),
              static_cast<long>(fs::file_size(page) / 1024),
              median_of_runs({TARVIK_RESULTS_FLOOR, dir.string()}),
              {}};
    fs::remove(page);
    // Through find, which hands cat as many files at a time as a command line holds.
    f.cat = median_of_runs({"find", dir.string(), "-name", "*.TK", "-exec", "cat", "{}", "+"});
    fs::remove_all(dir);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-tarvik-results [FILES]\n", argv[0]);
        return 2;
    }
    const std::string results = argv[1];
    std::vector<int> counts = {10000, 100000};
    if (argc > 2)
        counts = {std::max(10, std::atoi(argv[2]))};
    char pattern[] = "/tmp/tarvik-results-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path top = pattern;
    std::vector<std::string> templates = write_templates(top);
    fs::create_directories(top / "one");
    fill(top / "one", templates, 1);
    measured one = median_of_runs({results, (top / "one").string()});

    std::printf("median of %d runs; peak memory is the largest resident set\n\n", RUNS);
    std::printf("%-10s %-24s %10s %14s\n", "reports", "", "time (ms)", "peak memory (KB)");
    std::printf("%-10d %-24s %10.1f %14ld\n", 1, "table", one.ms, one.peak_kb);
    for (int count : counts) {
        figures f = measure(results, top / "class", templates, count);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "table", f.table.ms, f.table.peak_kb);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "--csv", f.csv.ms, f.csv.peak_kb);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "--items", f.items.ms, f.items.peak_kb);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "--html and the table", f.html.ms,
                    f.html.peak_kb);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "floor: open, read, close", f.floor.ms,
                    f.floor.peak_kb);
        std::printf("%-10d %-24s %10.1f %14ld\n", count, "cat (find -exec) the same", f.cat.ms,
                    f.cat.peak_kb);
        std::printf("%-10s table / floor time %.2f; memory per test taker: table %.0f, --csv %.0f "
                    "bytes\n",
                    "", f.table.ms / f.floor.ms,
                    static_cast<double>(f.table.peak_kb - one.peak_kb) * 1024.0 / count,
                    static_cast<double>(f.csv.peak_kb - one.peak_kb) * 1024.0 / count);
        std::printf("%-10s class page %ld KB\n", "", f.page_kb);
        if (f.table.status != 0 || f.csv.status != 0 || f.items.status != 0 || f.html.status != 0)
            std::printf("%-10s tarvik-results exited with %d (table), %d (csv), %d (items), %d "
                        "(html)\n",
                        "", f.table.status, f.csv.status, f.items.status, f.html.status);
    }
    fs::remove_all(top);
    return 0;
}
