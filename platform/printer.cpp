// The printer on CUPS.
//
// Every conversation with the spooler runs in a child process with a deadline
// (platform/deadline_child.h), which the program kills at the deadline while
// the terminal's signals still reach it. The readiness check and the job
// after it share that deadline, counted from the check's start. libcups has
// waits of its own (a fallback connection with a 60 s time-out, reads
// restarted on every signal, a time-out that a server sending a byte now and
// then never reaches), which no setting of ours bounds; a child does,
// whatever happens inside it, and a hang-up reaches the program at once. A
// thread could not be stopped at the deadline.
//
// How the destination's state becomes the BIOS status byte:
//   no destination (none configured, the named one unknown, or no spooler),
//     a stopped destination, or the reason "offline-report"  -> 01h time-out
//   a reason "media-empty..." or "media-needed..."           -> 20h out of paper
//   a destination not accepting jobs, or any other
//     reason ending in "-error"                              -> 08h I/O error
// Several can be set at once; the reader decides which one it reports. A
// ready printer answers 90h (not busy, selected), as an idle one does.
//
// The report goes as text/plain: the spooler's filters turn it into what a
// printer with a driver needs, and a raw queue gets the bytes unchanged. A
// job is then followed until the spooler says it is completed, or that the
// device has taken all of it and is finishing it
// ("cups-waiting-for-job-completed"), or until the deadline. A job still
// there at the deadline is judged by what holds it:
//   - a device problem: a reason "connecting-to-device" or one of the
//     status byte's, a stopped printer, a held or stopped job, or the
//     printer's message in the words the device programs use while they
//     cannot reach the device and retry ("The printer is ...", "Unable to
//     ...", or still "Connecting to printer.") -> cancelled, so it neither
//     comes out later nor twice after a retry, and the trouble reported;
//   - nothing named: the job is being converted or waits its turn, and is
//     the spooler's to finish -> "Job Completed.".
// The words are the only sign of a refused connection (the socket device
// names no reason while it retries), so the job is sent in English, whatever
// the user's language. A filter chain may well take longer than the wait (a
// device program with a driver first asks the printer for its supplies over
// SNMP, two seconds a question, before it sends anything); cancelling it would
// lose a good print behind a false "Printer Timed Out.".
//
// libcups is opened only in the child: it brings some thirty libraries
// (TLS, Kerberos, D-Bus...) that the quiz itself never needs. A system
// without it has no spooler: every destination then times out.
#include "platform/printer.h"

#include "platform/deadline_child.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>

namespace {

// One wait for the readiness check and the job together, from the check's
// start: the test taker sees "Please Wait..." once, for at most this long.
constexpr int WAIT_MSEC = 5500;
constexpr int CANCEL_MSEC = 1000; // the end of the wait, kept for cancelling a held job
constexpr int POLL_USEC = 100000;
constexpr int CONNECT_MSEC = 4000;
constexpr double READ_SECONDS = 4.0;
constexpr size_t STREAM_BYTES = 16384;
constexpr uint8_t PRINTER_READY = PRINTER_NOT_BUSY | PRINTER_SELECTED;
constexpr uint8_t PRINTER_TROUBLE = PRINTER_TIMED_OUT | PRINTER_IO_ERROR | PRINTER_OUT_OF_PAPER;

char stream[STREAM_BYTES];
size_t stream_length = 0;
bool stream_overflowed = false;
uint8_t last_status = PRINTER_READY;
// The wait a status read began and when the read ended: a job sent right
// after it (the report is written in between, in no time) is part of the
// same wait; one sent later begins a wait of its own.
long wait_deadline = 0;
long status_read_at = 0;
constexpr int SAME_WAIT_MSEC = 1000;
// A job reported as not printed whose cancel the spooler has not confirmed
// (it stalled, or could not be reached in time): it is cancelled before
// this program sends another, so that it never comes out after all.
int pending_cancel = 0;

// What a helper tells the program, each in one write of the pipe.
constexpr char SAY_STATUS = 'S';    // the status byte follows; the helper is done
constexpr char SAY_JOB = 'J';       // the id of a job just created follows
constexpr char SAY_JOB_DONE = 'D';  // that job needs nothing more: printed, left, or cancelled
constexpr char SAY_CANCELLED = 'C'; // the pending job has been cancelled (or had ended)
long helper_deadline = 0;           // in a helper: the end of the program's wait

// The libcups calls we make, by the types of their declarations.
struct cups_calls {
    decltype(&cupsSetServer) set_server;
    decltype(&cupsServer) server;
    decltype(&cupsUser) user;
    decltype(&ippPort) ipp_port;
    decltype(&cupsEncryption) encryption;
    decltype(&httpConnect2) connect;
    decltype(&httpSetTimeout) set_timeout;
    decltype(&httpClose) close;
    decltype(&cupsGetNamedDest) get_named_dest;
    decltype(&cupsFreeDests) free_dests;
    decltype(&cupsGetOption) get_option;
    decltype(&cupsCreateJob) create_job;
    decltype(&cupsStartDocument) start_document;
    decltype(&cupsWriteRequestData) write_request_data;
    decltype(&cupsFinishDocument) finish_document;
    decltype(&cupsCancelJob2) cancel_job;
    decltype(&cupsDoRequest) do_request;
    decltype(&ippNewRequest) new_request;
    decltype(&ippAddString) add_string;
    decltype(&ippAddInteger) add_integer;
    decltype(&ippFindAttribute) find_attribute;
    decltype(&ippGetInteger) get_integer;
    decltype(&ippGetString) get_string;
    decltype(&ippDelete) delete_ipp;
};

cups_calls cups;

template <typename F> bool find_call(void* library, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

// Opens libcups; false when it, or any call we need, is missing.
bool cups_loaded() {
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    return find_call(library, "cupsSetServer", cups.set_server) &&
           find_call(library, "cupsServer", cups.server) &&
           find_call(library, "cupsUser", cups.user) &&
           find_call(library, "ippPort", cups.ipp_port) &&
           find_call(library, "cupsEncryption", cups.encryption) &&
           find_call(library, "httpConnect2", cups.connect) &&
           find_call(library, "httpSetTimeout", cups.set_timeout) &&
           find_call(library, "httpClose", cups.close) &&
           find_call(library, "cupsGetNamedDest", cups.get_named_dest) &&
           find_call(library, "cupsFreeDests", cups.free_dests) &&
           find_call(library, "cupsGetOption", cups.get_option) &&
           find_call(library, "cupsCreateJob", cups.create_job) &&
           find_call(library, "cupsStartDocument", cups.start_document) &&
           find_call(library, "cupsWriteRequestData", cups.write_request_data) &&
           find_call(library, "cupsFinishDocument", cups.finish_document) &&
           find_call(library, "cupsCancelJob2", cups.cancel_job) &&
           find_call(library, "cupsDoRequest", cups.do_request) &&
           find_call(library, "ippNewRequest", cups.new_request) &&
           find_call(library, "ippAddString", cups.add_string) &&
           find_call(library, "ippAddInteger", cups.add_integer) &&
           find_call(library, "ippFindAttribute", cups.find_attribute) &&
           find_call(library, "ippGetInteger", cups.get_integer) &&
           find_call(library, "ippGetString", cups.get_string) &&
           find_call(library, "ippDelete", cups.delete_ipp);
}

int give_up(http_t*, void*) {
    return 0;
}

http_t* connect_spooler() {
    if (!cups_loaded())
        return nullptr;
    cups.set_server(nullptr);
    http_t* http = cups.connect(cups.server(), cups.ipp_port(), nullptr, AF_UNSPEC,
                                cups.encryption(), 1, CONNECT_MSEC, nullptr);
    if (http != nullptr)
        cups.set_timeout(http, READ_SECONDS, give_up, nullptr);
    return http;
}

cups_dest_t* find_printer(http_t* http) {
    const char* name = std::getenv("TARVIK_PRINTER");
    if (name != nullptr && *name == '\0')
        name = nullptr;
    return cups.get_named_dest(http, name, nullptr);
}

bool has_reason(const char* reasons, const char* word) {
    return reasons != nullptr && std::strstr(reasons, word) != nullptr;
}

// Any reason of the comma-separated list that ends in "-error", other than
// the paper reasons, which have their own bit.
bool has_other_error(const char* reasons) {
    if (reasons == nullptr)
        return false;
    const char* p = reasons;
    while (*p) {
        size_t n = std::strcspn(p, ",");
        bool error = n > 6 && std::strncmp(p + n - 6, "-error", 6) == 0;
        bool paper =
            std::strncmp(p, "media-empty", 11) == 0 || std::strncmp(p, "media-needed", 12) == 0;
        if (error && !paper)
            return true;
        p += n + (p[n] == ',' ? 1 : 0);
    }
    return false;
}

const char* dest_option(cups_dest_t* dest, const char* name) {
    return cups.get_option(name, dest->num_options, dest->options);
}

uint8_t status_of(cups_dest_t* dest) {
    const char* state = dest_option(dest, "printer-state");
    const char* reasons = dest_option(dest, "printer-state-reasons");
    const char* accepting = dest_option(dest, "printer-is-accepting-jobs");
    uint8_t status = 0;
    if ((state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED) ||
        has_reason(reasons, "offline-report"))
        status |= PRINTER_TIMED_OUT;
    if (has_reason(reasons, "media-empty") || has_reason(reasons, "media-needed"))
        status |= PRINTER_OUT_OF_PAPER;
    if ((accepting != nullptr && std::strcmp(accepting, "false") == 0) || has_other_error(reasons))
        status |= PRINTER_IO_ERROR;
    return status == 0 ? PRINTER_READY : status;
}

// The printer while our job waits: its status (a device that does not take
// the connection counted as a time-out), and whether it has taken all of a
// job and waits for the device to finish it.
uint8_t device_status(http_t* http, bool* sent) {
    *sent = false;
    cups_dest_t* dest = find_printer(http);
    if (dest == nullptr)
        return PRINTER_TIMED_OUT;
    uint8_t status = status_of(dest);
    const char* reasons = dest_option(dest, "printer-state-reasons");
    if (has_reason(reasons, "connecting-to-device"))
        status = static_cast<uint8_t>((status & PRINTER_TROUBLE) | PRINTER_TIMED_OUT);
    *sent = has_reason(reasons, "cups-waiting-for-job-completed");
    cups.free_dests(1, dest);
    return status;
}

// Whether the printer's message says its device cannot be reached: the
// words of the device programs while they retry, or a connection still being
// made at the deadline, which a printer that is there answers at once.
bool device_unreachable(const char* message) {
    static const char* const starts[] = {"The printer ", "Unable to ", "Connecting to printer"};
    if (message == nullptr)
        return false;
    for (const char* start : starts)
        if (std::strncmp(message, start, std::strlen(start)) == 0)
            return true;
    return false;
}

// Whether the printer's latest message, its device program's, names a
// device that cannot be reached; false too when the spooler does not say.
bool message_names_trouble(http_t* http, const char* printer) {
    ipp_t* request = cups.new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[320];
    std::snprintf(uri, sizeof uri, "ipp://localhost/printers/%s", printer);
    cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "printer-state-message");
    ipp_t* response = cups.do_request(http, request, "/");
    bool trouble = false;
    if (response != nullptr) {
        ipp_attribute_t* attr =
            cups.find_attribute(response, "printer-state-message", IPP_TAG_TEXT);
        trouble = attr != nullptr && device_unreachable(cups.get_string(attr, 0, nullptr));
        cups.delete_ipp(response);
    }
    return trouble;
}

// The job's state (IPP_JSTATE_...), 0 when the spooler does not say.
int job_state(http_t* http, int job) {
    ipp_t* request = cups.new_request(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[64];
    std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job);
    cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.user());
    cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                    "job-state");
    ipp_t* response = cups.do_request(http, request, "/");
    int state = 0;
    if (response != nullptr) {
        ipp_attribute_t* attr = cups.find_attribute(response, "job-state", IPP_TAG_ENUM);
        if (attr != nullptr)
            state = cups.get_integer(attr, 0);
        cups.delete_ipp(response);
    }
    return state;
}

// In a helper: one of the messages above to the program, `data` after its
// letter.
void tell(char what, const void* data = nullptr, size_t n = 0) {
    char message[1 + sizeof(int)];
    message[0] = what;
    if (n > 0)
        std::memcpy(message + 1, data, n);
    deadline_child_tell(message, 1 + n);
}

// A cancel the spooler answered, whatever it said: a job that has already
// ended cannot be cancelled and needs nothing more either. Only no answer
// (no connection, a time-out: the server-error range libcups reports them
// in) leaves it to be tried again.
bool cancel(http_t* http, const char* printer, int job) {
    return cups.cancel_job(http, printer, job, 0) < IPP_STATUS_ERROR_INTERNAL;
}

// The job left from an earlier wait goes first; without the spooler's word
// that it is gone, no new job is sent.
bool cancel_pending(http_t* http) {
    if (pending_cancel <= 0)
        return true;
    if (!cancel(http, nullptr, pending_cancel))
        return false;
    tell(SAY_CANCELLED);
    return true;
}

// Follows the job until the spooler reports it completed or handed whole to
// the device, or until the end of the wait less the time for a cancel. A job
// held by a device problem then is cancelled and the trouble reported (a
// device that does not answer, or trouble without a status bit, is a
// time-out, as the BIOS would see it); a job that nothing holds is left to
// the spooler.
uint8_t follow_job(http_t* http, const char* printer, int job) {
    for (;;) {
        int state = job_state(http, job);
        if (state == IPP_JSTATE_COMPLETED) {
            tell(SAY_JOB_DONE);
            return PRINTER_READY;
        }
        if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) {
            tell(SAY_JOB_DONE);
            return PRINTER_IO_ERROR;
        }
        bool sent = false;
        uint8_t device = device_status(http, &sent);
        if (state == IPP_JSTATE_PROCESSING && sent) {
            tell(SAY_JOB_DONE);
            return PRINTER_READY;
        }
        if (monotonic_msec() >= helper_deadline - CANCEL_MSEC) {
            bool held = state != IPP_JSTATE_PENDING && state != IPP_JSTATE_PROCESSING;
            if (!held && (device & PRINTER_TROUBLE) == 0 && !message_names_trouble(http, printer)) {
                tell(SAY_JOB_DONE);
                return PRINTER_READY;
            }
            if (cancel(http, printer, job))
                tell(SAY_JOB_DONE);
            return (device & PRINTER_TROUBLE) != 0 ? device : PRINTER_TIMED_OUT;
        }
        usleep(POLL_USEC);
    }
}

// The job's id goes to the program as soon as the spooler gives it, so that
// a job the wait ends on can still be cancelled later.
uint8_t send_job(http_t* http, const char* printer) {
    int job = cups.create_job(http, printer, "Tarvik report", 0, nullptr);
    if (job <= 0)
        return PRINTER_IO_ERROR;
    tell(SAY_JOB, &job, sizeof job);
    bool ok = cups.start_document(http, printer, job, "report", CUPS_FORMAT_TEXT, 1) ==
              HTTP_STATUS_CONTINUE;
    ok = ok && cups.write_request_data(http, stream, stream_length) == HTTP_STATUS_CONTINUE;
    ok = cups.finish_document(http, printer) == IPP_STATUS_OK && ok;
    if (!ok) {
        if (cancel(http, printer, job))
            tell(SAY_JOB_DONE);
        return PRINTER_IO_ERROR;
    }
    return follow_job(http, printer, job);
}

uint8_t ask_status() {
    http_t* http = connect_spooler();
    if (http == nullptr)
        return PRINTER_TIMED_OUT;
    cancel_pending(http);
    cups_dest_t* dest = find_printer(http);
    uint8_t status = dest == nullptr ? PRINTER_TIMED_OUT : status_of(dest);
    cups.free_dests(dest == nullptr ? 0 : 1, dest);
    cups.close(http);
    return status;
}

uint8_t print_stream() {
    http_t* http = connect_spooler();
    if (http == nullptr)
        return PRINTER_TIMED_OUT;
    uint8_t status = PRINTER_TIMED_OUT;
    if (cancel_pending(http)) {
        cups_dest_t* dest = find_printer(http);
        if (dest != nullptr)
            status = send_job(http, dest->name);
        cups.free_dests(dest == nullptr ? 0 : 1, dest);
    }
    cups.close(http);
    return status;
}

// What the program has heard from a helper so far.
struct helper_news {
    bool answered;
    uint8_t status;
    int job; // a job created and not known to be done with, or 0
};

// Takes every whole message in `bytes`; returns how many bytes it used.
size_t take_news(const char* bytes, size_t n, helper_news& news) {
    size_t used = 0;
    while (used < n) {
        char what = bytes[used];
        size_t size = what == SAY_STATUS ? 2 : what == SAY_JOB ? 1 + sizeof(int) : 1;
        if (n - used < size)
            break;
        if (what == SAY_STATUS) {
            news.answered = true;
            news.status = static_cast<uint8_t>(bytes[used + 1]);
        } else if (what == SAY_JOB) {
            std::memcpy(&news.job, bytes + used + 1, sizeof(int));
        } else if (what == SAY_JOB_DONE) {
            news.job = 0;
        } else if (what == SAY_CANCELLED) {
            pending_cancel = 0;
        }
        used += size;
    }
    return used;
}

struct helper_call {
    uint8_t (*work)();
    helper_news news;
};

void helper_work(void* context) {
    // The job's language, in which its device program words the device's trouble.
    setenv("LC_ALL", "C", 1);
    uint8_t status = static_cast<helper_call*>(context)->work();
    tell(SAY_STATUS, &status, 1);
}

size_t helper_take(const char* bytes, size_t n, void* context) {
    return take_news(bytes, n, static_cast<helper_call*>(context)->news);
}

bool helper_answered(void* context) {
    return static_cast<helper_call*>(context)->news.answered;
}

// Runs `work` in a helper and waits for its answer until `deadline`; a helper
// that has not answered by then is killed and the printer timed out. What
// it said before it was killed still counts, and a job it created and could
// not see to its end becomes the pending cancel.
uint8_t in_helper(uint8_t (*work)(), long deadline) {
    helper_deadline = deadline;
    helper_call call = {work, {false, PRINTER_TIMED_OUT, 0}};
    if (!run_deadline_child({helper_work, helper_take, helper_answered, &call}, deadline))
        return PRINTER_TIMED_OUT;
    if (call.news.job > 0)
        pending_cancel = call.news.job;
    return call.news.answered ? call.news.status : PRINTER_TIMED_OUT;
}

} // namespace

// The check starts the wait that the job after it shares.
uint8_t bios_printer_status(int16_t port) {
    if (port != 0)
        return PRINTER_TIMED_OUT;
    wait_deadline = monotonic_msec() + WAIT_MSEC;
    uint8_t status = in_helper(ask_status, wait_deadline);
    status_read_at = monotonic_msec();
    return status;
}

int16_t prn_write(const char* bytes, size_t n) {
    if (stream_overflowed || n > STREAM_BYTES - stream_length) {
        stream_overflowed = true;
        return 0;
    }
    std::memcpy(stream + stream_length, bytes, n);
    stream_length += n;
    return 1;
}

int16_t prn_flush() {
    if (stream_overflowed)
        last_status = PRINTER_IO_ERROR;
    else if (stream_length > 0)
        last_status = in_helper(print_stream, monotonic_msec() - status_read_at < SAME_WAIT_MSEC
                                                  ? wait_deadline
                                                  : monotonic_msec() + WAIT_MSEC);
    else
        last_status = PRINTER_READY;
    stream_length = 0;
    stream_overflowed = false;
    status_read_at = 0;
    return (last_status & PRINTER_TROUBLE) == 0 ? 1 : 0;
}

uint8_t prn_status() {
    return last_status;
}
