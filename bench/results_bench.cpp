// Benchmark of the class-results program: fills a scratch directory with
// report files written by the quiz's own report code, summarises them with
// tarvik-results (the table, the CSV forms and the class page) and reports
// the time and peak memory beside the time of cat over the same files, the
// floor of reading them at all. It only reports figures; nothing depends on
// them.
//
//   tarvik_results_bench PATH-TO-tarvik-results [FILES]
#include "control/identify.h"
#include "platform/dos_files.h"
#include "questions/answers.h"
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
        for (int q = 0; q < QUESTION_COUNT; ++q) {
            pass_flags[q] = ((q * 7 + t * 3) % 5) != 0;
            // Wrong answers of a few kinds, so the item analysis has some to count.
            char typed[64];
            std::snprintf(typed, sizeof typed, "COPY A:\\FILE%d.TXT C:\\DOS, \"quoted\"", t % 5);
            std::snprintf(answer_lines[q], sizeof answer_lines[q], "%-70s",
                          q % 4 == 0 ? "" : typed);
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-tarvik-results [FILES]\n", argv[0]);
        return 2;
    }
    const std::string results = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    char pattern[] = "/tmp/tarvik-results-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path top = pattern;
    fs::path small = top / "small";
    fs::path large = top / "large";
    fs::create_directories(small);
    fs::create_directories(large);

    std::vector<std::string> templates = write_templates(top);
    int small_count = std::max(1, count / 10);
    fill(small, templates, small_count);
    std::vector<std::string> files = fill(large, templates, count);

    measured table = median_of_runs({results, large.string()});
    measured csv = median_of_runs({results, "--csv", large.string()});
    measured items = median_of_runs({results, "--items", large.string()});
    const std::string page = (top / "class.html").string();
    measured html = median_of_runs({results, "--html", page, large.string()});
    long page_kb = static_cast<long>(fs::file_size(page) / 1024);
    measured few = median_of_runs({results, large.string() + "/R0000000.TK"});
    measured tenth = median_of_runs({results, small.string()});
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), files.begin(), files.end());
    measured floor = median_of_runs(cat);

    std::printf("%d report files, median of %d runs\n\n", count, RUNS);
    std::printf("%-36s %10s %14s\n", "", "time (ms)", "peak memory (KB)");
    std::printf("%-36s %10.1f %14ld\n", "tarvik-results, table", table.ms, table.peak_kb);
    std::printf("%-36s %10.1f %14ld\n", "tarvik-results --csv", csv.ms, csv.peak_kb);
    std::printf("%-36s %10.1f %14ld\n", "tarvik-results --items", items.ms, items.peak_kb);
    std::printf("%-36s %10.1f %14ld\n", "tarvik-results --html (and the table)", html.ms,
                html.peak_kb);
    std::printf("%-36s %10.1f %14ld\n", "cat over the same files", floor.ms, floor.peak_kb);
    std::printf("%-36s %10.1f %14ld\n", "tarvik-results, one file", few.ms, few.peak_kb);
    std::printf("%-36s %10.1f %14ld\n",
                ("tarvik-results, " + std::to_string(small_count) + " files").c_str(), tenth.ms,
                tenth.peak_kb);
    double per_row = static_cast<double>(table.peak_kb - tenth.peak_kb) * 1024.0 /
                     static_cast<double>(count - small_count);
    std::printf("\ntable time / cat time: %.2f\n", table.ms / floor.ms);
    std::printf("memory per test taker (table): %.0f bytes\n", per_row);
    std::printf("class page: %ld KB\n", page_kb);
    if (table.status != 0 || csv.status != 0 || items.status != 0 || html.status != 0)
        std::printf("tarvik-results exited with %d (table), %d (csv), %d (items), %d (html)\n",
                    table.status, csv.status, items.status, html.status);
    fs::remove_all(top);
    return 0;
}
