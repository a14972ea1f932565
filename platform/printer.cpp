// The printer on CUPS. Every call to the spooler goes over one connection made
// here with a connect time-out and a read time-out, so a spooler that is gone
// or hangs gives an answer within seconds, never a hang.
//
// How the destination's state becomes the BIOS status byte:
//   no destination (none configured, the named one unknown, or no spooler)
//     or a stopped destination                         -> 01h time-out
//   a reason "media-empty..." or "media-needed..."     -> 20h out of paper
//   a destination not accepting jobs, or any other
//     reason ending in "-error"                        -> 08h I/O error
// Several can be set at once; the reader decides which one it reports. A
// ready printer answers 90h (not busy, selected), as an idle one does.
//
// libcups is opened only when the printer is first asked for: it brings some
// thirty libraries (TLS, Kerberos, D-Bus...) whose loading would otherwise
// triple the start-up time and the memory of a quiz that may never print. A
// system without it has no spooler: every destination then times out.
#include "platform/printer.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <cups/cups.h>

namespace {

constexpr int CONNECT_MSEC = 5000;
constexpr double READ_SECONDS = 5.0;
constexpr size_t STREAM_BYTES = 16384;

char stream[STREAM_BYTES];
size_t stream_length = 0;
bool stream_overflowed = false;

// The libcups calls we make, by the types of their declarations.
struct cups_calls {
    decltype(&cupsSetServer) set_server;
    decltype(&cupsServer) server;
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
};

cups_calls cups;

template <typename F> bool find_call(void* library, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

// Opens libcups once; false when it, or any call we need, is missing.
bool cups_loaded() {
    static int state = 0; // 0 not tried, 1 loaded, -1 unavailable
    if (state != 0)
        return state > 0;
    state = -1;
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    bool all = find_call(library, "cupsSetServer", cups.set_server) &&
               find_call(library, "cupsServer", cups.server) &&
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
               find_call(library, "cupsCancelJob2", cups.cancel_job);
    if (all)
        state = 1;
    return all;
}

int give_up(http_t*, void*) {
    return 0;
}

http_t* connect_spooler() {
    if (!cups_loaded())
        return nullptr;
    // libcups keeps the server it found first; ask again so that the settings
    // in force now name the spooler.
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

uint8_t status_of(cups_dest_t* dest) {
    const char* state = cups.get_option("printer-state", dest->num_options, dest->options);
    const char* reasons =
        cups.get_option("printer-state-reasons", dest->num_options, dest->options);
    const char* accepting =
        cups.get_option("printer-is-accepting-jobs", dest->num_options, dest->options);
    uint8_t status = 0;
    if (state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED)
        status |= PRINTER_TIMED_OUT;
    if (has_reason(reasons, "media-empty") || has_reason(reasons, "media-needed"))
        status |= PRINTER_OUT_OF_PAPER;
    if ((accepting != nullptr && std::strcmp(accepting, "false") == 0) || has_other_error(reasons))
        status |= PRINTER_IO_ERROR;
    return status == 0 ? PRINTER_NOT_BUSY | PRINTER_SELECTED : status;
}

bool send_job(http_t* http, const char* printer) {
    int job = cups.create_job(http, printer, "Tarvik report", 0, nullptr);
    if (job <= 0)
        return false;
    // Raw, so the spooler passes the bytes to the printer untouched.
    bool ok = cups.start_document(http, printer, job, "report", CUPS_FORMAT_RAW, 1) ==
              HTTP_STATUS_CONTINUE;
    ok = ok && cups.write_request_data(http, stream, stream_length) == HTTP_STATUS_CONTINUE;
    ok = cups.finish_document(http, printer) == IPP_STATUS_OK && ok;
    if (!ok)
        cups.cancel_job(http, printer, job, 0);
    return ok;
}

} // namespace

uint8_t bios_printer_status(int16_t port) {
    if (port != 0)
        return PRINTER_TIMED_OUT;
    http_t* http = connect_spooler();
    if (http == nullptr)
        return PRINTER_TIMED_OUT;
    cups_dest_t* dest = find_printer(http);
    uint8_t status = dest == nullptr ? PRINTER_TIMED_OUT : status_of(dest);
    cups.free_dests(dest == nullptr ? 0 : 1, dest);
    cups.close(http);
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
    bool ok = !stream_overflowed;
    if (ok && stream_length > 0) {
        http_t* http = connect_spooler();
        ok = false;
        if (http != nullptr) {
            cups_dest_t* dest = find_printer(http);
            ok = dest != nullptr && send_job(http, dest->name);
            cups.free_dests(dest == nullptr ? 0 : 1, dest);
            cups.close(http);
        }
    }
    stream_length = 0;
    stream_overflowed = false;
    return ok ? 1 : 0;
}
