// The login form's POST on the network side: its body is read, its two
// fields handed to the session keeper on a connection of their own, and the
// keeper's answer ("session TOKEN" or "refused TEXT") is the response. The
// password is wiped from every buffer of ours once it is sent.
#pragma once

#include <libwebsockets.h>
#include <string>

struct login_post;

// The server's own response headers, added to the answer.
using header_adder = int (*)(lws*, unsigned char**, unsigned char*);

// Takes on a POST of the login form from `address`; its body comes next.
void begin_login_post(login_post*& slot, lws* wsi, const std::string& address);

// The HTTP events of a request whose slot holds a login post: its body, the
// answer's write and the connection's end. The libwebsockets result.
int login_post_event(lws* wsi, lws_callback_reasons reason, login_post*& slot, void* in, size_t len,
                     const std::string& keeper_path, header_adder headers);

// The events of a login's connection to the keeper (protocol "tarvik-login").
int callback_login_link(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
