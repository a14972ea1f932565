// The network side on libwebsockets: one thread, one event loop. HTTP
// serves the flat page folder and xterm's files with the security headers;
// "/ws" (subprotocol "tarvik", our own origin only) carries one session,
// relayed through a connection of its own to the session keeper.
//
// Page -> server: "attach" or "attach TOKEN" (text), then typed bytes
// (binary). Server -> page: "session TOKEN COUNT" (COUNT: the typed bytes
// the quiz has had from its pages so far), the quiz's bytes (binary),
// "ended CODE", "refused TEXT" or, with logins, "login" (no session without
// one) (text), after which the server closes. With logins, the login form
// posts to "/login" and gets "session TOKEN" or "refused TEXT".
#include "web/server.h"

#include "web/http_rules.h"
#include "web/keeper_texts.h"
#include "web/link.h"
#include "web/login_form.h"
#include "web/login_post.h"
#include "web/options.h"
#include "web/privileges.h"
#include "web/token.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <libwebsockets.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every type of content not listed falls back to 'none', so a new kind of resource needs its own
// directive here. connect-src also governs WebSockets: without it the page could not open "/ws".
// Only styles may be inline; scripts must come as files.
constexpr const char* CSP =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self' data:; font-src 'self'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'none'";
// 365 days in seconds, sent by add_security_headers only when the server itself speaks HTTPS.
constexpr const char* HSTS = "max-age=31536000";

// A page must say which session it wants this soon after it connects.
constexpr int ATTACH_SECONDS = 10;
// The longest message a page sends, and the most queued each way.
constexpr size_t MESSAGE_MAX = 64 * 1024;
// Counts the whole message: "attach " takes 7 of the 64 bytes, which leaves 57 for the token.
constexpr size_t ATTACH_MAX = 64;
// A threshold, not a hard cap: what crosses it is still queued, then reading from the other side
// pauses. Reading resumes below half, 128 KiB, so that a queue hovering near the limit does not
// switch flow control on and off with every message.
constexpr size_t BACKLOG = 256 * 1024;
// Output bytes are sent in messages of up to this size.
constexpr size_t OUTPUT_MESSAGE = 16 * 1024;
// Request headers of more than this are refused.
constexpr unsigned short HEADER_MAX = 4096;
// An HTTP connection without a request for this long is closed.
constexpr int KEEPALIVE_SECONDS = 15;

const lws_retry_bo_t PING_POLICY = {nullptr, 0, 0,
                                    10, // a ping when nothing came for 10 s
                                    30, // dropped when nothing came for 30 s
                                    0};

// One per process, because signal handlers and libwebsockets callbacks are given no argument that
// could carry it.
struct server_state {
    // Borrowed from open_server's caller and read on every request, so it has to stay alive while
    // the loop runs.
    const server_settings* settings = nullptr;
    bool https = false;
    // Set from a signal handler or by callback_hold, and tested by run_server's loop between
    // rounds of service.
    volatile sig_atomic_t stop = 0;
    // Stays 0 when a signal stops the server; callback_hold changes it when the keeper goes away.
    int exit_code = 0;
    lws_context* context = nullptr;
};

server_state server;

// One entry becomes one WebSocket message; `text` selects its type, which is how the page tells
// control messages from quiz output.
struct outgoing {
    bool text;
    std::string data;
};

// One browser session: its WebSocket and its connection to the keeper,
// each side told when the other goes.
struct relay {
    // Each pointer is null while that side is absent. The relay lives on the heap until both are
    // null: the close callback that comes second deletes it, so neither may delete it while the
    // other pointer is set.
    lws* ws = nullptr;
    lws* link = nullptr;
    std::string address;
    // Filled by start_relay in proxy mode only; a non-empty account makes open_link choose the
    // proxy form of the attach frame.
    std::string proxy, forwarded, account; // behind a login proxy
    std::deque<outgoing> to_page;
    // The sum of the data sizes in `to_page`; each push and pop must adjust it, or the flow
    // control thresholds drift.
    size_t to_page_bytes = 0;
    // Whole frames not yet sent; after a partial send the unsent rest stays at the front.
    std::string to_keeper;
    // Bytes read but not yet taken as frames, since one read may end in the middle of a frame.
    std::string from_keeper;
    bool attached = false;
    bool final = false; // close once `to_page` is sent
    // Bytes of the current page message so far, summed over its fragments.
    size_t message_bytes = 0;
    bool ws_paused = false;
    bool link_paused = false;
};

// Setting the flag alone would not wake a loop that waits for events; lws_cancel_service makes it
// return so that run_server sees `stop`.
void on_signal(int) {
    server.stop = 1;
    if (server.context != nullptr)
        lws_cancel_service(server.context);
}

// Moves *p past the header it wrote, and returns nonzero when the header does not fit before
// `end`. libwebsockets expects the colon as part of `name`.
int add_header(lws* wsi, const char* name, const char* value, unsigned char** p,
               unsigned char* end) {
    return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                       reinterpret_cast<const unsigned char*>(value),
                                       static_cast<int>(std::strlen(value)), p, end);
}

int add_security_headers(lws* wsi, unsigned char** p, unsigned char* end) {
    if (add_header(wsi, "content-security-policy:", CSP, p, end) ||
        add_header(wsi, "x-content-type-options:", "nosniff", p, end) ||
        add_header(wsi, "referrer-policy:", "no-referrer", p, end) ||
        add_header(wsi, "cache-control:", "no-store", p, end))
        return 1;
    // Browsers ignore this header over plain HTTP, so it is sent with a certificate only.
    return server.https ? add_header(wsi, "strict-transport-security:", HSTS, p, end) : 0;
}

// A header that is missing, longer than HEADER_MAX or not copyable gives "", so callers treat all
// three as absent.
std::string header(lws* wsi, lws_token_indexes which) {
    int length = lws_hdr_total_length(wsi, which);
    if (length <= 0 || length > HEADER_MAX)
        return "";
    // The copy ends with a NUL that needs room of its own: a 9-byte value takes a 10-byte buffer,
    // and the resize below cuts it back to 9.
    std::string value(static_cast<size_t>(length) + 1, '\0');
    if (lws_hdr_copy(wsi, value.data(), length + 1, which) < 0)
        return "";
    value.resize(static_cast<size_t>(length));
    return value;
}

int empty_response(lws* wsi, unsigned status) {
    unsigned char buffer[LWS_PRE + 2048];
    // libwebsockets writes its own framing into the LWS_PRE bytes before `start`, so the headers
    // must not begin at the buffer's first byte.
    unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
    if (lws_add_http_common_headers(wsi, status, "text/plain", 0, &p, end) ||
        add_security_headers(wsi, &p, end) || lws_finalize_write_http_header(wsi, start, &p, end))
        return -1;
    // Nonzero means the connection cannot take another request; -1 then has libwebsockets close
    // it, while 0 keeps it open for the next one.
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

int not_found(lws* wsi) {
    return empty_response(wsi, HTTP_STATUS_NOT_FOUND);
}

// The client's address: the peer's, or the one a proxy on this machine
// forwarded.
std::string request_address(lws* wsi) {
    char peer[64] = "";
    lws_get_peer_simple(wsi, peer, sizeof peer);
    std::string address = client_address(peer, header(wsi, WSI_TOKEN_X_FORWARDED_FOR));
    // A placeholder keeps the address field of the attach frame from being empty, as open_link
    // puts the token after it.
    return address.empty() ? "unknown" : address;
}

// For headers libwebsockets has no token for. `name` must be in lower case and end with its colon,
// as in "x-remote-user:".
std::string custom_header(lws* wsi, const char* name) {
    int name_length = static_cast<int>(std::strlen(name));
    int length = lws_hdr_custom_length(wsi, name, name_length);
    if (length <= 0 || length > HEADER_MAX)
        return "";
    std::string value(static_cast<size_t>(length) + 1, '\0');
    if (lws_hdr_custom_copy(wsi, value.data(), length + 1, name, name_length) < 0)
        return "";
    value.resize(static_cast<size_t>(length));
    return value;
}

// The list of proxies is itself the switch: one entry turns proxy mode on for pages and WebSockets
// alike.
bool behind_proxy() {
    return !server.settings->trusted_proxies.empty();
}

// Behind a login proxy: the account of a request from a trusted proxy, ""
// for any other request (from elsewhere, without the header, or a header
// that names no account).
std::string proxy_account(lws* wsi) {
    char peer[64] = "";
    lws_get_peer_simple(wsi, peer, sizeof peer);
    // Tests the socket's peer rather than X-Forwarded-For, which any client can fill in.
    // X-Remote-User is read only after this test, because it means something only when the proxy
    // set it.
    if (!trusted_peer(peer, server.settings->trusted_proxies))
        return "";
    std::string account = custom_header(wsi, "x-remote-user:");
    return account_name_form(account) ? account : "";
}

// The page a request that is not from the login proxy gets instead.
int refuse_without_proxy(lws* wsi) {
    std::string body = std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta "
                                   "charset=\"utf-8\"><title>Tarvik</title></head>\n<body><p>") +
                       REFUSED_NO_PROXY_ACCOUNT + "</p></body></html>\n";
    unsigned char buffer[LWS_PRE + 4096];
    unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
    if (lws_add_http_common_headers(wsi, HTTP_STATUS_FORBIDDEN, "text/html; charset=utf-8",
                                    body.size(), &p, end) ||
        add_security_headers(wsi, &p, end) || lws_finalize_write_http_header(wsi, start, &p, end))
        return -1;
    // Small enough to go with the headers' write.
    std::vector<unsigned char> out(LWS_PRE + body.size());
    std::memcpy(out.data() + LWS_PRE, body.data(), body.size());
    // The FINAL flag marks the end of the body. A short write would leave the response incomplete,
    // so the connection is closed instead of being used again.
    if (lws_write(wsi, out.data() + LWS_PRE, body.size(), LWS_WRITE_HTTP_FINAL) <
        static_cast<int>(body.size()))
        return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// Only the login form's POST, from our own page, when logins are on.
int take_post(lws* wsi, login_post*& slot, const char* uri) {
    if (!server.settings->login || std::strcmp(uri, "/login") != 0)
        return not_found(wsi);
    if (!same_origin(header(wsi, WSI_TOKEN_ORIGIN), header(wsi, WSI_TOKEN_HOST)))
        return empty_response(wsi, HTTP_STATUS_FORBIDDEN);
    begin_login_post(slot, wsi, request_address(wsi));
    // Nothing is answered yet: 0 keeps the connection open for the body, whose events
    // callback_http hands to login_post_event through the filled slot.
    return 0;
}

int serve_file(lws* wsi, const char* uri) {
    // Comes before the path is looked at, so a request without an account gets the same refusal
    // whether or not the file exists.
    if (behind_proxy() && proxy_account(wsi).empty())
        return refuse_without_proxy(wsi);
    std::string file = page_file(uri);
    // The second test lets only GET through; other methods have no GET token and get a 404.
    if (file.empty() || lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) <= 0)
        return not_found(wsi);
    std::string path = server.settings->page_dir + "/" + file;
    struct stat st {};
    // Missing files, directories and unreadable files all end in the same 404 here, before
    // libwebsockets starts a response.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0)
        return not_found(wsi);
    unsigned char extra[1024];
    unsigned char *p = extra, *end = extra + sizeof extra;
    if (add_security_headers(wsi, &p, end))
        return -1;
    int n = lws_serve_http_file(wsi, path.c_str(), media_type(file),
                                reinterpret_cast<const char*>(extra), static_cast<int>(p - extra));
    // A positive result means the file has gone out whole, so the transaction is completed here.
    // With 0 it is still being sent, and LWS_CALLBACK_HTTP_FILE_COMPLETION completes it later.
    if (n < 0 || (n > 0 && lws_http_transaction_completed(wsi)))
        return -1;
    return 0;
}

int callback_http(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    // The slot is a request's only in a request's own events.
    bool request_event = reason == LWS_CALLBACK_HTTP || reason == LWS_CALLBACK_HTTP_BODY ||
                         reason == LWS_CALLBACK_HTTP_BODY_COMPLETION ||
                         reason == LWS_CALLBACK_HTTP_WRITEABLE ||
                         reason == LWS_CALLBACK_CLOSED_HTTP;
    auto* post = request_event ? static_cast<login_post**>(user) : nullptr;
    // Once a login post fills the slot, the request's later events belong to it. LWS_CALLBACK_HTTP
    // is left out because it starts a new request, which has to be routed by the switch below.
    if (post != nullptr && *post != nullptr && reason != LWS_CALLBACK_HTTP)
        return login_post_event(wsi, reason, *post, in, len, server.settings->keeper_path,
                                add_security_headers);
    switch (reason) {
    case LWS_CALLBACK_HTTP:
        if (post != nullptr && lws_hdr_total_length(wsi, WSI_TOKEN_POST_URI) > 0)
            return take_post(wsi, *post, static_cast<const char*>(in));
        return serve_file(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_FILE_COMPLETION:
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        return -1; // a WebSocket without our subprotocol
    case LWS_CALLBACK_ADD_HEADERS: {
        auto* args = static_cast<lws_process_html_args*>(in);
        // Points at the field itself, not at a copy: moving args->p is how libwebsockets learns
        // how much was added.
        auto** p = reinterpret_cast<unsigned char**>(&args->p);
        return add_security_headers(wsi, p, *p + args->max_len);
    }
    default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

// The close happens later, from the event loop, not inside this call, so the caller can finish
// with the relay before callback_keeper_link deletes it.
void kill_soon(lws* wsi) {
    lws_set_timeout(wsi, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_ASYNC);
}

void queue_to_page(relay& r, bool text, std::string data) {
    // Has to come before the move below, which may leave `data` empty.
    r.to_page_bytes += data.size();
    // Joins small pieces of output into one message: 10 KiB waiting and 5 KiB new make 15 KiB, but
    // 2 KiB more would pass 16 KiB and starts another. Text entries are not joined, as each is a
    // message of its own to the page.
    if (!text && !r.to_page.empty() && !r.to_page.back().text &&
        r.to_page.back().data.size() + data.size() <= OUTPUT_MESSAGE)
        r.to_page.back().data += data;
    else
        r.to_page.push_back({text, std::move(data)});
    if (r.ws != nullptr)
        lws_callback_on_writable(r.ws);
    // The page is slower than the quiz: the link is no longer read until write_to_page has drained
    // the queue below half.
    if (r.to_page_bytes > BACKLOG && r.link != nullptr && !r.link_paused) {
        r.link_paused = true;
        lws_rx_flow_control(r.link, 0);
    }
}

// Turns one keeper frame into one message for the page. The frames that end a session queue their
// text first and then set `final`, so write_to_page sends everything before it closes.
void take_keeper_frame(relay& r, const frame& f) {
    switch (f.type) {
    case FRAME_SESSION:
        queue_to_page(r, true, "session " + f.payload);
        break;
    case FRAME_OUTPUT:
        queue_to_page(r, false, f.payload);
        break;
    case FRAME_ENDED:
        queue_to_page(r, true, "ended " + f.payload);
        r.final = true;
        break;
    case FRAME_REFUSED:
        queue_to_page(r, true, "refused " + f.payload);
        r.final = true;
        break;
    case FRAME_LOGIN_NEEDED:
        queue_to_page(r, true, "login");
        r.final = true;
        break;
    default:
        // A frame type not known here ends the session without a text. Nothing was queued, so the
        // writable callback that does the closing must be asked for.
        r.final = true;
        if (r.ws != nullptr)
            lws_callback_on_writable(r.ws);
    }
}

// The keeper's bytes for this session; -1 when its connection ended.
int read_from_keeper(relay& r, lws* wsi) {
    char buffer[16 * 1024];
    ssize_t n = read(lws_get_socket_fd(wsi), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    // 0 is the end of the stream. Returning -1 closes the link, and LWS_CALLBACK_RAW_CLOSE_FILE
    // then tells the page side.
    if (n <= 0)
        return -1;
    r.from_keeper.append(buffer, static_cast<size_t>(n));
    frame f;
    // One read can bring several frames. The loop stops at a final one, so nothing is queued
    // behind the session's last message.
    while (!r.final && next_frame(r.from_keeper, f))
        take_keeper_frame(r, f);
    return 0;
}

int write_to_keeper(relay& r, lws* wsi) {
    ssize_t n = send(lws_get_socket_fd(wsi), r.to_keeper.data(), r.to_keeper.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full socket buffer or an interrupted call counts as nothing sent: the bytes stay queued
    // and the writable callback is asked for again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        n = 0;
    if (n < 0)
        return -1;
    r.to_keeper.erase(0, static_cast<size_t>(n));
    if (!r.to_keeper.empty())
        lws_callback_on_writable(wsi);
    if (r.ws_paused && r.to_keeper.size() < BACKLOG / 2) {
        r.ws_paused = false;
        lws_rx_flow_control(r.ws, 1);
    }
    return 0;
}

int callback_keeper_link(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
    auto* r = static_cast<relay*>(lws_get_opaque_user_data(wsi));
    // Empty until open_link has set it, so events raised during adoption end here.
    if (r == nullptr)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE:
        return read_from_keeper(*r, wsi);
    case LWS_CALLBACK_RAW_WRITEABLE_FILE:
        return write_to_keeper(*r, wsi);
    case LWS_CALLBACK_RAW_CLOSE_FILE:
        lws_set_opaque_user_data(wsi, nullptr);
        r->link = nullptr;
        // The page's side closed earlier and left the relay to this callback, the last to use it.
        if (r->ws == nullptr) {
            delete r;
        } else {
            // The page hears why, or reconnects to a keeper started again.
            r->final = true;
            lws_callback_on_writable(r->ws);
        }
        return 0;
    default:
        return 0;
    }
}

bool open_link(relay& r, lws* ws, const std::string& token) {
    int fd = connect_keeper(server.settings->keeper_path);
    if (fd < 0)
        return false;
    lws_sock_file_fd_type descriptor;
    // The socket is adopted as a raw file, so libwebsockets only reports when it is ready and the
    // relay does its own reads and writes.
    descriptor.filefd = fd;
    r.link = lws_adopt_descriptor_vhost(lws_get_vhost(ws), LWS_ADOPT_RAW_FILE_DESC, descriptor,
                                        "tarvik-keeper", nullptr);
    if (r.link == nullptr) {
        close(fd);
        return false;
    }
    // The raw link has no slot of its own; this pointer is how callback_keeper_link finds the
    // relay.
    lws_set_opaque_user_data(r.link, &r);
    if (!r.account.empty())
        append_frame(r.to_keeper, FRAME_PROXY_ATTACH,
                     r.proxy + '\0' + r.forwarded + '\0' + r.account + '\0' + token);
    else
        append_frame(r.to_keeper, FRAME_ATTACH,
                     token.empty() ? r.address : r.address + " " + token);
    lws_callback_on_writable(r.link);
    return true;
}

// The first message: "attach" or "attach TOKEN".
int take_attach(relay& r, lws* wsi, const char* in, size_t len) {
    // The limit and the fragment tests together mean that the whole command is in this one buffer.
    if (lws_frame_is_binary(wsi) || !lws_is_first_fragment(wsi) || !lws_is_final_fragment(wsi) ||
        len > ATTACH_MAX)
        return -1;
    std::string message(in, len);
    std::string token;
    // Matches at position 0 only, so it is a prefix test; 7 is the length of "attach ". A plain
    // "attach" leaves the token empty, which asks for a new session.
    if (message.rfind("attach ", 0) == 0)
        token = message.substr(7);
    else if (message != "attach")
        return -1;
    // A token of another form is one the server never made: a new quiz.
    if (!token_form(token))
        token.clear();
    // Set before the link is tried, so that a later message is not taken for a second attach even
    // when the keeper cannot be reached.
    r.attached = true;
    // Cancels the limit start_relay set; otherwise the session would be cut off 10 seconds after
    // it connected.
    lws_set_timeout(wsi, NO_PENDING_TIMEOUT, 0);
    if (!open_link(r, wsi, token)) {
        // Returning -1 would close at once and lose this text; it is queued instead and
        // write_to_page closes after it.
        queue_to_page(r, true, std::string("refused ") + REFUSED_NOT_STARTED);
        r.final = true;
    }
    return 0;
}

int take_page_message(relay& r, lws* wsi, const char* in, size_t len) {
    if (!r.attached)
        return take_attach(r, wsi, in, len);
    if (!lws_frame_is_binary(wsi))
        return -1;
    // With the 4096-byte receive buffer a long message arrives in pieces, so the limit has to be
    // kept over all of them, not for each `len`.
    if (lws_is_first_fragment(wsi))
        r.message_bytes = 0;
    r.message_bytes += len;
    if (r.message_bytes > MESSAGE_MAX) {
        lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
        return -1;
    }
    // Typing that arrives after the session's end is dropped, but the connection stays open to
    // deliver the last messages.
    if (r.link == nullptr || r.final)
        return 0;
    append_frame(r.to_keeper, FRAME_INPUT, std::string_view(in, len));
    lws_callback_on_writable(r.link);
    if (r.to_keeper.size() > BACKLOG && !r.ws_paused) {
        r.ws_paused = true;
        lws_rx_flow_control(wsi, 0);
    }
    return 0;
}

// Sends one message per callback, as libwebsockets requires, and asks for another callback while
// there is more to do.
int write_to_page(relay& r, lws* wsi) {
    // Closes only once the queue is empty. The comma expression sets the close status and then
    // yields the -1 that carries it out.
    if (r.to_page.empty())
        return r.final ? (lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0), -1) : 0;
    outgoing& next = r.to_page.front();
    std::vector<unsigned char> buffer(LWS_PRE + next.data.size());
    std::memcpy(buffer.data() + LWS_PRE, next.data.data(), next.data.size());
    if (lws_write(wsi, buffer.data() + LWS_PRE, next.data.size(),
                  next.text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY) <
        static_cast<int>(next.data.size()))
        return -1;
    // `next` refers to the queue's front, so its size must be taken before pop_front destroys it.
    r.to_page_bytes -= next.data.size();
    r.to_page.pop_front();
    // `final` asks for one more round even with an empty queue: that round does the closing.
    if (!r.to_page.empty() || r.final)
        lws_callback_on_writable(wsi);
    if (r.link_paused && r.link != nullptr && r.to_page_bytes < BACKLOG / 2) {
        r.link_paused = false;
        lws_rx_flow_control(r.link, 1);
    }
    return 0;
}

bool from_our_page(lws* wsi) {
    char uri[16];
    // A path too long for the small buffer makes the copy fail and is refused like any other that
    // is not exactly "/ws".
    if (lws_hdr_copy(wsi, uri, sizeof uri, WSI_TOKEN_GET_URI) < 0 || std::strcmp(uri, "/ws") != 0)
        return false;
    if (behind_proxy() && proxy_account(wsi).empty())
        return false;
    // Browsers let a page of any site open a WebSocket here, so the server has to compare Origin
    // with Host itself.
    return same_origin(header(wsi, WSI_TOKEN_ORIGIN), header(wsi, WSI_TOKEN_HOST));
}

relay* start_relay(lws* wsi) {
    auto* r = new relay;
    r->ws = wsi;
    r->address = request_address(wsi);
    if (behind_proxy()) {
        char peer[64] = "";
        lws_get_peer_simple(wsi, peer, sizeof peer);
        // A socket that serves both IPv6 and IPv4 reports an IPv4 peer as "::ffff:A.B.C.D";
        // skipping those 7 characters leaves A.B.C.D.
        r->proxy = peer[0] == ':' && std::strncmp(peer, "::ffff:", 7) == 0 ? peer + 7 : peer;
        r->forwarded = last_forwarded(header(wsi, WSI_TOKEN_X_FORWARDED_FOR));
        r->account = proxy_account(wsi);
    }
    // libwebsockets closes the connection when this runs out; take_attach cancels it.
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, ATTACH_SECONDS);
    return r;
}

int callback_session(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    // Asked before the upgrade is accepted, so a refused page has no relay yet.
    if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION)
        return from_our_page(wsi) ? 0 : -1;
    if (reason == LWS_CALLBACK_ADD_HEADERS) {
        auto* args = static_cast<lws_process_html_args*>(in);
        auto** p = reinterpret_cast<unsigned char**>(&args->p);
        return add_security_headers(wsi, p, *p + args->max_len);
    }
    // Callbacks of the protocol as a whole have no connection's slot.
    if (user == nullptr)
        return 0;
    // The slot holds only a pointer, since libwebsockets frees the slot with the WebSocket while
    // the relay may have to outlive it until the link has closed.
    relay*& r = *static_cast<relay**>(user);
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
        r = start_relay(wsi);
        return 0;
    case LWS_CALLBACK_RECEIVE:
        return r == nullptr ? -1 : take_page_message(*r, wsi, static_cast<const char*>(in), len);
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return r == nullptr ? -1 : write_to_page(*r, wsi);
    case LWS_CALLBACK_CLOSED:
        if (r == nullptr)
            return 0;
        // Cleared before the link is closed, because callback_keeper_link reads it to decide
        // whether to delete the relay or to tell the page.
        r->ws = nullptr;
        if (r->link != nullptr)
            kill_soon(r->link);
        else
            delete r;
        r = nullptr;
        return 0;
    default:
        return 0;
    }
}

// The launcher's own connection to the keeper: when it ends, the keeper is
// gone and no session can be had; the service starts us again.
int callback_hold(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
    if (reason == LWS_CALLBACK_RAW_RX_FILE) {
        char buffer[256];
        ssize_t n = read(lws_get_socket_fd(wsi), buffer, sizeof buffer);
        // Whatever arrives is thrown away; only the end of the stream or a real error matters, and
        // -1 then leads to the close event below.
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
            return 0;
        return -1;
    }
    // During a normal stop this connection is closed too; testing `stop` keeps that from being
    // reported as a lost keeper.
    if (reason == LWS_CALLBACK_RAW_CLOSE_FILE && !server.stop) {
        std::fputs("tarvik-web: the session keeper has ended\n", stderr);
        server.exit_code = EXIT_CANNOT_SERVE;
        server.stop = 1;
        lws_cancel_service(lws_get_context(wsi));
    }
    return 0;
}

// The names are looked up when descriptors are adopted, so they must match the strings in
// open_link and hold_keeper. The first entry takes plain HTTP, the per-connection slots are single
// pointers, and the null entry ends the list.
const lws_protocols PROTOCOLS[] = {
    {"http", callback_http, sizeof(login_post*), 0, 0, nullptr, 0},
    {"tarvik", callback_session, sizeof(relay*), 4096, 0, nullptr, 0},
    {"tarvik-keeper", callback_keeper_link, 0, 0, 0, nullptr, 0},
    {"tarvik-hold", callback_hold, 0, 0, 0, nullptr, 0},
    {"tarvik-login", callback_login_link, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

// `cert` belongs to the caller because `info` keeps only pointers into it, which must stay valid
// until the context is made.
lws_context* create_context(const server_settings& settings, std::string& cert) {
    lws_context_creation_info info{};
    // Throws on text that is not a number, so the port must have been checked before.
    info.port = std::stoi(settings.port);
    info.iface = settings.listen == "0.0.0.0" ? nullptr : "127.0.0.1";
    info.protocols = PROTOCOLS;
    // -1 leaves user and group as they are: run_server drops the privileges itself, after the port
    // and certificate are open.
    info.gid = static_cast<gid_t>(-1);
    info.uid = static_cast<uid_t>(-1);
    info.max_http_header_data = HEADER_MAX;
    info.timeout_secs = ATTACH_SECONDS;
    info.keepalive_timeout = KEEPALIVE_SECONDS;
    info.retry_and_idle_policy = &PING_POLICY;
    info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
    if (settings.listen != "0.0.0.0")
        info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
    if (!settings.cert_dir.empty()) {
        cert = settings.cert_dir + "/certificate.pem";
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.ssl_cert_filepath = cert.c_str();
        // The same file serves twice, so it has to hold both the certificate and its private key.
        info.ssl_private_key_filepath = cert.c_str();
    }
    return lws_create_context(&info);
}

bool hold_keeper(lws_context* context, int fd) {
    lws_sock_file_fd_type descriptor;
    descriptor.filefd = fd;
    // "default" is the name libwebsockets gives the vhost it creates along with the context.
    return lws_adopt_descriptor_vhost(lws_get_vhost_by_name(context, "default"),
                                      LWS_ADOPT_RAW_FILE_DESC, descriptor, "tarvik-hold",
                                      nullptr) != nullptr;
}

} // namespace

void open_server(const server_settings& settings) {
    server.settings = &settings;
    server.https = !settings.cert_dir.empty();
    lws_set_log_level(LLL_ERR, nullptr);
    // Without this, writing to a connection whose other end has gone could end the whole process
    // instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    std::string cert;
    server.context = create_context(settings, cert);
    if (server.context == nullptr)
        fail(EXIT_CANNOT_SERVE, "cannot serve on " + settings.listen + ":" + settings.port +
                                    " (the port is in use, or the certificate does not load)");
}

int run_server(const account& user, const std::string& banner) {
    // Comes before the first lws_service call, so no request is handled with the launcher's
    // privileges.
    drop_privileges(user);
    if (!hold_keeper(server.context, server.settings->keeper_hold))
        fail(EXIT_CANNOT_SERVE, "cannot watch the session keeper");
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::fprintf(stderr, "tarvik-web: %s\n", banner.c_str());
    std::fflush(stderr);
    while (!server.stop)
        if (lws_service(server.context, 0) < 0)
            break;
    lws_context_destroy(server.context);
    return server.exit_code;
}
