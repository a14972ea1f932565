// Test-only program (tarvik_keyprobe): opens the terminal through the platform
// layer as the quiz does and shows, on video page 1, the key codes it reads, so
// the end-to-end tests can check key decoding and rendering through tmux.
//
// Screen: row 1 the mode and pid, row 2 a line of code 205, row 3 the number of
// keys read, row 4 the codes of the last key ("0 59" for F1), row 5 four cells
// in known colours, row 25 column 80 a '#' in white on blue; border colour 1.
// Keys: q quits, h hides the cursor, s shows it, p swaps the visible page
// (page 0 says "PAGE ZERO"), ! aborts (a crash).
// Before the terminal opens, the probe gives three signals actions of its own;
// once it is closed, it writes "signals given back" on standard output when
// each action is again as it was, else the signals that changed.
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void put(int16_t row, int16_t col, const std::string& text, int16_t fg = 7, int16_t bg = 0) {
    vt_set_text_position(row, col);
    vt_set_text_colour(fg);
    vt_set_background(bg);
    vt_output_text(text.c_str());
}

void cell(int16_t row, int16_t col, char ch, uint8_t attr) {
    vt_set_text_position(row, col);
    bios_write_char_attr(1, static_cast<uint8_t>(ch), attr, 1);
}

void on_probe_signal(int, siginfo_t*, void*) {}

// A handler taking siginfo with a mask of ordinary and real-time signals, an
// ignored signal (which the session keeps ignored) and a plain handler.
struct probe_action {
    int sig;
    struct sigaction set, found;
};
probe_action probe_actions[3];

void set_probe_actions() {
    probe_actions[0].sig = SIGUSR2;
    probe_actions[1].sig = SIGPWR;
    probe_actions[2].sig = SIGRTMIN + 3;
    for (probe_action& a : probe_actions)
        sigemptyset(&a.set.sa_mask);
    probe_actions[0].set.sa_sigaction = on_probe_signal;
    probe_actions[0].set.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    for (int sig : {SIGINT, SIGWINCH, SIGRTMIN + 1, SIGRTMAX})
        sigaddset(&probe_actions[0].set.sa_mask, sig);
    probe_actions[1].set.sa_handler = SIG_IGN;
    probe_actions[2].set.sa_handler = [](int) {};
    probe_actions[2].set.sa_flags = SA_ONSTACK;
    sigaddset(&probe_actions[2].set.sa_mask, SIGTERM);
    for (probe_action& a : probe_actions) {
        sigaction(a.sig, &a.set, nullptr);
        sigaction(a.sig, nullptr, &a.found);
    }
}

void report_probe_actions() {
    std::string changed;
    for (const probe_action& a : probe_actions) {
        struct sigaction now = {};
        sigaction(a.sig, nullptr, &now);
        bool same = std::memcmp(&now.sa_handler, &a.found.sa_handler, sizeof now.sa_handler) == 0 &&
                    now.sa_flags == a.found.sa_flags;
        for (int sig = 1; sig < NSIG; ++sig)
            same = same && sigismember(&now.sa_mask, sig) == sigismember(&a.found.sa_mask, sig);
        if (!same)
            changed += " " + std::to_string(a.sig);
    }
    if (changed.empty())
        std::printf("signals given back\n");
    else
        std::printf("signals changed:%s\n", changed.c_str());
}

void show_key(int count, const std::string& codes) {
    put(3, 1, "count=" + std::to_string(count) + "   ");
    put(4, 1, "last=" + codes + std::string(20, ' '));
    vt_set_text_position(3, 20);
}

} // namespace

int main() {
    set_probe_actions();
    dos_ignore_interrupt();
    int16_t start_rows = vt_get_text_rows();
    vt_set_text_rows(25);
    vt_set_text_window(1, 1, 25, 80);
    vt_set_wrap(false);
    int16_t mode = 3;
    if (!vt_set_video_mode(mode)) {
        mode = 7;
        if (!vt_set_video_mode(mode)) {
            std::printf("keyprobe: no terminal\n");
            return 2;
        }
    }
    vt_set_active_page(0);
    put(1, 1, "PAGE ZERO");
    vt_set_active_page(1);
    put(1, 1,
        "KEY PROBE mode=" + std::to_string(mode) + " pid=" + std::to_string(getpid()) +
            " rows=" + std::to_string(start_rows));
    put(2, 1, std::string(80, static_cast<char>(205)));
    cell(5, 1, 'A', 0x1E);
    cell(5, 2, 'B', 0x4F);
    cell(5, 3, 'C', 0x07);
    cell(5, 4, 'D', 0x09);
    cell(25, 80, '#', 0x1F);
    bios_set_border(1);
    vt_set_visible_page(1);
    show_key(0, "");

    int count = 0;
    for (;;) {
        uint8_t code = dos_read_key();
        std::string codes = std::to_string(code);
        if (code == 0)
            codes += " " + std::to_string(dos_read_key());
        show_key(++count, codes);
        if (code == 'q')
            break;
        if (code == 'h')
            vt_set_cursor_shape(CURSOR_HIDDEN);
        if (code == 's')
            vt_set_cursor_shape(CURSOR_NORMAL_COLOUR);
        if (code == 'p')
            vt_set_visible_page(static_cast<int16_t>(video.visible_page == 1 ? 0 : 1));
        if (code == '!')
            std::abort();
    }
    vt_set_wrap(true);
    vt_set_text_rows(start_rows);
    vt_restore_start_mode();
    report_probe_actions();
    return 0;
}
