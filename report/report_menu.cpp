// The report menu: the menu row, the file job with its file-name pass and
// overwrite rules, the print job, and every message they show on the status
// row.
//
// A save or a print that fails while the report goes out (disk full, I/O
// error, a spooler that refuses the job) is reported as failed, never as
// done: a save goes back to the file-name pass, a print to the menu.
//
// In output modes 0 and 1 the job runs without a menu. When it fails (device
// not ready, a name that cannot be opened, a write or a print that fails),
// the row offers "Enter=Try Again   F3=End Quiz" instead of starting the job
// again by itself, so a cause that cannot be removed never traps the test
// taker.
#include "report/report_menu.h"

#include "console/field.h"
#include "console/screen.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "platform/video.h"
#include "questions/answers.h"
#include "questions/flow.h"
#include "questions/screen_scheme.h"
#include "report/candidate.h"
#include "report/devices.h"
#include "report/report_layout.h"
#include "report/report_text.h"
#include "report/run_options.h"

#include <cstring>

namespace {

constexpr const char* FULL_MENU = "F1=Print to PRN   F2=Print to File   F3=End Quiz";
constexpr const char* SHORT_MENU = "F3=End Quiz";
constexpr const char* RETRY_MENU = "Enter=Try Again   F3=End Quiz";
constexpr int16_t NAME_CELLS = 50;
constexpr int16_t HIDDEN_KEY_FIELD = FIELD_HIDDEN + FIELD_NO_CURSOR;

// The menu's choices are the function keys that make them.
enum choice : int16_t {
    CHOICE_NONE = FIELD_ENTER,
    CHOICE_PRINT = FIELD_F1,
    CHOICE_FILE = FIELD_F2,
    CHOICE_END = FIELD_F3
};

// Working values of one call of the menu.
struct menu_call {
    const char* extension;
    const char* header;
    int16_t menu_shown;
    bool retry_wait; // modes 0 and 1: the last job failed
    char key[2];
    char name[NAME_CELLS + 1];
    char message[DEVICE_MESSAGE_SIZE];
};

int16_t page() {
    return screen_scheme.quiz_page;
}

void clear_row() {
    paint_strip(page(), screen_scheme.message_bg, STATUS_ROW, 1, 1, VIDEO_COLS);
}

void say(int16_t col, const char* text) {
    write_at(page(), screen_scheme.message_fg, screen_scheme.message_bg, STATUS_ROW, col, text);
}

void pause_at(int16_t col) {
    press_any_key(page(), screen_scheme.message_fg, screen_scheme.message_bg, STATUS_ROW, col);
}

void show_device_error(const char* message) {
    clear_row();
    say(2, "Error detected:");
    say(18, message);
    pause_at(48);
    clear_row();
}

bool automatic_mode() {
    return run_options.output_mode == 0 || run_options.output_mode == 1;
}

// After a failure in modes 0 and 1 the next menu pass waits for the test taker.
void job_failed(menu_call& call) {
    if (automatic_mode())
        call.retry_wait = true;
}

// A character of the default name's stem: one DOS takes in a file name,
// else "_". Codes 127 and up are replaced as well: the stem comes from the
// name typed at identification, and every saved name must be one the test
// taker can type back at the prompt.
char stem_char(char c) {
    return dos_name_char(c) != 0 && static_cast<unsigned char>(c) < 127 ? c : '_';
}

// The stem (the name's first eight characters, each one DOS does not take
// in a file name, the blank included, as "_"; QUIZFILE when the name's first
// eight are blank), a dot and the extension. Any name thus gives a default
// name that can be saved.
void default_name(menu_call& call) {
    const char* stem = has_text(candidate.name, 8) ? candidate.name : "QUIZFILE";
    std::strncpy(call.name, stem, 8);
    call.name[8] = '\0';
    pad_right(call.name, NAME_CELLS);
    for (int i = 0; i < 8; ++i)
        call.name[i] = stem_char(call.name[i]);
    call.name[8] = '.';
    std::memcpy(call.name + 9, call.extension, strnlen(call.extension, 3));
}

enum job_result : int16_t { JOB_FAILED = 0, JOB_DONE = 1, JOB_EXISTS = 2 };

// Sets output_mode to 2 for the job; a job that fails has not been done, so
// the mode it ran in comes back. JOB_EXISTS: a file of the name appeared
// while the report was written, and it was left as it is.
job_result write_report(menu_call& call, int16_t stream) {
    int16_t mode_before = run_options.output_mode;
    run_options.output_mode = 2;
    clear_row();
    say(CENTRE_COLUMN, "Please Wait...");
    bool ok = write_report_text(stream, call.header) != 0;
    int16_t closed = DOS_CLOSE_FAILED;
    if (stream == PRINTER_STREAM) {
        ok = prn_write(&REPORT_FORM_FEED, 1) != 0 && ok;
        ok = prn_flush() != 0 && ok;
    } else {
        closed = dos_file_close(stream);
        ok = closed == DOS_CLOSE_DONE && ok;
    }
    if (ok) {
        clear_row();
        say(1, stream == PRINTER_STREAM ? "Job Completed.  " : "File Saved.     ");
        pause_at(17);
        return JOB_DONE;
    }
    run_options.output_mode = mode_before;
    if (closed == DOS_CLOSE_EXISTS)
        return JOB_EXISTS;
    if (stream == PRINTER_STREAM) {
        const char* message = printer_message(prn_status());
        show_device_error(message != nullptr ? message : "I/O Error with Printer.");
    } else {
        clear_row();
        say(2, "Error Writing File.  File Not Saved.");
        pause_at(46);
    }
    job_failed(call);
    return JOB_FAILED;
}

// "Y" or "N" to the overwrite question; anything else asks again. Nothing
// in the class folder is ever replaced, whatever the policy.
bool may_overwrite(menu_call& call) {
    if (run_options.overwrite_policy == 1 || dos_never_replaced(call.name) != 0) {
        say(2, "File Exists.  Overwrite Permission Denied.");
        pause_at(46);
        return false;
    }
    say(1, "File exists.  Overwrite (Y/N)?");
    for (;;) {
        fill_chars(call.key, 1, 'N');
        edit_field(call.key, 0, 32, STATUS_ROW, page(), screen_scheme.message_fg,
                   screen_scheme.message_bg, KEYS_ENTER_ONLY, FIELD_UPPER);
        if (call.key[0] == 'N')
            return false;
        if (call.key[0] == 'Y')
            return true;
    }
}

// Mode 2 asks for the name every time. Mode 0 saves under the default name
// without a question; only where policy 1 refuses an existing file does it
// ask for another name, since its report must not be replaced.
//
// A file of the name is replaced only after a "Y" for it, or in mode 0 with
// policy 0, where the report always replaces: one that appears between the
// existence test and the moment the report is put in place is found then,
// and handled as a file that existed.
void file_job(menu_call& call) {
    default_name(call);
    bool prompt = run_options.output_mode == 2;
    bool exists_test = prompt || run_options.overwrite_policy == 1;
    for (;;) {
        pad_right(call.name, NAME_CELLS);
        if (prompt) {
            clear_row();
            say(1, "Enter filename (F8=Cancel):");
            if (edit_field(call.name, NAME_CELLS - 1, 29, STATUS_ROW, page(), TEXT_LIGHT_GREY,
                           TEXT_BLACK, KEYS_FILE_NAME, FIELD_UPPER) == FIELD_F8) {
                job_failed(call);
                return;
            }
        }
        squeeze_blanks(call.name, 0);

        int16_t drive = drive_of_path(call.name);
        if (drive >= 0 && drive < 2 && check_diskette(drive, 1, call.message) == 0) {
            show_device_error(call.message);
            job_failed(call);
            return;
        }
        bool replace = !exists_test;
        if (exists_test && dos_file_exists(call.name)) {
            clear_row();
            if (!may_overwrite(call)) {
                prompt = true;
                continue;
            }
            replace = true;
        }
        // The open and the write; again after a "Y" for a file that appeared.
        job_result result = JOB_EXISTS;
        bool opened = true;
        while (result == JOB_EXISTS) {
            int16_t handle = dos_file_create(call.name, replace ? 1 : 0);
            if (handle < 0) {
                opened = false;
                break;
            }
            result = write_report(call, handle);
            if (result == JOB_EXISTS) {
                clear_row();
                if (!may_overwrite(call))
                    break;
                replace = true;
            }
        }
        if (!opened) {
            clear_row();
            say(2, "Invalid Pathname or Bad Diskette.");
            pause_at(46);
            if (!prompt) {
                job_failed(call);
                return;
            }
            continue;
        }
        if (result == JOB_EXISTS) {
            prompt = true;
            continue;
        }
        // A failed write goes back to the prompt where there is one.
        if (result == JOB_DONE || !prompt)
            return;
    }
}

void print_job(menu_call& call) {
    clear_row();
    say(CENTRE_COLUMN, "Please Wait...");
    if (check_printer(call.message) == 0) {
        show_device_error(call.message);
        job_failed(call);
        return;
    }
    write_report(call, PRINTER_STREAM);
}

int16_t read_menu_key(menu_call& call, const char* keys) {
    return edit_field(call.key, 0, 1, STATUS_ROW, page(), screen_scheme.message_fg,
                      screen_scheme.message_bg, keys, HIDDEN_KEY_FIELD);
}

} // namespace

int16_t automatic_report_lost = 0;

void pad_right(char* text, int16_t width) {
    auto length = static_cast<int16_t>(std::strlen(text));
    if (length >= width)
        return;
    std::memset(text + length, ' ', static_cast<size_t>(width - length));
    text[width] = '\0';
}

int16_t report_menu(const char* extension, const char* header) {
    menu_call call{};
    call.extension = extension;
    call.header = header;
    call.menu_shown = run_options.output_mode == 2 ? 1 : 0;
    for (;;) {
        fill_chars(call.key, 1, ' ');
        clear_row();
        if (call.retry_wait && automatic_mode()) {
            say(CENTRE_COLUMN, RETRY_MENU);
            if (read_menu_key(call, KEYS_SHORT_MENU) == CHOICE_END) {
                automatic_report_lost = 1;
                return 1;
            }
            call.retry_wait = false;
            continue;
        }
        say(CENTRE_COLUMN, call.menu_shown ? FULL_MENU : SHORT_MENU);

        int16_t choice = CHOICE_NONE;
        if (run_options.output_mode == 0) {
            choice = CHOICE_FILE;
        } else if (run_options.output_mode == 1) {
            choice = CHOICE_PRINT;
        } else {
            // 3, and any value start-up would have refused: only F3 is offered.
            run_options.output_mode = 2;
            choice = read_menu_key(call, call.menu_shown ? KEYS_FULL_MENU : KEYS_SHORT_MENU);
        }
        if (choice == CHOICE_END)
            return 1;
        if (choice == CHOICE_FILE)
            file_job(call);
        else if (choice == CHOICE_PRINT)
            print_job(call);
    }
}
