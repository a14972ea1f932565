// One login post: body -> keeper -> answer, each side told when the other
// goes. A post without a keeper's answer gets the not-started refusal.
#include "web/login_post.h"

#include "web/keeper_texts.h"
#include "web/link.h"
#include "web/login_form.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

// Shared by two libwebsockets connections, the browser's (`http`) and the keeper's (`link`),
// either of which may close first. A null pointer marks the side that is gone or not yet there,
// and whichever side finds itself the last one deletes the post.
struct login_post {
    lws* http = nullptr;
    lws* link = nullptr;
    std::string address;
    std::string body;
    std::string to_keeper;
    std::string from_keeper;
    std::string answer;
    int status = HTTP_STATUS_OK;
    // Set by the first answer, which then stands; write_answer sends nothing before it.
    bool answered = false;
    bool headers_sent = false;
};

namespace {

// The keeper answers a refused login after about a second; PAM may take
// longer, but not this long.
constexpr int ANSWER_SECONDS = 30;

// Only the first call counts. The link's close handler also calls this, so without the early
// return a "session" answer still waiting to be written would be replaced by a refusal. With the
// browser gone the answer is only stored, as there is no connection to wake.
void give_answer(login_post& post, int status, std::string text) {
    if (post.answered)
        return;
    post.answered = true;
    post.status = status;
    post.answer = std::move(text);
    if (post.http != nullptr)
        lws_callback_on_writable(post.http);
}

// The frame that carries the password, put straight into the link's buffer.
bool send_login(login_post& post, lws* wsi, const std::string& keeper_path) {
    std::string account, password;
    bool form = read_login_form(post.body, account, password);
    // The body holds the password in its encoded form, so it is wiped whether or not the form
    // could be read.
    wipe(post.body);
    if (!form) {
        wipe(password);
        give_answer(post, HTTP_STATUS_BAD_REQUEST, std::string("refused ") + REFUSED_LOGIN);
        // True means that an answer was given or is on its way; false leaves it to the caller to
        // give the not-started refusal.
        return true;
    }
    int fd = connect_keeper(keeper_path);
    if (fd < 0) {
        wipe(password);
        return false;
    }
    // The fields are separated by NUL bytes: address, account, password, in that order, with none
    // after the last.
    std::string payload = post.address + '\0' + account + '\0' + password;
    wipe(password);
    append_frame(post.to_keeper, FRAME_LOGIN, payload);
    wipe(payload);
    lws_sock_file_fd_type descriptor;
    descriptor.filefd = fd;
    post.link = lws_adopt_descriptor_vhost(lws_get_vhost(wsi), LWS_ADOPT_RAW_FILE_DESC, descriptor,
                                           "tarvik-login", nullptr);
    if (post.link == nullptr) {
        close(fd);
        wipe(post.to_keeper);
        return false;
    }
    // callback_login_link finds its post through this pointer and ignores events while it is null,
    // so it must be set before the writable event that sends the frame is requested.
    lws_set_opaque_user_data(post.link, &post);
    lws_callback_on_writable(post.link);
    return true;
}

// The headers in one writable turn, the body in the next; `finished` once
// the body is out.
int write_answer(login_post& post, lws* wsi, header_adder headers, bool& finished) {
    // A writable event can come before the keeper has answered; give_answer asks for another one
    // later.
    if (!post.answered)
        return 0;
    if (!post.headers_sent) {
        // libwebsockets needs LWS_PRE bytes free in front of what it is given to write, here and
        // for the body below.
        unsigned char buffer[LWS_PRE + 2048];
        unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer - 1;
        if (lws_add_http_common_headers(wsi, static_cast<unsigned>(post.status),
                                        "text/plain; charset=utf-8", post.answer.size(), &p, end) ||
            headers(wsi, &p, end) || lws_finalize_write_http_header(wsi, start, &p, end))
            return -1;
        post.headers_sent = true;
        lws_callback_on_writable(wsi);
        return 0;
    }
    std::vector<unsigned char> buffer(LWS_PRE + post.answer.size());
    std::memcpy(buffer.data() + LWS_PRE, post.answer.data(), post.answer.size());
    // A short write counts as a failure, because the headers have already promised the full
    // length.
    if (lws_write(wsi, buffer.data() + LWS_PRE, post.answer.size(), LWS_WRITE_HTTP_FINAL) <
        static_cast<int>(post.answer.size()))
        return -1;
    finished = true;
    return 0;
}

// The request is over: the post goes with it, or with its link.
void end_request(login_post*& slot) {
    login_post* post = slot;
    if (post == nullptr)
        return;
    // The slot is cleared first, so the request can no longer reach a post that is deleted here or
    // left to its link.
    slot = nullptr;
    post->http = nullptr;
    wipe(post->body);
    if (post->link != nullptr) {
        // The link's callback still holds a pointer to the post, so it cannot be deleted yet. The
        // asynchronous kill closes the link from the event loop, and the close event, finding
        // `http` null, deletes the post.
        lws_set_timeout(post->link, PENDING_TIMEOUT_KILLED_BY_PARENT, LWS_TO_KILL_ASYNC);
        return;
    }
    delete post;
}

void take_keeper_answer(login_post& post) {
    frame f;
    // If one read brings several frames, all are taken out but the first decides the answer. A
    // frame of an unexpected type counts as a refusal.
    while (next_frame(post.from_keeper, f)) {
        if (f.type == FRAME_SESSION)
            give_answer(post, HTTP_STATUS_OK, "session " + f.payload);
        else if (f.type == FRAME_REFUSED)
            give_answer(post, HTTP_STATUS_OK, "refused " + f.payload);
        else
            give_answer(post, HTTP_STATUS_OK, std::string("refused ") + REFUSED_NOT_STARTED);
    }
}

} // namespace

void begin_login_post(login_post*& slot, lws* wsi, const std::string& address) {
    slot = new login_post;
    slot->http = wsi;
    slot->address = address;
}

int login_post_event(lws* wsi, lws_callback_reasons reason, login_post*& slot, void* in, size_t len,
                     const std::string& keeper_path, header_adder headers) {
    login_post& post = *slot;
    switch (reason) {
    case LWS_CALLBACK_HTTP_BODY:
        post.body.append(static_cast<const char*>(in), len);
        // The size is checked after the append, so a body of 1024 bytes passes and one of 1025
        // ends the request without an answer. end_request frees the post, so `post` must not be
        // used after it.
        if (post.body.size() <= LOGIN_BODY_MAX)
            return 0;
        end_request(slot);
        return -1;
    case LWS_CALLBACK_HTTP_BODY_COMPLETION:
        // If no answer comes in time, libwebsockets closes the browser's connection, and the close
        // event below then ends the link too.
        lws_set_timeout(wsi, PENDING_TIMEOUT_HTTP_CONTENT, ANSWER_SECONDS);
        if (!send_login(post, wsi, keeper_path))
            give_answer(post, HTTP_STATUS_OK, std::string("refused ") + REFUSED_NOT_STARTED);
        return 0;
    case LWS_CALLBACK_HTTP_WRITEABLE: {
        bool finished = false;
        int result = write_answer(post, wsi, headers, finished);
        if (result != 0 || finished)
            end_request(slot);
        // The request is over before the connection takes the next one.
        return result != 0 ? result : finished && lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    case LWS_CALLBACK_CLOSED_HTTP:
        end_request(slot);
        return 0;
    default:
        return 0;
    }
}

int callback_login_link(lws* wsi, lws_callback_reasons reason, void*, void*, size_t) {
    auto* post = static_cast<login_post*>(lws_get_opaque_user_data(wsi));
    if (post == nullptr)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE: {
        char buffer[1024];
        ssize_t n = read(lws_get_socket_fd(wsi), buffer, sizeof buffer);
        // Nothing to read yet is no error. End of file or a real error returns -1, which closes
        // the link and leads to the close case below.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        if (n <= 0)
            return -1;
        // A frame may arrive in pieces, so the bytes gather in the post between reads.
        post->from_keeper.append(buffer, static_cast<size_t>(n));
        take_keeper_answer(*post);
        return 0;
    }
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: {
        // MSG_NOSIGNAL turns a write to a closed keeper connection into an error here instead of a
        // SIGPIPE that would end the process.
        ssize_t n = send(lws_get_socket_fd(wsi), post->to_keeper.data(), post->to_keeper.size(),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        // What was sent may not be kept: the frame holds the password.
        std::string rest = post->to_keeper.substr(n < 0 ? 0 : static_cast<size_t>(n));
        // Only the unsent part goes back: if 20 bytes of a 60-byte frame went out, 40 remain and
        // another writable event is requested. After EAGAIN or EINTR the whole frame remains.
        wipe(post->to_keeper);
        post->to_keeper = std::move(rest);
        if (!post->to_keeper.empty())
            lws_callback_on_writable(wsi);
        return 0;
    }
    case LWS_CALLBACK_RAW_CLOSE_FILE:
        lws_set_opaque_user_data(wsi, nullptr);
        // With the link forgotten, end_request may delete the post itself when the browser's side
        // ends later. The refusal below takes effect only if the keeper had not answered.
        post->link = nullptr;
        give_answer(*post, HTTP_STATUS_OK, std::string("refused ") + REFUSED_NOT_STARTED);
        if (post->http == nullptr)
            delete post;
        return 0;
    default:
        return 0;
    }
}
