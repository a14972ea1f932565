// tarvik_bench: types a whole run into the quiz under an 80x25 pseudo-terminal
// and reports what the run costs (bytes sent to the terminal, start-up time, CPU
// time, peak memory, instructions, memory of many sessions at once), beside the
// same figures for a minimal ncurses program that draws the same screens. The
// figures are only reported; nothing here passes or fails a build.
//
// Usage: cmake --preset release && cmake --build --preset release &&
//        build/release/tarvik_bench build/release/tarvik
//        build/release/tarvik_bench --dry        (only the minimal program: checks the driver)
// The keys of the runs are the tables in bench/script.cpp.
#include "bench/costs.h"
#include "bench/pty_driver.h"
#include "bench/script.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// What the command line asks for. The two program paths stay empty until parse fills them in, and
// main then makes them absolute where it can.
struct settings {
    std::string quiz;
    std::string minimal;
    bool dry = false;
    int runs = 3;
    int starts = 10;    // extra start-ups for the start-up time, which whole runs sample too rarely
    int sessions = 100; // sessions at once for the memory per session
    bool callgrind = true; // count instructions when callgrind is installed
    // Passed to settle for each key sent in a whole run, so it is waited out many times: a larger
    // value slows the benchmark, a smaller one may split one update in two.
    milliseconds quiet{30};
    milliseconds deadline{10'000};
    std::vector<std::string> extra_env;
    bool keep = false;
    bool verbose = false;
    std::string output_dir; // where the first run's raw output of each program goes
};

// The figures of one run of one program.
struct figures {
    // run_once fills these from a single run, except unsaved_run_bytes, which measure copies over
    // from the run without saving. The counts and the session memory are added by other_costs
    // after the medians are taken.
    double first_screen_bytes = 0;
    double first_screen_ms = 0;
    double bytes_per_char = 0;
    double screen_avg = 0;
    double screen_max = 0;
    double whole_run_bytes = 0;
    double unsaved_run_bytes = 0; // the whole run of run_kind::unsaved
    double cpu_ms = 0;
    double peak_kb = 0;
    instructions counted;       // zero when not counted
    double session_kb = 0;      // zero when not measured
    std::string largest_screen; // the question whose screen was largest, "Q4"
    int screens = 0;
    int typed = 0;
    int starts = 0; // start-ups behind first_screen_ms
};

// The tally of one file. `right` is never above `verdicts`, and `found` with zero verdicts means a
// file was there but held no verdict line.
struct report_check {
    bool found = false;
    std::string file;
    int right = 0;
    int verdicts = 0;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: tarvik_bench [options] [PROGRAM]\n"
                 "Types a whole run into PROGRAM (default: tarvik beside this benchmark) under an\n"
                 "80x25 pseudo-terminal and reports its costs beside a minimal ncurses program.\n"
                 "  --dry            measure only the minimal program\n"
                 "  --minimal PATH   the minimal program (default: tarvik_bench_minimal beside "
                 "this benchmark)\n"
                 "  --runs N         whole runs of each program; figures are medians (default 3)\n"
                 "  --starts N       extra start-ups of each program for the start-up time\n"
                 "                   (default 10)\n"
                 "  --sessions N     sessions of each program at once for the memory per\n"
                 "                   session (default 100, 0: not measured)\n"
                 "  --no-callgrind   do not count instructions under callgrind\n"
                 "  --quiet MS       silence that ends a screen update (default 30)\n"
                 "  --deadline S     longest wait for one step (default 10)\n"
                 "  --env NAME=VALUE add to the programs' environment (repeatable)\n"
                 "  --keep           keep the working directories and say where they are\n"
                 "  --verbose        print the bytes of every step of the first run\n"
                 "  --output DIR     write the first run's raw terminal output of each program\n"
                 "                   to DIR/quiz.out and DIR/minimal.out\n");
}

// Goes by the running executable and not the current directory, so the defaults work from
// anywhere. If the link cannot be read the bare name is returned, which then counts from the
// current directory.
std::string beside_me(const char* name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

// Gives nothing after printing the reason to stderr; main then adds the usage text. Options and
// the program may come in any order, and a repeated option takes its last value, except --env,
// which collects them.
std::optional<settings> parse(int argc, char** argv) {
    settings s;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves `i` on to the value, so the loop does not read it again as an option or a program.
        // It takes whatever comes next, even a word that begins with a dash.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarvik_bench: %s needs a value\n", a.c_str());
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        // The bounds given here also make the later casts to int lossless. A number too long for
        // strtol comes back as the largest or smallest long and fails the range test like any
        // other.
        auto number = [&](long lo, long hi) -> std::optional<long> {
            auto v = value();
            if (!v)
                return std::nullopt;
            char* end = nullptr;
            long n = std::strtol(v->c_str(), &end, 10);
            // For "3x" `end` stops at the x, so it is refused. The empty string needs its own
            // test: strtol reads it as 0 with nothing left over, which would pass where 0 is
            // allowed.
            if (v->empty() || *end || n < lo || n > hi) {
                std::fprintf(stderr, "tarvik_bench: %s wants a number from %ld to %ld\n", a.c_str(),
                             lo, hi);
                return std::nullopt;
            }
            return n;
        };
        if (a == "-h" || a == "--help") {
            usage(stdout);
            std::exit(0);
        } else if (a == "--dry") {
            s.dry = true;
        } else if (a == "--no-callgrind") {
            s.callgrind = false;
        } else if (a == "--keep") {
            s.keep = true;
        } else if (a == "--verbose") {
            s.verbose = true;
        } else if (a == "--minimal") {
            auto v = value();
            if (!v)
                return std::nullopt;
            s.minimal = *v;
        } else if (a == "--output") {
            auto v = value();
            if (!v)
                return std::nullopt;
            s.output_dir = *v;
        } else if (a == "--env") {
            auto v = value();
            if (!v)
                return std::nullopt;
            // The name may be followed by nothing: "NAME=" passes, "NAME" does not.
            if (v->find('=') == std::string::npos) {
                std::fprintf(stderr, "tarvik_bench: --env wants NAME=VALUE\n");
                return std::nullopt;
            }
            s.extra_env.push_back(*v);
        } else if (a == "--runs") {
            auto n = number(1, 100);
            if (!n)
                return std::nullopt;
            s.runs = static_cast<int>(*n);
        } else if (a == "--starts") {
            auto n = number(0, 1000);
            if (!n)
                return std::nullopt;
            s.starts = static_cast<int>(*n);
        } else if (a == "--sessions") {
            auto n = number(0, 1000);
            if (!n)
                return std::nullopt;
            s.sessions = static_cast<int>(*n);
        } else if (a == "--quiet") {
            auto n = number(5, 5000);
            if (!n)
                return std::nullopt;
            s.quiet = milliseconds(*n);
        } else if (a == "--deadline") {
            auto n = number(1, 600);
            if (!n)
                return std::nullopt;
            // Given in seconds but kept in milliseconds: 10 becomes 10,000.
            s.deadline = milliseconds(*n * 1000);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "tarvik_bench: unknown option %s\n", a.c_str());
            return std::nullopt;
        } else {
            // A lone "-" also lands here, since the option test above wants more than one
            // character.
            rest.push_back(a);
        }
    }
    if (rest.size() > 1) {
        std::fprintf(stderr, "tarvik_bench: one program only\n");
        return std::nullopt;
    }
    s.quiz = rest.empty() ? beside_me("tarvik") : rest[0];
    if (s.minimal.empty())
        s.minimal = beside_me("tarvik_bench_minimal");
    return s;
}

// The child's whole environment: the terminal and locale under test, a path,
// and nothing of the caller's locale or screen size (LINES and COLUMNS would
// override the terminal's size in curses).
std::vector<std::string> child_env(const settings& s) {
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* name : {"PATH", "HOME", "TERMINFO", "TERMINFO_DIRS"})
        if (const char* v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
    for (auto& e : s.extra_env)
        env.push_back(e);
    return env;
}

// The report file in the quiz's working directory: the verdict lines of the
// twenty questions end in YES or NO.
report_check check_report(const std::string& dir) {
    // Several files may lie in the directory, so each is tallied and the likeliest report is kept.
    report_check best;
    std::error_code ec;
    // Stepped by hand with an error code, because the loop's plain ++ would throw on a directory
    // that cannot be read; here the walk just ends with what was found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::ifstream in(it->path());
        report_check c{true, it->path().lexically_relative(dir).string(), 0, 0};
        std::string line;
        while (std::getline(in, line)) {
            // The verdict has to be the very end of the line for ends_with, so a carriage return
            // or padding is taken off first.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            // Index 3 is the last digit of a number set two wide after two blanks: "   7" and "
            // 12" both have a digit there. The length test comes first so that the index exists.
            if (line.size() < 6 || line.compare(0, 2, "  ") != 0 ||
                !std::isdigit(static_cast<unsigned char>(line[3])))
                continue;
            // The blank before the word keeps a longer word with the same ending from counting as
            // a verdict.
            if (line.ends_with(" YES")) {
                ++c.right;
                ++c.verdicts;
            } else if (line.ends_with(" NO")) {
                ++c.verdicts;
            }
        }
        // The first file is taken even without verdicts, so `found` tells whether there was any
        // file. After that only a higher count replaces it, and of equal files the earlier one in
        // the walk stays.
        if (!best.found || c.verdicts > best.verdicts)
            best = c;
    }
    return best;
}

// The end of the output for an error message, with what plain_text leaves of it. It holds at most
// 600 bytes after the "...", enough to show what the program last said.
std::string tail_of(const pty_run& run) {
    std::string text = plain_text(run.output);
    if (text.empty())
        return "(nothing)";
    if (text.size() > 600)
        text = "..." + text.substr(text.size() - 600);
    return text;
}

const char* program_name(bool is_quiz) {
    return is_quiz ? "the quiz" : "the minimal program";
}

// Both programs are described here so that they run under the same environment and wait for the
// same first text; they differ in path and arguments. The saved run of the minimal program has no
// argument at all.
program program_of(const settings& s, bool is_quiz, run_kind kind = run_kind::saved) {
    program p;
    p.setup.argv.push_back(is_quiz ? s.quiz : s.minimal);
    if (is_quiz)
        for (const char* a : quiz_arguments(kind))
            p.setup.argv.emplace_back(a);
    else if (kind == run_kind::unsaved)
        p.setup.argv.emplace_back("unsaved");
    p.setup.env = child_env(s);
    p.first_screen = first_screen_text;
    return p;
}

// Starts the program and reads its first screen; false with `error` (the run
// already finished) when it ends, stays silent or never stops writing.
bool first_screen(const settings& s, bool is_quiz, pty_run& run, std::string& error,
                  run_kind kind = run_kind::saved) {
    // Nothing started, so there is nothing to finish here.
    if (!start(run, program_of(s, is_quiz, kind).setup, error))
        return false;

    const std::string name = program_name(is_quiz);
    const char* expect = first_screen_text;
    std::string why;
    // The quiet and missing cases return true and leave the program running, so the caller must
    // finish it. The other three fall through to the common ending below.
    switch (settle(run, s.quiet, s.deadline, expect)) {
    case settled::quiet:
        return true;
    case settled::missing:
        std::fprintf(stderr, "tarvik_bench: warning: the first screen of %s never showed \"%s\"\n",
                     name.c_str(), expect);
        // The bytes and the time can still be measured when the text differs, so this is a warning
        // and not a failure.
        return true;
    case settled::exited:
        why = name + " ended before its first screen (" + describe_status(run.status) + ")";
        break;
    case settled::no_output:
        why = name + " wrote nothing within the deadline";
        break;
    case settled::busy:
        why = name + " was still writing its first screen at the deadline";
        break;
    }
    // The cause comes first and the program's last words after it, as they often hold its own
    // error message.
    error = why + "\n--- its output, as plain text, ends with:\n" + tail_of(run);
    finish(run, milliseconds(2000), s.keep);
    return false;
}

// Runs to the last byte received, not to the moment settle returned, so the quiet wait is left
// out: last output after 12 ms and 30 ms of silence gives 12, not 42. It must be read before a key
// is sent, as later output moves last_output.
double first_screen_ms(const pty_run& run) {
    return std::chrono::duration<double, std::milli>(run.last_output - run.started).count();
}

// One whole run of one program; false with `error` when the run broke off.
// The raw output and the step figures are those of the saved run.
bool run_once(const settings& s, bool is_quiz, bool first_run, figures& f,
              std::optional<report_check>& check, std::string& error,
              run_kind kind = run_kind::saved) {
    // From here on this also means "the saved run", so an unsaved run neither prints its steps nor
    // overwrites the output files.
    first_run = first_run && kind == run_kind::saved;
    const bool verbose = s.verbose && first_run;
    const std::string name = program_name(is_quiz);
    pty_run run;
    // Called on the failing paths too: the raw output of a run that broke off is what one needs to
    // see why.
    auto save_output = [&] {
        if (!first_run || s.output_dir.empty())
            return;
        fs::path file = fs::path(s.output_dir) / (is_quiz ? "quiz.out" : "minimal.out");
        std::ofstream(file, std::ios::binary) << run.output;
    };
    if (!first_screen(s, is_quiz, run, error, kind)) {
        save_output();
        return false;
    }
    // Ends a run in the middle of its steps. It returns false so that a failing step can be left
    // with one return statement.
    auto broke_off = [&](const std::string& why) {
        error = why + "\n--- its output, as plain text, ends with:\n" + tail_of(run);
        finish(run, milliseconds(2000), s.keep);
        save_output();
        return false;
    };

    // No key has been sent yet, so the whole output up to now is the first screen.
    f.first_screen_bytes = static_cast<double>(run.output.size());
    f.first_screen_ms = first_screen_ms(run);
    if (verbose)
        std::printf("  %-40s %7zu bytes\n", "start: first screen", run.output.size());

    // Screen k is question k; the first screen is question 1.
    std::vector<double> screens = {f.first_screen_bytes};
    // Gathered from the typed_line steps alone; Enter and other keys in steps of another kind do
    // not enter the bytes per character.
    double typed_bytes = 0;
    int typed_keys = 0;

    // Both programs get the same steps, which is what makes their figures comparable.
    std::span<const step> steps = whole_run(kind);

    for (size_t i = 0; i < steps.size(); ++i) {
        const step& row = steps[i];
        const bool last_row = i + 1 == steps.size();
        // The output of the run grows in one string, so the bytes of a step are the growth across
        // it: 5,200 before and 5,950 after make 750.
        const size_t before = run.output.size();
        // Typed one by one, "abc" is three sends with a wait after each, so every key gets its own
        // screen update. Otherwise the keys go out in a single send.
        std::vector<std::string_view> sends;
        if (row.how == typing::one_by_one)
            for (size_t k = 0; k < row.keys.size(); ++k)
                sends.push_back(row.keys.substr(k, 1));
        else
            sends.push_back(row.keys);
        for (size_t k = 0; k < sends.size(); ++k) {
            const bool last_key = k + 1 == sends.size();
            if (!send(run, sends[k]))
                return broke_off(name + " ended before step \"" + row.what + "\" (" +
                                 describe_status(run.status) + ")");
            // The text a step should show can appear only once its last key is in; the keys before
            // it wait for silence alone.
            const char* expect = last_key && row.expect ? row.expect : "";
            const settled st = settle(run, s.quiet, s.deadline, expect);
            // Leaving is right only at the last key of the last step. Anywhere else the remaining
            // steps could not be typed and the totals would be too small.
            if (st == settled::exited && !(last_row && last_key))
                return broke_off(name + " ended at step \"" + row.what + "\" (" +
                                 describe_status(run.status) + ")");
            // A key that draws nothing counts as a broken run, so each send in the script must
            // cause some output or, at the very end, the exit.
            if (st == settled::no_output)
                return broke_off(name + " did not answer step \"" + row.what +
                                 "\" within the deadline");
            if (st == settled::busy)
                return broke_off(name + " was still writing at the deadline of step \"" + row.what +
                                 "\"");
            // The run goes on and the bytes still count, since the wording of a screen is not what
            // is measured.
            if (st == settled::missing)
                std::fprintf(stderr, "tarvik_bench: warning: step \"%s\" never showed \"%s\"\n",
                             row.what, expect);
        }
        const double bytes = static_cast<double>(run.output.size() - before);
        if (verbose)
            std::printf("  %-40s %7.0f bytes\n", row.what, bytes);
        // A step feeds at most one of these two figures. Steps marked otherwise show up only in
        // the bytes of the whole run.
        if (row.figure == counts_as::question_screen)
            screens.push_back(bytes);
        if (row.figure == counts_as::typed_line) {
            // Divided at the end over the sum of the typed lines: 44 bytes for 40 keys give 1.1
            // per character.
            typed_bytes += bytes;
            typed_keys += static_cast<int>(sends.size());
        }
    }

    // The last argument keeps the working directory whatever --keep says, because the report in it
    // is still to be read. From here on this function has to remove it.
    const bool ended_by_itself = finish(run, s.deadline, true);
    save_output();
    if (!ended_by_itself) {
        error = name + " was still running after the last step and was stopped";
        if (!s.keep)
            fs::remove_all(run.workdir);
        return false;
    }
    // Must come before the directory is removed below. The minimal program and the unsaved run
    // leave `check` as it was.
    if (is_quiz && kind == run_kind::saved)
        check = check_report(run.workdir);
    if (s.keep)
        std::printf("  kept the working directory of %s: %s\n", name.c_str(), run.workdir.c_str());
    else
        fs::remove_all(run.workdir);
    // Tested after the directory has been dealt with, so a bad exit leaves nothing behind either.
    // Death by a signal fails here as well as a nonzero status.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        error = name + " ended with " + describe_status(run.status);
        return false;
    }

    // Taken after finish, so it includes whatever the program wrote on its way out.
    f.whole_run_bytes = static_cast<double>(run.output.size());
    f.typed = typed_keys;
    f.bytes_per_char = typed_keys ? typed_bytes / typed_keys : 0;
    f.screens = static_cast<int>(screens.size());
    double sum = 0;
    for (size_t k = 0; k < screens.size(); ++k) {
        sum += screens[k];
        // Strictly greater, so of equally large screens the first is named. The maximum builds on
        // the zero in `f`, so the caller must pass fresh figures.
        if (screens[k] > f.screen_max) {
            f.screen_max = screens[k];
            // Appended rather than "Q" + ...: GCC 12 at -O3 warns (-Wrestrict)
            // about an overlap inside that operator+ which cannot happen.
            f.largest_screen = "Q";
            f.largest_screen += std::to_string(k + 1);
        }
    }
    f.screen_avg = screens.empty() ? 0 : sum / static_cast<double>(screens.size());
    // User and system time together, seconds and microseconds both turned into milliseconds: 0 s
    // and 12,500 us are 12.5 ms.
    f.cpu_ms = (static_cast<double>(run.usage.ru_utime.tv_sec + run.usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(run.usage.ru_utime.tv_usec + run.usage.ru_stime.tv_usec) / 1e3);
    // Linux gives ru_maxrss in kilobytes, so it needs no conversion.
    f.peak_kb = static_cast<double>(run.usage.ru_maxrss);
    return true;
}

// Takes a copy, as it sorts. `v` must not be empty: n / 2 - 1 would wrap around. {3, 1, 2} gives
// 2, and {1, 2, 3, 10} gives the mean of the middle two, 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Needs at least one run. Each figure gets its own median, so the result may mix runs; the counts
// and the name of the largest screen are those of the first run.
figures medians(const std::vector<figures>& runs) {
    figures m = runs.front();
    auto of = [&](double figures::*field) {
        std::vector<double> v;
        for (auto& r : runs)
            v.push_back(r.*field);
        return median(v);
    };
    // A new double in figures has to be listed here, or the table would show the first run's value
    // as if it were a median. The session memory is absent because it is measured once, later.
    for (double figures::*field :
         {&figures::first_screen_bytes, &figures::first_screen_ms, &figures::bytes_per_char,
          &figures::screen_avg, &figures::screen_max, &figures::whole_run_bytes,
          &figures::unsaved_run_bytes, &figures::cpu_ms, &figures::peak_kb})
        m.*field = of(field);
    return m;
}

// Instructions under callgrind (once: the count does not vary with the load)
// and the memory per session of many at once; a step that cannot be done is
// left out with a warning, a session that fails ends the benchmark.
bool other_costs(const settings& s, bool is_quiz, figures& f) {
    const program p = program_of(s, is_quiz);
    const char* name = program_name(is_quiz);
    std::string control, error;
    if (s.callgrind && !callgrind_tools(control).empty()) {
        std::string_view keys;
        // If several steps are typed lines, the keys of the last one are used.
        for (const step& row : whole_run())
            if (row.figure == counts_as::typed_line)
                keys = row.keys;
        // On failure f.counted keeps its zeros, which main takes as not counted.
        if (!count_instructions(p, keys, f.counted, error))
            std::fprintf(stderr, "tarvik_bench: warning: no instruction count of %s: %s\n", name,
                         error.c_str());
    }
    // With --sessions 0 the memory stays 0, and main leaves out its row and its target.
    if (s.sessions > 0 && !session_memory(p, s.sessions, f.session_kb, error)) {
        std::fprintf(stderr, "tarvik_bench: %d sessions of %s: %s\n", s.sessions, name,
                     error.c_str());
        return false;
    }
    return true;
}

// Whole runs of both programs, taken in turn so that a change in the machine's
// load meets both alike, then start-ups alone for the start-up time.
bool measure(const settings& s, figures& ours, figures& minimal,
             std::optional<report_check>& check) {
    std::vector<figures> quiz_runs, minimal_runs;
    std::vector<double> quiz_starts, minimal_starts;
    // One saved and one unsaved run of a program, joined into one set of figures. `i` counts from
    // 0 for the code and from 1 in the messages.
    auto one = [&](bool is_quiz, int i) {
        figures f;
        std::string error;
        std::optional<report_check> c;
        if (s.verbose && i == 0)
            std::printf("steps of %s:\n", program_name(is_quiz));
        if (!run_once(s, is_quiz, i == 0, f, c, error)) {
            std::fprintf(stderr, "tarvik_bench: run %d of %s: %s\n", i + 1,
                         (is_quiz ? s.quiz : s.minimal).c_str(), error.c_str());
            return false;
        }
        // The report of the first run stands for the others, as they type the same keys.
        if (is_quiz && i == 0)
            check = c;
        // Kept apart from `f`, since run_once would otherwise overwrite the figures of the saved
        // run. Of these only the total is used.
        figures unsaved;
        if (!run_once(s, is_quiz, false, unsaved, c, error, run_kind::unsaved)) {
            std::fprintf(stderr, "tarvik_bench: run %d of %s without saving: %s\n", i + 1,
                         (is_quiz ? s.quiz : s.minimal).c_str(), error.c_str());
            return false;
        }
        f.unsaved_run_bytes = unsaved.whole_run_bytes;
        (is_quiz ? quiz_runs : minimal_runs).push_back(f);
        (is_quiz ? quiz_starts : minimal_starts).push_back(f.first_screen_ms);
        return true;
    };
    // A start-up without any typing. The time is read before finish ends the program.
    auto start_only = [&](bool is_quiz) {
        pty_run run;
        std::string error;
        if (!first_screen(s, is_quiz, run, error)) {
            std::fprintf(stderr, "tarvik_bench: start-up of %s: %s\n",
                         (is_quiz ? s.quiz : s.minimal).c_str(), error.c_str());
            return false;
        }
        (is_quiz ? quiz_starts : minimal_starts).push_back(first_screen_ms(run));
        finish(run, milliseconds(0));
        return true;
    };
    // Within a round the minimal program goes first. One failed run gives up the whole
    // measurement, so no median rests on fewer runs than the heading says.
    for (int i = 0; i < s.runs; ++i)
        if (!one(false, i) || (!s.dry && !one(true, i)))
            return false;
    for (int i = 0; i < s.starts; ++i)
        if (!start_only(false) || (!s.dry && !start_only(true)))
            return false;
    // The median over the whole runs is replaced at once by the one over all recorded starts,
    // which also include those runs: 3 runs and 10 extra starts make 13. The starts of unsaved
    // runs are not recorded.
    minimal = medians(minimal_runs);
    minimal.first_screen_ms = median(minimal_starts);
    minimal.starts = static_cast<int>(minimal_starts.size());
    if (!s.dry) {
        ours = medians(quiz_runs);
        ours.first_screen_ms = median(quiz_starts);
        ours.starts = static_cast<int>(quiz_starts.size());
    }
    // In a dry run `ours` stays at its zeros. Otherwise the quiz comes first, and if its sessions
    // fail the minimal program is not measured further.
    return (s.dry || other_costs(s, true, ours)) && other_costs(s, false, minimal);
}

// For the heading only: arguments are joined with blanks and not quoted, and the programs
// themselves are started from the argv in program_of.
std::string join_command(const settings& s, run_kind kind) {
    std::string c = s.quiz;
    for (const char* a : quiz_arguments(kind))
        c += std::string(" ") + a;
    return c;
}

// Without `minimal` the second and third columns are blank. `format` is used for both values and
// must take exactly one double.
void print_row(const char* label, double ours, const figures* minimal, double theirs,
               const char* format) {
    char a[32], b[32] = "", r[32] = "";
    std::snprintf(a, sizeof a, format, ours);
    if (minimal) {
        std::snprintf(b, sizeof b, format, theirs);
        // A figure of zero means not measured or nothing to compare with, so the ratio is left
        // blank instead of dividing by it.
        if (theirs > 0)
            std::snprintf(r, sizeof r, "%.2f", ours / theirs);
    }
    std::printf("%-44s %12s %12s %8s\n", label, a, b, r);
}

// `met` comes from the caller's unrounded figures while the value is shown with two decimals, so
// 1.204 against a limit of 1.2 reads "1.20 x" and still "NOT met".
void print_target(const char* label, double value, const char* shown, bool met) {
    char v[48];
    std::snprintf(v, sizeof v, "%.2f%s", value, shown);
    std::printf("  %-56s %-16s %s\n", label, v, met ? "met" : "NOT met");
}

} // namespace

// Exits with 2 for a bad command line and 1 when a program cannot be run, a measurement fails or
// the run check fails. A missed target does not change the exit code.
int main(int argc, char** argv) {
    auto parsed = parse(argc, argv);
    if (!parsed) {
        usage(stderr);
        return 2;
    }
    settings s = *parsed;
    // Each run has a working directory of its own, where a relative path such as
    // build/release/tarvik would lead nowhere. A path that cannot be resolved is left as given, so
    // the message below shows what was typed.
    for (std::string* path : {&s.quiz, &s.minimal}) {
        std::error_code ec;
        fs::path abs = fs::canonical(*path, ec);
        if (!ec)
            *path = abs.string();
    }
    // Checked before anything starts, so a wrong path gives one clear message. The null entry
    // takes the quiz out of the check in a dry run.
    for (const std::string* path : {&s.minimal, s.dry ? nullptr : &s.quiz})
        if (path && access(path->c_str(), X_OK) != 0) {
            std::fprintf(stderr, "tarvik_bench: cannot run %s: %s\n", path->c_str(),
                         std::strerror(errno));
            return 1;
        }

    std::printf("tarvik_bench: %d run%s of each program under an 80x25 pseudo-terminal, "
                "TERM=xterm-256color, LANG=C.UTF-8; figures are medians\n",
                s.runs, s.runs == 1 ? "" : "s");
    if (!s.dry)
        std::printf("  quiz:    %s\n           %s (the whole run without saving)\n",
                    join_command(s, run_kind::saved).c_str(),
                    join_command(s, run_kind::unsaved).c_str());
    std::printf("  minimal: %s\n           %s unsaved\n\n", s.minimal.c_str(), s.minimal.c_str());

    figures ours, minimal;
    std::optional<report_check> check;
    if (!measure(s, ours, minimal, check))
        return 1;
    if (s.verbose)
        std::printf("\n");

    // In a dry run the minimal program moves into the first column and nothing stands beside it,
    // so the same rows serve both tables.
    const figures* other = s.dry ? nullptr : &minimal;
    const figures& main_column = s.dry ? minimal : ours;
    std::printf("%-44s %12s %12s %8s\n", "", s.dry ? "minimal" : "quiz", s.dry ? "" : "minimal",
                s.dry ? "" : "ratio");
    print_row("bytes before the first screen", main_column.first_screen_bytes, other,
              minimal.first_screen_bytes, "%.0f");
    // One buffer for several labels in turn; each is printed before the next overwrites it.
    char label[80];
    std::snprintf(label, sizeof label, "bytes per typed character (%d typed)", main_column.typed);
    print_row(label, main_column.bytes_per_char, other, minimal.bytes_per_char, "%.2f");
    std::snprintf(label, sizeof label, "bytes per question screen (%d screens)",
                  main_column.screens);
    print_row(label, main_column.screen_avg, other, minimal.screen_avg, "%.0f");
    print_row("  largest question screen", main_column.screen_max, other, minimal.screen_max,
              "%.0f");
    print_row("bytes for the whole run", main_column.whole_run_bytes, other,
              minimal.whole_run_bytes, "%.0f");
    print_row("bytes for the whole run without saving", main_column.unsaved_run_bytes, other,
              minimal.unsaved_run_bytes, "%.0f");
    std::snprintf(label, sizeof label, "time to the first screen (ms, %d starts)",
                  main_column.starts);
    print_row(label, main_column.first_screen_ms, other, minimal.first_screen_ms, "%.1f");
    print_row("CPU time of the whole run (ms)", main_column.cpu_ms, other, minimal.cpu_ms, "%.1f");
    print_row("peak resident memory (KB)", main_column.peak_kb, other, minimal.peak_kb, "%.0f");
    // Decided by the first column alone. If just the minimal program's count failed, the row still
    // appears with 0 beside it and no ratio.
    if (main_column.counted.first_screen > 0) {
        print_row("instructions to the first screen (callgrind)", main_column.counted.first_screen,
                  other, minimal.counted.first_screen, "%.0f");
        std::snprintf(label, sizeof label, "instructions per typed key (%d typed)",
                      main_column.typed);
        print_row(label, main_column.counted.per_key, other, minimal.counted.per_key, "%.0f");
    } else {
        std::printf("instructions: not counted (callgrind not installed or --no-callgrind)\n");
    }
    if (main_column.session_kb > 0) {
        std::snprintf(label, sizeof label, "proportional memory per session (KB, %d at once)",
                      s.sessions);
        print_row(label, main_column.session_kb, other, minimal.session_kb, "%.0f");
    }

    // The targets and the run check below both need the quiz, so a dry run ends here.
    if (s.dry) {
        std::printf("\ndry run: only the minimal program was measured\n");
        return 0;
    }

    // Also the base for the largest question screen, not the minimal program's own largest: with
    // 2,000 bytes here both limits are 2,400.
    const double screen_base = minimal.first_screen_bytes;
    std::printf("\ntargets (reported only: the figures decide)\n");
    print_target("bytes per typed character <= 1.1", ours.bytes_per_char, "",
                 ours.bytes_per_char <= 1.1);
    print_target("first screen <= 1.2 x minimal's first screen",
                 ours.first_screen_bytes / screen_base, " x",
                 ours.first_screen_bytes <= 1.2 * screen_base);
    // Names the question to look at when the target is missed, as in "1.25 x (Q4)".
    std::string largest = " x (" + ours.largest_screen + ")";
    print_target("every question screen <= 1.2 x minimal's first screen",
                 ours.screen_max / screen_base, largest.c_str(),
                 ours.screen_max <= 1.2 * screen_base);
    print_target("time to the first screen <= 1.2 x minimal's",
                 ours.first_screen_ms / minimal.first_screen_ms, " x",
                 ours.first_screen_ms <= 1.2 * minimal.first_screen_ms);
    print_target("peak memory <= 1.1 x minimal's", ours.peak_kb / minimal.peak_kb, " x",
                 ours.peak_kb <= 1.1 * minimal.peak_kb);
    // The limits a whole run must stay within, saved or not.
    constexpr double WHOLE_RUN_LIMIT = 11'000;
    // The whole-run targets show the share of the limit first and the bytes after it: 9,900 bytes
    // read "0.90 (9900 bytes)".
    char bytes_shown[32];
    std::snprintf(bytes_shown, sizeof bytes_shown, " (%.0f bytes)", ours.whole_run_bytes);
    print_target("whole run <= 11,000 bytes", ours.whole_run_bytes / WHOLE_RUN_LIMIT, bytes_shown,
                 ours.whole_run_bytes <= WHOLE_RUN_LIMIT);
    std::snprintf(bytes_shown, sizeof bytes_shown, " (%.0f bytes)", ours.unsaved_run_bytes);
    print_target("whole run without saving <= 11,000 bytes",
                 ours.unsaved_run_bytes / WHOLE_RUN_LIMIT, bytes_shown,
                 ours.unsaved_run_bytes <= WHOLE_RUN_LIMIT);
    // A count that failed for either program is zero, which would make the ratio meaningless, so
    // both must be there.
    if (ours.counted.per_key > 0 && minimal.counted.per_key > 0) {
        print_target("instructions per typed key <= 1.1 x minimal's",
                     ours.counted.per_key / minimal.counted.per_key, " x",
                     ours.counted.per_key <= 1.1 * minimal.counted.per_key);
        print_target("instructions to the first screen <= 1.15 x minimal's",
                     ours.counted.first_screen / minimal.counted.first_screen, " x",
                     ours.counted.first_screen <= 1.15 * minimal.counted.first_screen);
    }
    if (ours.session_kb > 0 && minimal.session_kb > 0)
        print_target("memory per session <= 1.1 x minimal's", ours.session_kb / minimal.session_kb,
                     " x", ours.session_kb <= 1.1 * minimal.session_kb);

    std::printf("\n");
    // The figures mean little if the keys went astray, so the report is used to confirm that the
    // typed run really answered the questions.
    if (!check || !check->found) {
        std::printf("run check FAILED: the quiz left no report file in its working directory\n");
        return 1;
    }
    std::printf("run check: report file %s judges %d of %d answers right\n", check->file.c_str(),
                check->right, check->verdicts);
    // Both numbers are needed: 19 of 20 is a wrong answer, and 20 of 21 means the report holds a
    // line too many.
    if (check->right != 20 || check->verdicts != 20) {
        std::printf("run check FAILED: the script in bench/script.cpp no longer answers all "
                    "twenty questions right\n");
        return 1;
    }
    return 0;
}
