// tarvik_bench_screens: runs the quiz on the in-memory display with the keys of
// the benchmark's run and writes the screen it shows after each step as a C++
// table (bench/peer_screens.h) for the minimal program. Each screen is taken
// in a child of its own that runs the keys up to that step, so no state of one
// run leaks into the next. Both runs of bench/script.h are taken, in order.
//
// Usage: tarvik_bench_screens OUTPUT.cpp
#include "bench/peer_screens.h"
#include "bench/script.h"
#include "control/startup.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "platform/vt_charset.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

struct snapshot {
    video_cell cells[VIDEO_ROWS][VIDEO_COLS];
    video_position cursor;
    uint16_t cursor_shape;
};

// The terminal's bytes of the script as the codes the keyboard hands out.
std::string pc_codes(std::string_view keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys.compare(i, 2, "\x1bO") == 0 && i + 2 < keys.size() && keys[i + 2] >= 'P' &&
            keys[i + 2] <= 'S') {
            out += '\0';
            out += static_cast<char>(59 + keys[i + 2] - 'P'); // F1 to F4
            i += 2;
        } else {
            out += keys[i];
        }
    }
    return out;
}

// The quiz run with these codes in a child, until it waits for another key.
bool take(run_kind kind, const std::string& codes, snapshot& shot) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(fds[0]);
        // The run saves its report: into a scratch directory.
        std::string dir = (fs::temp_directory_path() / "tarvik-screens-XXXXXX").string();
        if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0)
            _exit(1);
        use_script_backend(true, true, 25);
        kb_script(codes);
        std::vector<const char*> args = {"tarvik"};
        for (const char* a : quiz_arguments(kind))
            args.push_back(a);
        bool waiting = false;
        try {
            tarvik_main(static_cast<int>(args.size()), args.data());
        } catch (const script_exhausted&) {
            waiting = true;
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (!waiting)
            _exit(1);
        snapshot s;
        for (int r = 1; r <= VIDEO_ROWS; ++r)
            for (int c = 1; c <= VIDEO_COLS; ++c)
                s.cells[r - 1][c - 1] = vt_cell(video.visible_page, r, c);
        s.cursor = video.cursor[video.visible_page];
        s.cursor_shape = video.cursor_shape;
        bool ok = write(fds[1], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&shot);
    while (got < sizeof shot) {
        ssize_t n = read(fds[0], bytes + got, sizeof shot - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == sizeof shot && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool is_blank(uint8_t ch) {
    return vt_unicode(ch) == U' ';
}

void utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char oct[8];
            std::snprintf(oct, sizeof oct, "\\%03o", c);
            out += oct;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

short curses_colour(int pc) {
    static constexpr short ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return static_cast<short>(ORDER[pc & 7] + (pc & 8));
}

// The runs of one screen, as a person would draw it: a blank only shows its
// background, so it joins the text beside it on the same background; blanks
// in light grey on black are what erasing leaves and are not drawn.
void add_runs(const snapshot& s, std::string& texts, std::string& runs, int& count) {
    uint8_t before = 0x07; // the colour the row above ends in
    for (int row = 0; row < VIDEO_ROWS; ++row) {
        uint8_t shown[VIDEO_COLS];
        for (int c = 0; c < VIDEO_COLS; ++c)
            shown[c] = s.cells[row][c].attr;
        for (int c = 0; c < VIDEO_COLS; ++c) {
            uint8_t left = c > 0 ? shown[c - 1] : before;
            if (is_blank(s.cells[row][c].ch) && (left & 0xF0) == (shown[c] & 0xF0))
                shown[c] = left;
        }
        for (int c = VIDEO_COLS - 2; c >= 0; --c)
            if (is_blank(s.cells[row][c].ch) && (shown[c + 1] & 0xF0) == (shown[c] & 0xF0))
                shown[c] = shown[c + 1];
        before = shown[VIDEO_COLS - 1];
        int col = 0;
        while (col < VIDEO_COLS) {
            int end = col;
            while (end < VIDEO_COLS && shown[end] == shown[col])
                ++end;
            int first = col, last = end;
            if (shown[col] == 0x07) {
                while (first < last && is_blank(s.cells[row][first].ch))
                    ++first;
                while (last > first && is_blank(s.cells[row][last - 1].ch))
                    --last;
            }
            if (first < last) {
                std::string text;
                for (int c = first; c < last; ++c)
                    utf8(text, vt_unicode(s.cells[row][c].ch));
                runs += "    {" + std::to_string(row) + ", " + std::to_string(first) + ", " +
                        std::to_string(curses_colour(shown[col] & 0x0F)) + ", " +
                        std::to_string(curses_colour(shown[col] >> 4)) + ", " +
                        std::to_string(texts.size()) + ", " + std::to_string(text.size()) + "},\n";
                texts += text;
                ++count;
            }
            col = end;
        }
    }
}

// The screens of one run: one at the start and one after every step that
// ends with a key the minimal program answers with a new screen (not while a
// line is typed).
bool take_run(run_kind kind, std::vector<snapshot>& shots, std::vector<peer::wait>& waits) {
    std::span<const step> steps = whole_run(kind);
    std::string codes;
    auto next_wait = [&](size_t next) {
        if (next + 1 == steps.size())
            return peer::wait::end;
        return steps[next].keys == " " ? peer::wait::key : peer::wait::line;
    };
    snapshot shot;
    if (!take(kind, codes, shot)) {
        std::fprintf(stderr, "tarvik_bench_screens: the quiz did not wait at its first screen\n");
        return false;
    }
    shots.push_back(shot);
    waits.push_back(next_wait(0));
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        codes += pc_codes(steps[i].keys);
        std::string_view keys = steps[i].keys;
        bool new_screen = keys.ends_with("\r") || keys == " " || keys.starts_with("\x1bO");
        if (!new_screen)
            continue;
        if (!take(kind, codes, shot)) {
            std::fprintf(stderr, "tarvik_bench_screens: the quiz did not wait after \"%s\"\n",
                         steps[i].what);
            return false;
        }
        shots.push_back(shot);
        waits.push_back(next_wait(i + 1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvik_bench_screens OUTPUT.cpp\n");
        return 2;
    }
    std::vector<snapshot> shots;
    std::vector<peer::wait> waits;
    std::string ranges;
    for (run_kind kind : {run_kind::saved, run_kind::unsaved}) {
        size_t first = shots.size();
        if (!take_run(kind, shots, waits))
            return 1;
        ranges +=
            "    {" + std::to_string(first) + ", " + std::to_string(shots.size() - first) + "},\n";
    }

    std::string texts, runs, table;
    static const char* const WAIT_NAMES[] = {"wait::line", "wait::key", "wait::end"};
    int first = 0;
    for (size_t i = 0; i < shots.size(); ++i) {
        const snapshot& s = shots[i];
        int count = 0;
        add_runs(s, texts, runs, count);
        if (count == 0) {
            runs += "    {0, 0, 7, 0, 0, 0},\n";
            count = 1;
        }
        char line[128];
        std::snprintf(line, sizeof line, "    {%s, %d, %d, %s, %d, %d},\n",
                      WAIT_NAMES[static_cast<int>(waits[i])], s.cursor.row - 1, s.cursor.col - 1,
                      (s.cursor_shape & CURSOR_HIDDEN) ? "false" : "true", first, count);
        table += line;
        first += count;
    }
    if (texts.size() > UINT16_MAX || first > UINT16_MAX) {
        std::fprintf(stderr,
                     "tarvik_bench_screens: the screens outgrow the table's 16-bit indexes\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by tarvik_bench_screens from the quiz's screens.\n"
                      "#include \"bench/peer_screens.h\"\n\nnamespace peer {\n\n");
    std::fprintf(out, "const char texts[] =\n");
    for (size_t i = 0; i < texts.size(); i += 60)
        std::fprintf(out, "    %s\n", literal(texts.substr(i, 60)).c_str());
    std::fprintf(out, "    ;\n\nconst run runs[] = {\n%s};\n\n", runs.c_str());
    std::fprintf(out, "const screen screens[] = {\n%s};\n\n", table.c_str());
    std::fprintf(out, "const script_screens scripts[2] = {\n%s};\n\n} // namespace peer\n",
                 ranges.c_str());
    bool ok = std::fclose(out) == 0;
    return ok ? 0 : 1;
}
