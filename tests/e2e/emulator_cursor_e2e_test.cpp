// The quiz in a real rxvt-unicode with its default colours (black on white)
// under a private X server: the cursor, which that terminal draws in its
// foreground colour, shows on the quiz's black, and looks after the quiz as it
// did before. The picture is the X server's own (xwd). A machine without the
// X server or the terminal skips the test, except under CI, where it fails
// and says why.
#include "tests/e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A child process, ended (SIGTERM, then SIGKILL) and reaped when it goes.
struct child {
    pid_t pid = -1;
    child() = default;
    child(const child&) = delete;
    child& operator=(const child&) = delete;
    ~child() { stop(); }
    void stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Starts `argv` with `env` in `dir`; `keep_fd` stays open in the child.
bool spawn(child& c, const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& dir, int keep_fd = -1) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (keep_fd >= 0)
            fcntl(keep_fd, F_SETFD, 0);
        if (chdir(dir.c_str()) == 0)
            execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    c.pid = pid;
    return pid > 0;
}

// An XWD picture, its pixels as 0xRRGGBB.
struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t big_endian(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
}

// The part of the XWD format that xwd writes for a 24- or 32-bit TrueColor
// screen: a header of 25 numbers, the window name, the colour map, the image.
bool parse_xwd(const std::string& data, picture& out, std::string& why) {
    if (data.size() < 100) {
        why = "no picture";
        return false;
    }
    uint32_t header_size = big_endian(data, 0);
    uint32_t width = big_endian(data, 16), height = big_endian(data, 20);
    uint32_t byte_order = big_endian(data, 28);
    uint32_t bits_per_pixel = big_endian(data, 44), bytes_per_line = big_endian(data, 48);
    uint32_t masks[3] = {big_endian(data, 56), big_endian(data, 60), big_endian(data, 64)};
    uint32_t colours = big_endian(data, 76);
    size_t image = header_size + static_cast<size_t>(colours) * 12;
    if (bits_per_pixel != 32 || width == 0 || height == 0 || width > 10000 || height > 10000 ||
        image + static_cast<size_t>(bytes_per_line) * height > data.size()) {
        why = "an XWD layout this test does not read (" + std::to_string(bits_per_pixel) +
              " bits per pixel)";
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            size_t at = image + static_cast<size_t>(y) * bytes_per_line + x * 4;
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                int shift = byte_order == 0 ? 8 * i : 8 * (3 - i);
                v |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << shift;
            }
            uint32_t rgb = 0;
            for (uint32_t mask : masks) {
                int low = mask != 0 ? __builtin_ctz(mask) : 0;
                rgb = (rgb << 8) | (((v & mask) >> low) & 0xFF);
            }
            out.pixels[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return true;
}

bool blue(uint32_t rgb) {
    return (rgb & 0xFF) >= 0x80 && ((rgb >> 16) & 0xFF) < 0x40 && ((rgb >> 8) & 0xFF) < 0x40;
}

// The quiz's 80 x 25 cells in the picture, found by its message rows at the
// bottom, whose blue spans the whole width.
struct cell_grid {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    bool found = false;
};

cell_grid find_grid(const picture& p) {
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (blue(p.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    cell_grid g;
    if (right < 0)
        return g;
    // The window stands at the top left corner, its cells from there.
    g.width = (right - left + 1) / 80;
    g.height = (bottom + 1) / 25;
    g.x0 = left;
    g.y0 = bottom + 1 - 25 * g.height;
    g.found = g.width > 0 && g.height > 0 && top < bottom;
    return g;
}

// How many pixels of the cell (1-based row and column) are not black.
int lit_pixels(const picture& p, const cell_grid& g, int row, int col) {
    int lit = 0;
    for (int y = g.y0 + (row - 1) * g.height; y < g.y0 + row * g.height; ++y)
        for (int x = g.x0 + (col - 1) * g.width; x < g.x0 + col * g.width; ++x)
            lit += p.at(x, y) != 0 ? 1 : 0;
    return lit;
}

// The shell screen is drawn once the white window shows two bands of rows
// with dark pixels: its text on row 1 and the cursor on row 3. Until then the
// terminal may still show its first cursor, on row 1.
bool shell_screen_drawn(const picture& p) {
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y) == 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    int bands = 0;
    bool in_band = false;
    for (int y = top; y <= bottom; ++y) {
        bool dark = false;
        for (int x = left; x <= right && !dark; ++x)
            dark = p.at(x, y) != 0xFFFFFF;
        bands += dark && !in_band ? 1 : 0;
        in_band = dark;
    }
    return bands >= 2;
}

// Fails under CI, else skips: the machine cannot run this test.
#define CANNOT_RUN(why)                                                                            \
    do {                                                                                           \
        if (under_ci())                                                                            \
            FAIL() << "cannot run under CI: " << (why);                                            \
        GTEST_SKIP() << (why);                                                                     \
    } while (0)

TEST(rxvt_unicode, the_cursor_shows_on_the_quiz_screens_in_default_colours) {
    std::string xvfb = find_on_path("Xvfb"), urxvt = find_on_path("urxvt"),
                xwd = find_on_path("xwd");
    if (xvfb.empty() || urxvt.empty() || xwd.empty())
        CANNOT_RUN("Xvfb, urxvt and xwd are needed (Debian: xvfb, rxvt-unicode, x11-apps)");
    e2e_temp_dir dir;
    ASSERT_FALSE(dir.path.empty());

    // The X server picks a free display and writes its number on the pipe.
    int display_pipe[2];
    ASSERT_EQ(pipe2(display_pipe, O_CLOEXEC), 0);
    child server;
    bool started = spawn(server,
                         {xvfb, "-displayfd", std::to_string(display_pipe[1]), "-screen", "0",
                          "800x600x24", "-nolisten", "tcp", "-noreset"},
                         {"PATH=/usr/bin:/bin"}, dir.path, display_pipe[1]);
    close(display_pipe[1]);
    std::string number;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         started && std::chrono::steady_clock::now() < deadline;) {
        pollfd p{display_pipe[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(display_pipe[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(display_pipe[0]);
    if (number.empty())
        CANNOT_RUN("the X server (Xvfb) did not start");
    std::string display = ":" + number;

    // The terminal with no resources of anyone's: a home of its own, no
    // scroll bar and no inner border, so that the cells start at the corner.
    child terminal;
    const char* found_path = std::getenv("PATH");
    std::string path = found_path != nullptr ? found_path : "/usr/bin:/bin";
    std::vector<std::string> env = {"DISPLAY=" + display,
                                    "HOME=" + dir.path,
                                    "PATH=" + path,
                                    "LANG=C.UTF-8",
                                    "ASAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/asan",
                                    "UBSAN_OPTIONS=log_path=" + sanitizer_log_dir() + "/ubsan"};
    // A shell screen with the cursor on row 3, column 5 before the quiz and
    // again after it, which the SIGTERM below ends.
    std::string shell_screen = "printf '\\033[2J\\033[HSHELL\\033[3;5H'";
    std::string script = shell_screen + "; while [ ! -e go ]; do sleep 0.05; done; sh -c " +
                         shell_quote("echo $$ > quiz.pid; exec " + shell_quote(TARVIK_BINARY) +
                                     " /q /c /i /n3 /s3 /a") +
                         "; " + shell_screen + "; echo > shown; exec sleep 600";
    ASSERT_TRUE(
        spawn(terminal,
              {urxvt, "-geometry", "80x25+0+0", "+sb", "-b", "0", "-e", "/bin/sh", "-c", script},
              env, dir.path));

    std::string why;
    auto take = [&](picture& shot) {
        int status = 0;
        std::string data = run_program({xwd, "-root", "-silent", "-display", display}, &status);
        if (status != 0) {
            why = "xwd failed";
            return false;
        }
        return parse_xwd(data, shot, why);
    };
    auto poll_until = [&](const std::function<bool()>& done) {
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
            if (done())
                return true;
        return false;
    };
    // The shell screen: white but for its text and the cursor.
    picture before;
    bool shown = poll_until(
        [&] { return take(before) && before.at(0, 0) == 0xFFFFFF && shell_screen_drawn(before); });
    if (!shown && terminal.pid > 0 && waitpid(terminal.pid, nullptr, WNOHANG) == terminal.pid) {
        terminal.pid = -1;
        CANNOT_RUN("urxvt did not start on the X server");
    }
    ASSERT_TRUE(shown) << "no shell screen: " << why;
    put(dir.file("go"), "");

    // Question 1 waits with the cursor on row 2, column 4, a black line.
    picture shot;
    cell_grid grid;
    int cursor_lit = 0;
    why = "no quiz screen on the X server's screen";
    poll_until([&] {
        if (!take(shot) || !(grid = find_grid(shot)).found)
            return false;
        cursor_lit = lit_pixels(shot, grid, 2, 4);
        return cursor_lit > 0;
    });
    ASSERT_TRUE(grid.found) << why;
    EXPECT_GT(cursor_lit, 0) << "the cursor cell is black (cell " << grid.width << "x"
                             << grid.height << " at " << grid.x0 << "," << grid.y0 << ")";
    // The cells around it on that row and the row below are black.
    for (int col : {6, 10, 40})
        EXPECT_EQ(lit_pixels(shot, grid, 2, col), 0) << "row 2, column " << col;
    EXPECT_EQ(lit_pixels(shot, grid, 3, 4), 0);

    // After the quiz the cursor looks as it did before it.
    std::string pid = slurp(dir.file("quiz.pid"));
    ASSERT_FALSE(pid.empty());
    kill(std::stoi(pid), SIGTERM);
    auto cell_pixels = [&](const picture& p, int row, int col) {
        std::vector<uint32_t> pixels;
        for (int y = grid.y0 + (row - 1) * grid.height; y < grid.y0 + row * grid.height; ++y)
            for (int x = grid.x0 + (col - 1) * grid.width; x < grid.x0 + col * grid.width; ++x)
                pixels.push_back(p.at(x, y));
        return pixels;
    };
    picture after;
    ASSERT_TRUE(poll_until([&] {
        return !slurp(dir.file("shown")).empty() && take(after) && !find_grid(after).found;
    })) << why;
    // The terminal may still be drawing what it was sent: the cursor is
    // looked at until it matches or the deadline passes.
    poll_until(
        [&] { return take(after) && cell_pixels(after, 3, 5) == cell_pixels(before, 3, 5); });
    EXPECT_NE(cell_pixels(before, 3, 5), cell_pixels(before, 3, 10)) << "no cursor before";
    EXPECT_EQ(cell_pixels(after, 3, 5), cell_pixels(before, 3, 5));
    terminal.stop();
    server.stop();
    check_sanitizer_reports();
}

} // namespace
