// The network side's rules that need no network: which file a path names,
// its media type, whether a WebSocket comes from our own page, and whose
// address a request counts against.
#pragma once

#include <string>
#include <vector>

// The file of the page folder that `path` names ("index.html" for "/",
// "xterm/xterm.js" for "/xterm/xterm.js"), or "" when it names none.
std::string page_file(const std::string& path);

const char* media_type(const std::string& file);

// Whether a browser's Origin header names the host of its Host header.
bool same_origin(const std::string& origin, const std::string& host);

// The client's address: the peer's, or, when the peer is a proxy on this
// machine, the last address it put in X-Forwarded-For. "" when the
// forwarded address is not an address.
std::string client_address(const std::string& peer, const std::string& forwarded_for);

// The last address of an X-Forwarded-For header (the one the nearest proxy
// put there); "" when it is not an address.
std::string last_forwarded(const std::string& forwarded_for);

// Whether the peer `peer` is one of `trusted` (addresses as text; an IPv4
// peer written as ::ffff:a.b.c.d counts as a.b.c.d).
bool trusted_peer(const std::string& peer, const std::vector<std::string>& trusted);
